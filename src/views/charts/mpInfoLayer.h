#pragma once
// A box in window pixels that floats over the plot, can be dragged with the mouse and keeps
// its place in proportion when the window is resized.

#include <wx/event.h>
#include <wx/gdicmn.h>

#include "views/charts/mpLayer.h"

class mpInfoLayer : public mpLayer {
public:
    mpInfoLayer();
    // A null brush stands for the transparent brush.
    mpInfoLayer(wxRect rect, const wxBrush* brush);
    ~mpInfoLayer() override = default;

    virtual void UpdateInfo(mpWindow& w, wxEvent& event);
    bool HasBBox() override { return false; }
    void Plot(wxDC& dc, mpWindow& w) override;
    bool IsInfo() override { return true; }
    virtual bool Inside(wxPoint& point);
    // Puts the corner at the drag's start corner plus `delta`.
    virtual void Move(wxPoint delta);
    virtual void UpdateReference();

    wxPoint GetPosition() const { return m_dim.GetPosition(); }
    wxSize GetSize() const { return m_dim.GetSize(); }
    const wxRect& GetRectangle() const { return m_dim; }

protected:
    // Moves the box after a resize of the window; the first step of every Plot.
    void KeepPlace(mpWindow& w);

    wxRect m_dim;
    wxPoint m_reference;
    wxBrush m_brush;
    int m_winX = 1, m_winY = 1;

    wxDECLARE_DYNAMIC_CLASS(mpInfoLayer);
};

// Shows the data coordinates under the mouse.
class mpInfoCoords : public mpInfoLayer {
public:
    mpInfoCoords();
    mpInfoCoords(wxRect rect, const wxBrush* brush);

    void UpdateInfo(mpWindow& w, wxEvent& event) override;
    void Plot(wxDC& dc, mpWindow& w) override;

protected:
    wxString m_content;
};

// Lists the visible curves of the window with a sample of their pens.
class mpInfoLegend : public mpInfoLayer {
public:
    mpInfoLegend();
    mpInfoLegend(wxRect rect, const wxBrush* brush);

    void UpdateInfo(mpWindow&, wxEvent&) override {}
    void Plot(wxDC& dc, mpWindow& w) override;
    // Placed at every paint where it covers the least of the curves (PlaceLegend) instead of
    // at its rectangle, until it is dragged.
    void SetAvoidCurves(bool avoid) { m_avoidCurves = avoid; }
    bool GetAvoidCurves() const { return m_avoidCurves; }
    // At most this share of the plot area's height, its entries in columns as far as the area's
    // width allows (0: one column).
    void SetMaxShare(double share) { m_maxShare = share; }
    void Move(wxPoint delta) override;
    // The legend's size for the window's visible curves in the layer's font.
    wxSize MeasureFor(wxDC& dc, mpWindow& w);
    // Somewhere in the window's plot area the legend covers no curve at the current view.
    bool FindsFreePlace(wxDC& dc, mpWindow& w);

private:
    bool m_avoidCurves = false;
    double m_maxShare = 0;
    // The bounds of the legend's box in the window's plot area (0: none).
    wxSize MaxSize(mpWindow& w) const;
};
