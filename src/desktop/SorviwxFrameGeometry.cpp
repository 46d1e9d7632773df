// Planes and vertices, room information and the 3D view options.

#include "desktop/SorviwxFrame.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/event.h>
#include <wx/grid.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include "desktop/PlaneSection.h"
#include "geometry/TPlane.h"
#include "geometry/util.h"
#include "room/TMaterial.h"
#include "simulation/TRoom.h"
#include "views/GL_Window.h"

namespace {

// The active plane of the view, kept within the room (the room may have been replaced).
int ActivePlane(GL_Window* canvas, const TRoom& room)
{
    // The reference lets the clamp write the corrected index back into the view, so the view and
    // every caller agree on the active plane afterwards.
    int& active = canvas->view.activeplane;
    active = PlaneSection::ClampActivePlane(active, room.NumPlanes);
    return active;
}

}  // namespace

void SorviwxFrame::ShowVertex(const TPlane& plane, int index)
{
    // A plane with no vertices leaves the three coordinate fields with their current text.
    if (plane.NumVert == 0) return;
    const TPoint3D v = plane.GetVertex(index);
    const double xyz[3] = {v.x, v.y, v.z};
    // FromCDouble uses the C locale, so each coordinate shows a decimal point and two decimals,
    // such as 1.50, whatever the user's locale.
    for (int k = 0; k < 3; ++k) vertex[k]->SetValue(wxString::FromCDouble(xyz[k], 2));
}

void SorviwxFrame::FillPlanesSection()
{
    // An empty room gets disabled controls and a hidden layer list. The spin ranges are left
    // alone, since a range of 1 to 0 would be invalid.
    if (sala->NumPlanes == 0) {
        EnablePlaneControls(false);
        BtnInvPlane->Enable(false);
        UpdateListBoxLayer();
        return;
    }
    EnablePlaneControls(true);
    BtnInvPlane->Enable(true);
    // The plane spin counts from 1, so value 1 selects plane 0, which matches activeplane below.
    SpinPlaneId->SetRange(1, static_cast<int>(sala->NumPlanes));
    SpinPlaneId->SetValue(1);
    ListVertex->SetValue(1);
    // The vertex spin is also 1-based: a plane 0 with 4 vertices gives 1 to 4.
    ListVertex->SetRange(1, static_cast<int>(sala->plane[0]->NumVert));
    // This is set before UpdateListBoxLayer, because that method selects the layer of the active
    // plane.
    MyGLCanvas->view.activeplane = 0;
    ListBoxLayer->Clear();
    UpdateListBoxLayer();
    // Plane 0's count and first vertex, not what the previous room left in the fields.
    const TPlane& p = *sala->plane[0];
    NumVertPlane->SetValue(wxString::Format("%d", static_cast<int>(p.NumVert)));
    ShowVertex(p, 0);
}

void SorviwxFrame::EnablePlaneControls(bool status)
{
    SpinPlaneId->Enable(status);
    ListVertex->Enable(status);
}

void SorviwxFrame::UpdateListBoxLayer()
{
    // With no planes there is no plane whose layer could be selected, so the list is hidden
    // instead of filled.
    if (sala->NumPlanes == 0) {
        ListBoxLayer->Hide();
        return;
    }
    ListBoxLayer->Show();
    // Without layers the names of an earlier room must not stay offered.
    ListBoxLayer->Clear();
    for (unsigned l = 0; l < sala->NumPlaneLayers; ++l)
        ListBoxLayer->Append(wxString::FromUTF8(sala->planeLayer[l].nome));
    // The index is clamped first, because the stored value may still count the planes of an
    // earlier, larger room.
    const int plane = ActivePlane(MyGLCanvas, *sala);
    // LayerItem maps the plane's LayerID to a list item, and it may give none when the ID has no
    // matching item.
    ListBoxLayer->SetSelection(PlaneSection::LayerItem(sala->plane[plane]->LayerID, sala->NumPlaneLayers));
}

void SorviwxFrame::OnSpinPlaneChange(wxSpinEvent&)
{
    if (sala->NumPlanes == 0) return;
    // PlaneOfSpin turns the 1-based spin value into a 0-based plane index bounded by NumPlanes.
    const int plane = PlaneSection::PlaneOfSpin(SpinPlaneId->GetValue(), sala->NumPlanes);
    MyGLCanvas->view.activeplane = plane;
    TPlane& p = *sala->plane[plane];
    ListBoxLayer->SetSelection(PlaneSection::LayerItem(p.LayerID, sala->NumPlaneLayers));
    // A layer the choice cannot show stays as it is: never a layer index of -1.
    if (ListBoxLayer->GetSelection() != wxNOT_FOUND) p.LayerID = ListBoxLayer->GetSelection();
    // The vertex spin is fitted to the newly chosen plane's vertex count and restarted at its
    // first vertex.
    ListVertex->SetRange(1, static_cast<int>(p.NumVert));
    ListVertex->SetValue(1);
    NumVertPlane->SetValue(wxString::Format("%d", static_cast<int>(p.NumVert)));
}

void SorviwxFrame::OnPlaneLayerChange(wxCommandEvent&)
{
    // While a simulation runs, the room is left unchanged.
    if (sala->SimulationActive()) return;
    const int item = ListBoxLayer->GetSelection();
    // The list holds the layers in planeLayer order, so the item index is used directly as the
    // layer ID.
    if (sala->NumPlanes > 0 && item != wxNOT_FOUND) sala->plane[ActivePlane(MyGLCanvas, *sala)]->LayerID = item;
    MarkModified();
}

void SorviwxFrame::OnVertexChange(wxCommandEvent&)
{
    if (sala->NumPlanes == 0) return;
    const TPlane& p = *sala->plane[ActivePlane(MyGLCanvas, *sala)];
    // The spin is 1-based and vertices are 0-based: spin value 3 shows vertex 2.
    ShowVertex(p, ListVertex->GetValue() - 1);
    MarkModified();
}

void SorviwxFrame::InvertPlaneSequence(wxCommandEvent&)
{
    if (sala->SimulationActive()) return;
    if (sala->NumPlanes == 0) return;
    TPlane& p = *sala->plane[ActivePlane(MyGLCanvas, *sala)];
    // The order is reversed before Tecelagem runs, so Tecelagem works on the new sequence.
    p.InvertSequence();
    p.Tecelagem();
    MarkModified();
}

void SorviwxFrame::ShowRoomInfo()
{
    // Clearing first makes each call replace the text instead of adding to it.
    textinfo->Clear();
    textinfo->AppendText(wxString::Format("Room Volume = %1.2f m3\n", sala->Volume));
    textinfo->AppendText(wxString::Format("Total Surface Area = %1.2f m2\n", sala->Area));
    for (unsigned m = 0; m < sala->NumMaterials; ++m)
        textinfo->AppendText(wxString::Format("material [%d] - %s\n", static_cast<int>(m) + 1,
                                              wxString::FromUTF8(sala->material[m]->nome)));
    textinfo->AppendText(wxString::Format("NumPlanes  = %d\n", static_cast<int>(sala->NumPlanes)));
    textinfo->AppendText(wxString::Format("NumPlaneLayers  = %d\n", static_cast<int>(sala->NumPlaneLayers)));
}

void SorviwxFrame::OnCBView1Click(wxCommandEvent&)
{
    // Handlers 1 to 4 also switch the left notebook to page 1, so the change is seen at once.
    MyGLCanvas->view.drawSources = CBView1->GetValue();
    Notebook1->ChangeSelection(1);
}

void SorviwxFrame::OnCBView2Click(wxCommandEvent&)
{
    MyGLCanvas->view.drawReceivers = CBView2->GetValue();
    Notebook1->ChangeSelection(1);
}

void SorviwxFrame::OnCBView3Click(wxCommandEvent&)
{
    // These view options are int flags, so the checkbox state is stored as 1 or 0.
    MyGLCanvas->view.ViewSinglePlane = CBView3->GetValue() ? 1 : 0;
    Notebook1->ChangeSelection(1);
}

void SorviwxFrame::OnCBView4Click(wxCommandEvent&)
{
    MyGLCanvas->view.ViewTriangles = CBView4->GetValue() ? 1 : 0;
    Notebook1->ChangeSelection(1);
}

void SorviwxFrame::OnCBView5Click(wxCommandEvent&)
{
    // The ID toggles, unlike handlers 1 to 4, leave the notebook page as it is.
    MyGLCanvas->view.drawSourceIDs = CBView5->GetValue();
}

void SorviwxFrame::OnCBView6Click(wxCommandEvent&)
{
    MyGLCanvas->view.drawReceiverIDs = CBView6->GetValue();
}

void SorviwxFrame::OnCBView7Click(wxCommandEvent&)
{
    if (sala->SimulationActive()) return;
    const bool checked = CBView7->GetValue();
    MyGLCanvas->view.DrawLostRays = checked ? 1 : 0;
    if (!checked) return;
    // Lost rays are read from text only the first time the box is checked while none are loaded.
    if (sala->NumLostRays == 0) sala->LoadLostRaysTxt();
    // This second test reports when loading also found no lost rays.
    if (sala->NumLostRays == 0) ErrorMessage("No lost rays!");
}

void SorviwxFrame::LockEditing(bool locked)
{
    // Pages 1 to 3 of the left notebook: Geometry, Sources, Receivers.
    for (size_t page = 1; page < Notebook1->GetPageCount(); ++page) Notebook1->GetPage(page)->Enable(!locked);
    // Each file command is enabled or disabled only if the menu bar holds it.
    for (int id : {wxID_FILE2, wxID_OPEN, wxID_FILE1, wxID_SAVE})
        if (MenuBar1->FindItem(id)) MenuBar1->Enable(id, !locked);
    // The Rooms menu is looked up by its translated title and skipped when it is absent.
    const int rooms = MenuBar1->FindMenu(_("Rooms"));
    if (rooms != wxNOT_FOUND) MenuBar1->EnableTop(static_cast<size_t>(rooms), !locked);
    CBView7->Enable(!locked);
    // These controls may be null, so each is checked before use.
    if (graphChoice) graphChoice->Enable(!locked);
    if (SRPlotGrid) SRPlotGrid->Enable(!locked);
}
