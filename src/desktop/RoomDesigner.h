#pragma once
// The standard-room designer: nine dimensions of a room of three sections, a sketch and a live
// 3D preview; "Apply" writes the room into the hand-over file.
//
// Use: create, set HandOverPath, ShowModal(): wxID_OK when the hand-over file is complete, 0
// after "Cancel", Escape or the close box (nothing written); it may be shown again with what
// was typed; then destroy it (its room and 3D view go with it).

#include <array>
#include <memory>
#include <string>

#include <wx/dialog.h>

#include "desktop/StandardRoom.h"
#include "geometry/TPoint3D.h"

class GL_Window;
class TRoom;
class wxButton;
class wxFlexGridSizer;
class wxPanel;
class wxSpinCtrlDouble;
class wxStaticBitmap;
class wxStaticBoxSizer;
class wxStaticText;

class RoomDesigner : public wxDialog {
public:
    RoomDesigner(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize);
    ~RoomDesigner() override;

    // The nine fields, as typed, into the dimensions (a field whose text is not a number in
    // range keeps its dimension).
    void UpdateLengths();
    // The nine fields into the dimensions before the room is handed over. A field that is
    // empty, not a number, negative or above the range is refused aloud; so is a field with which
    // the room built is not closed or encloses no volume. Each refused field shows its last good
    // value again: the value it held when the user last left it with a dimension in it (never a
    // part of what was typed since). False when one was refused.
    bool TakeTypedDimensions();
    // The user left field i (the focus went elsewhere): a dimension in it is what a later refusal
    // of the field puts back; with every field a dimension and the room closed, the design is what
    // a later refusal of the room puts back.
    void FieldLeft(int i);
    // What field i holds as the user typed it (the entry tidies a number out of range, or no
    // number, to the range's end when it loses the focus).
    std::string TypedText(int i) const;
    // Rebuilds the room's planes from the dimensions and points the preview at it.
    void UpdateRoom();

    std::unique_ptr<TRoom> room;                         // the preview room
    std::string HandOverPath;                            // where "Apply" writes the room (HandOverFile::Path)
    std::array<TPoint3D, kStandardRoomVertices> vert{};  // the ten vertices
    static constexpr int NumPlanes = kStandardRoomPlanes;
    float L1 = 0, L = 0, L2 = 0, W1 = 0, W = 0, W2 = 0, H1 = 0, H = 0, H2 = 0;

    std::array<wxSpinCtrlDouble*, 9> SpinCtrl{};  // L1, L, L2, W1, W, W2, H1, H, H2
    std::array<wxStaticText*, 9> StaticText{};
    wxStaticBoxSizer* StaticBoxSizer_MP = nullptr;
    wxFlexGridSizer* FlexGridSizer_MP = nullptr;
    GL_Window* MyGLCanvas = nullptr;
    wxButton* Button1 = nullptr;  // "Apply"
    wxButton* Button2 = nullptr;  // "Cancel"
    wxPanel* Panel1 = nullptr;
    wxStaticBitmap* StaticBitmap1 = nullptr;

    static const long ID_STATICBITMAP1;
    static const long ID_PANEL1;
    static const long ID_BUTTON1;
    static const long ID_BUTTON2;
    static const long ID_SPINCTRL;  // the first of nine

private:
    void OnTextCtrlChange(wxCommandEvent& event);
    void OnFieldKillFocus(wxFocusEvent& event);
    void OnButton1Click(wxCommandEvent& event);
    void OnButton2Click(wxCommandEvent& event);

    RoomDimensions Dimensions() const;
    void Finish(int code);
    void PutBack(int field, float value);

    std::array<std::string, 9> typed_;  // the fields' texts as typed
    RoomDimensions accepted_;           // each field's value when it was last left as a dimension
    RoomDimensions good_;               // the last design left or applied that built a closed room
};
