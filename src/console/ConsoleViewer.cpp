/*
 * Camera and display state of the console viewer over a room it holds by reference and may free.
 * SetCamera and Initialize set defaults from the room. UpdateFrame turns the orbit values into o,
 * Up, df and db through OrbitCameraFrame. Key maps each key to a change of that state, to stepping
 * through planes or triangles, to loading lost rays, to a full run, or to quitting. The plane
 * accessors guard against a missing room and out-of-range indices.
 */
#include "console/ConsoleViewer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "geometry/ErrorHandler.h"
#include "geometry/ShownText.h"
#include "geometry/TDirection.h"
#include "geometry/TPlane.h"
#include "simulation/Raio_st.h"
#include "simulation/RunChecks.h"
#include "simulation/TRoom.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;
// Each orbit key turns by 3 degrees, about 0.0524 rad.
constexpr double kAngleStep = 3 * kDegree;  // one orbit key

constexpr ViewerColor kViolet{0.5f, 0.0f, 1.0f};

}  // namespace

// Holds a reference to the caller's pointer, so a reset here is seen by the owner. That pointer
// must outlive the viewer.
ConsoleViewer::ConsoleViewer(std::unique_ptr<TRoom>& room) : room_(room) {}

void ConsoleViewer::SetCamera()
{
    a = 57 * kDegree;
    b = 39 * kDegree;
    e = 40;
    f = 0.5;
    g = 0.2;
    w = 10;
    h = 10;
    if (!room_) return;
    c = room_->Center;
    // With a largest room length of 10 this gives 1.1 * 10 / 2 / tan(15°) ≈ 20.5. Without a room,
    // c and d keep their earlier values.
    d = static_cast<float>(1.1 * room_->GetMaxRoomLength()) / 2 / std::tan(15 * kDegree);
    // A room of one point (or none) has no extent: keep the eye off the centre.
    if (!(d > 0) || !std::isfinite(d)) d = 1.0;
}

void ConsoleViewer::Initialize()
{
    colors = room_ ? LayerColorTable(*room_) : std::vector<ViewerColor>{};
    pintura = 1;
    bgrcolor = 0;
    ViewSinglePlane = 0;
    ViewTriangles = 0;
    activeplane = 0;
    activetriangle = 0;
}

ViewerColor ConsoleViewer::LayerColor(int layer) const
{
    return TableColor(colors, layer);
}

ViewerColor ConsoleViewer::PlaneColor(const TPlane& plane) const
{
    return plane.IsExternal ? LayerColor(plane.LayerID) : kViolet;
}

ViewerColor ConsoleViewer::ActiveTriangleColor(unsigned t) const
{
    const TPlane* p = ActivePlane();
    // In triangle view, triangle t takes colour t mod the table size: t = 7 with five colours
    // gives colour 2.
    if (ViewTriangles && !colors.empty()) return colors[t % colors.size()];
    return LayerColor(p ? p->LayerID : -1);
}

TPlane* ConsoleViewer::ActivePlane() const
{
    if (!room_ || room_->NumPlanes == 0 || room_->plane.empty()) return nullptr;
    // The count is the smaller of NumPlanes and the vector size, so a mismatch never indexes past
    // the vector.
    const std::size_t n = std::min<std::size_t>(room_->NumPlanes, room_->plane.size());
    if (activeplane < 0 || static_cast<std::size_t>(activeplane) >= n) return nullptr;
    return room_->plane[static_cast<std::size_t>(activeplane)].get();
}

double ConsoleViewer::FovyDegrees() const
{
    return f * 180 / kPi;
}

void ConsoleViewer::UpdateFrame()
{
    // The last argument is e * g, which is 8 with SetCamera's values.
    const OrbitFrame frame = OrbitCameraFrame(c, d, a, b, e * g);
    o = frame.eye;
    Up = frame.up;
    df = frame.df;
    db = frame.db;
}

double ConsoleViewer::ZoomStep() const
{
    // With SetCamera's f = 0.5 this is 2 * g = 0.4; a smaller f gives a larger step.
    return 2 * g * std::tan(0.5) / std::tan(f);
}

void ConsoleViewer::StepPlane(int step)
{
    if (!room_) return;
    const int n = static_cast<int>(std::min<std::size_t>(room_->NumPlanes, room_->plane.size()));
    if (n == 0) return;
    // The double modulo wraps negative steps: plane 0 stepped by -1 among 5 gives 4.
    activeplane = ((activeplane + step) % n + n) % n;
    const TPlane* p = room_->plane[static_cast<std::size_t>(activeplane)].get();
    const int layer = p->LayerID;
    const bool named = layer >= 0 && static_cast<std::size_t>(layer) < room_->planeLayer.size();
    // Printed 1-based; a LayerID outside the layer list shows as "(none)".
    std::printf("%d - layer %s\n", activeplane + 1,
                named ? ShownText(room_->planeLayer[layer].nome).c_str() : "(none)");
}

void ConsoleViewer::RunSimulation()
{
    // A room that cannot run is refused (its message shown) before any result file goes, and
    // the viewer stays open.
    try {
        // The checks run before BeginResultSet, so a refused room changes no file. Only SorviExit
        // is caught here; any other exception leaves Key.
        CheckRoomCanRun(*room_, true);
        CheckRunInputs(*room_);
        // A second run starts from empty results; its files replace the first run's whole.
        room_->ClearResults();
        room_->BeginResultSet(true);
        room_->CreateResults();
        room_->MarkPlaneHitsBeforeRun();
        room_->Simulate();
        room_->CalculateResponses();
        CheckResultsFinite(*room_);
        room_->SaveResults();
        room_->ListDeathPlanes();
        room_->CommitResultSet();
    } catch (const SorviExit&) {
        room_->DiscardResultSet();  // shown; the earlier files stay
    }
}

ConsoleViewer::KeyAction ConsoleViewer::Key(unsigned char key)
{
    switch (key) {
    case '4':
    case 'd':
        a += kAngleStep;
        break;
    case '6':
    case 'a':
        a -= kAngleStep;
        break;
    case '8':
    case 'w':
        b += kAngleStep;
        break;
    case '2':
    case 'x':
        b -= kAngleStep;
        break;
    case '+':
        d = ZoomedDistance(d, ZoomStep(), true);
        break;
    case '-':
        d = ZoomedDistance(d, ZoomStep(), false);
        break;
    case 'b':
        bgrcolor = !bgrcolor;
        break;
    case 'p':
        pintura = !pintura;
        break;
    case 'v':
        ViewSinglePlane = !ViewSinglePlane;
        // Switching single-plane view also forces pintura on.
        pintura = 1;
        break;
    case 't':
        ViewTriangles = !ViewTriangles;
        break;
    case 'n':
        StepPlane(+1);
        break;
    case 'm':
        StepPlane(-1);
        break;
    case 'y':
        if (TPlane* p = ActivePlane(); p && p->NumTriang > 0)
            activetriangle = static_cast<int>((static_cast<unsigned>(activetriangle) + 1) % p->NumTriang);
        break;
    case 'i':
        if (TPlane* p = ActivePlane(); p && ViewSinglePlane && p->NumVert >= 3) {
            p->InvertSequence();
            // Normal and triangles follow the new orientation.
            p->Tecelagem();
        }
        break;
    case 'l':
        if (!room_) break;
        // The first press drops any lost rays already held, loads them from text and turns drawing
        // on. Later presses only toggle drawing.
        if (!RaysLoad) {
            if (room_->NumLostRays > 0) room_->DeleteLostRays();
            room_->LoadLostRaysTxt();
            RaysLoad = 1;
            DrawLostRays = 1;
        } else {
            DrawLostRays = !DrawLostRays;
        }
        std::printf("view lost rays = %d\n", DrawLostRays);
        break;
    case 'q':
        // Resetting through the reference frees the owner's room too. This is the only key that
        // returns Quit; every other key, unknown ones included, returns Redraw.
        room_.reset();
        std::printf("SalaClear\n");
        std::fflush(stdout);
        return KeyAction::Quit;
    case 'r':
        if (room_) RunSimulation();
        break;
    default:
        break;
    }
    return KeyAction::Redraw;
}
