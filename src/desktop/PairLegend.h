#pragma once
// The legend of the "Acoustic Parameters" page: each pair's name beside a sample of its
// colour, in a box of its own beside or below the four charts (ParameterPageLayout), so that
// it never covers a curve. Where the page cannot hold every name beside the charts' labels the
// box scrolls.

#include <cstdint>
#include <string>
#include <vector>

#include <wx/scrolwin.h>

#include "desktop/ParameterPageLayout.h"

class mpWindow;

class PairLegend : public wxScrolledCanvas {
public:
    struct Entry {
        std::string name;
        uint32_t colour = 0;  // packed, see PlotColours.h
    };

    PairLegend(wxWindow* parent, wxWindowID id);

    void SetEntries(std::vector<Entry> entries);
    const std::vector<Entry>& Entries() const { return entries_; }
    // The entries as last laid out, in the legend's pixels.
    const charts::LegendDrawing& Drawing() const { return drawing_; }
    // Whether the box holds fewer lines than the entries take, and scrolls.
    bool Scrolled() const { return scrolled_; }

    // Places the four charts and the legend on their page at its current size.
    static void Arrange(wxWindow& page, mpWindow* const charts[4], PairLegend& legend);

private:
    void OnPaint(wxPaintEvent& event);

    std::vector<Entry> entries_;
    charts::LegendDrawing drawing_;
    bool scrolled_ = false;
};
