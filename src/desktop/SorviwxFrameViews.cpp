// The right notebook: the 3D model view with its options, the response canvas with its
// selection controls, and the four acoustic-parameter charts.

#include "desktop/SorviwxFrame.h"

#include <algorithm>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/font.h>
#include <wx/grid.h>
#include <wx/intl.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include "desktop/PairLegend.h"
#include "desktop/ParameterChartFill.h"
#include "views/GL_Plot2D.h"
#include "views/GL_Window.h"
#include "views/ViewAttributes.h"
#include "views/charts/mpScaleX.h"
#include "views/charts/mpScaleY.h"
#include "views/charts/mpWindow.h"

namespace {
// The smallest a view gets (pixels) before its page is cut.
constexpr int kSmallestView = 150;
}  // namespace

void SorviwxFrame::BuildViewPages(int clientHeight)
{
    const wxGLAttributes attributes = ViewDisplayAttributes();
    const int width = Notebook2->GetSize().x - 12;  // inside the notebook's frame
    const int canvasHeight = static_cast<int>(clientHeight * 0.7);

    // "Visualization".
    auto* visualization = new wxPanel(Notebook2, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    // The views take what their page leaves beside the controls below them, at any window size.
    auto* column = new wxBoxSizer(wxVERTICAL);
    MyGLCanvas = new GL_Window(0, visualization, attributes, ID_3DPLOT, wxDefaultPosition, wxSize(width, canvasHeight),
                               wxBORDER_SUNKEN, "Model Visualization");
    MyGLCanvas->SetMinSize(wxSize(kSmallestView, kSmallestView));
    column->Add(MyGLCanvas, 1, wxEXPAND, 0);
    column->AddSpacer(5);
    auto* options = new wxStaticBoxSizer(wxHORIZONTAL, visualization, _("View Options"));
    wxWindow* box = options->GetStaticBox();
    auto* grid = new wxFlexGridSizer(4, 2, 5, 5);
    auto check = [&](long id, const wxString& label, bool on) {
        auto* item = new wxCheckBox(box, id, label);
        item->SetValue(on);
        grid->Add(item, 0, 0, 0);
        return item;
    };
    CBView1 = check(ID_CBVIEW1, _("Sources"), true);
    CBView2 = check(ID_CBVIEW2, _("Receivers"), true);
    CBView3 = check(ID_CBVIEW3, _("Active plane"), false);
    CBView4 = check(ID_CBVIEW4, _("Triangles"), false);
    CBView5 = check(ID_CBVIEW5, _("Src names"), true);
    CBView6 = check(ID_CBVIEW6, _("Rec names"), true);
    CBView7 = check(ID_CBVIEW7, _("Lost rays"), false);
    options->Add(grid, 0, 0, 0);
    column->Add(options, 0, wxBOTTOM, 2);
    visualization->SetSizer(column);
    Notebook2->AddPage(visualization, _("Visualization"), false);

    // "Time/Freq. Responses".
    drawPanel = new wxPanel(Notebook2, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    auto* responses = new wxBoxSizer(wxVERTICAL);
    My2DPlot = new GL_Plot2D(0, drawPanel, attributes, ID_2DPLOT, wxDefaultPosition, wxSize(width, canvasHeight),
                             wxBORDER_SUNKEN, "2D Plots");
    My2DPlot->SetMinSize(wxSize(kSmallestView, kSmallestView));
    responses->Add(My2DPlot, 7, wxEXPAND, 0);
    auto* selection = new wxStaticBoxSizer(wxVERTICAL, drawPanel, _("Result Selection"));
    wxWindow* sp = selection->GetStaticBox();
    graphChoice = new wxChoice(sp, ID_GRAPHCHC, wxDefaultPosition, wxSize(250, 30), 0, nullptr, 0, wxDefaultValidator,
                               "graphChoice");
    graphChoice->Append(_("Pressure (LIN scale)"));
    graphChoice->Append(_("Pressure (LOG scale)"));
    graphChoice->Append(_("Decay curve (LOG scale)"));
    graphChoice->Append(_("Decay curve Normalized (LOG scale)"));
    graphChoice->Append(_("Frequency Response (LOG scale)"));
    graphChoice->SetSelection(0);
    // Wide and tall enough for its longest entry ("Frequency Response (LOG scale)" was cut).
    const wxSize best = graphChoice->GetBestSize();
    graphChoice->SetInitialSize(wxSize(std::max(250, best.x), std::max(30, best.y)));
    selection->Add(graphChoice, 0, 0, 0);
    SRPlotGrid = new wxGrid(sp, ID_SRPLOTCTR, wxDefaultPosition, wxSize(width - 20, 240), wxFULL_REPAINT_ON_RESIZE,
                            "Visualization Control");
    // The pairs that do not fit are behind the grid's scroll bars.
    SRPlotGrid->SetMinSize(wxSize(kSmallestView, 70));
    // No column before a room has pairs: a lone column showed the toolkit's header "A".
    SRPlotGrid->CreateGrid(0, 0, wxGrid::wxGridSelectCells);
    SRPlotGrid->SetRowLabelSize(40);  // "S01" needs about 30 pixels in the toolkit's label font
    SRPlotGrid->SetColLabelSize(20);
    SRPlotGrid->SetDefaultCellAlignment(wxALIGN_CENTER, wxALIGN_CENTER);
    selection->Add(SRPlotGrid, 1, wxEXPAND, 0);
    responses->Add(selection, 3, wxEXPAND, 0);
    drawPanel->SetSizer(responses);
    Notebook2->AddPage(drawPanel, _("Time/Freq. Responses"), false);

    // "Acoustic Parameters": four charts tiling a 2 x 2 grid the size of the 3D view, and the
    // legend of their pairs beside or below them.
    paramPanel = new wxPanel(Notebook2, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    Notebook2->AddPage(paramPanel, _("Acoustic Parameters"), false);
    const wxSize view = MyGLCanvas->GetSize();
    const int w = view.x, h = view.y;
    const wxPoint corner[4] = {{0, 0}, {w / 2, 0}, {0, h / 2}, {w / 2, h / 2}};
    for (int i = 0; i < 4; ++i)
        param_plot[i] = new mpWindow(paramPanel, -1, corner[i], wxSize(w / 2, h / 2), wxSUNKEN_BORDER);
    paramPanel->SetMinSize(wxSize(kSmallestView, kSmallestView));
    paramLegend = new PairLegend(paramPanel, wxID_ANY);
    paramLegend->Hide();
    // The charts and the legend share the page whatever its size.
    paramPanel->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        PairLegend::Arrange(*paramPanel, param_plot, *paramLegend);
    });

    xaxis_param = new mpScaleX(_("Frequency (Hz)"), mpAXIS_NEAR_MARGIN, true, mpLABEL_NUMBER);
    const wxString names[4] = {_("T_30 (s)"), _("EDT (s)"), _("C_80 (dB)"), _("Center Time (ms)")};
    for (int i = 0; i < 4; ++i) yaxis_param[i] = new mpScaleY(names[i], mpAXIS_NEAR_MARGIN, true);
    wxFont font(11, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, wxEmptyString,
                wxFONTENCODING_DEFAULT);
    xaxis_param->SetFont(font);
    xaxis_param->SetDrawOutsideMargins(false);
    for (mpScaleY* axis : yaxis_param) {
        axis->SetFont(font);
        axis->SetDrawOutsideMargins(false);
    }
    // Margins for the axes' texts and no more, so that the plots keep their height on a small
    // screen: above, half the top y label; below, the band labels and under them the x axis
    // title (which otherwise is written inside the plot over the curves); at the left the y
    // labels ("1000.0") and beside them the y axis title, reading upward; at the right half
    // the last band label.
    int textH = 0, labelW = 0;
    {
        wxClientDC dc(param_plot[0]);
        dc.SetFont(font);
        textH = dc.GetTextExtent("0123456789 Hz").y;
        labelW = dc.GetTextExtent("1000.0").x;
    }
    const int top = textH / 2 + 4, bottom = 2 * textH + 12, left = labelW + textH + 12;
    for (int i = 0; i < 4; ++i) {
        param_plot[i]->SetMargins(top, 14, bottom, left);
        // The room a legend needs among the curves depends on the chart's size.
        param_plot[i]->Bind(wxEVT_SIZE, [this, i](wxSizeEvent& event) {
            event.Skip();
            CallAfter([this, i] {
                if (param_plot[i]) FitParameterChart(*param_plot[i], chartRange[i][0], chartRange[i][1]);
            });
        });
        param_plot[i]->AddLayer(xaxis_param);
        param_plot[i]->AddLayer(yaxis_param[i]);
    }
}
