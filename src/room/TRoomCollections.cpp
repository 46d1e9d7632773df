// The room's element collections: build, add, delete, find and associate, and the directivity
// patterns shared by name.

#include <cmath>
#include <cstdio>
#include <string>

#include "directivity/TDirectivity.h"
#include "geometry/ErrorHandler.h"
#include "geometry/ShownText.h"
#include "geometry/TPlane.h"
#include "geometry/util.h"
#include "room/TMaterial.h"
#include "room/TReceiver.h"
#include "room/TReceiverLayer.h"
#include "room/TRoomModel.h"
#include "room/TSource.h"
#include "room/TSourceLayer.h"

namespace {

// A negative index is rejected before the cast, so -1 cannot wrap into a huge size_t that would
// pass.
bool InRange(int index, std::size_t count)
{
    return index >= 0 && static_cast<std::size_t>(index) < count;
}

// A null name becomes the empty string, so every lookup by name compares against "" instead of
// dereferencing null.
std::string Str(const char* s)
{
    return s ? std::string(s) : std::string();
}

}  // namespace

TRoomModel::TRoomModel(int NPlan, int NSrc, int Nrec)
{
    InitDefaults();
    // This is set after InitDefaults, so it overrides whatever value InitDefaults leaves.
    AirAbsorptionFlag = 1;
    // Empty slots that the caller fills.
    plane.resize(NPlan > 0 ? static_cast<std::size_t>(NPlan) : 0);
    // Negative counts become zero. The slots stay null until the caller fills them.
    source.resize(NSrc > 0 ? static_cast<std::size_t>(NSrc) : 0);
    receiver.resize(Nrec > 0 ? static_cast<std::size_t>(Nrec) : 0);
    // The counters mirror the vector sizes and must be kept in step on every add and delete.
    NumPlanes = static_cast<unsigned int>(plane.size());
    NumSources = static_cast<unsigned int>(source.size());
    NumReceivers = static_cast<unsigned int>(receiver.size());
    AllocateAbsorption();
}

// ---- Planes ----------------------------------------------------------------------------------

void TRoomModel::ClearExternalMarks()
{
    // Stored planes are copies, which carry no external mark until the marking runs again.
    for (auto& p : plane)
        if (p) p->IsExternal = false;
}

void TRoomModel::CreatePlanes(TPlane** newplane, unsigned int NewNumPlanes)
{
    // A zero count or a null array leaves the current planes untouched. Otherwise all planes are
    // replaced by copies of the non-null entries, so NumPlanes can end up below NewNumPlanes.
    if (NewNumPlanes == 0 || !newplane) return;
    DeletePlanes();
    for (unsigned int i = 0; i < NewNumPlanes; ++i)
        if (newplane[i]) plane.push_back(std::make_unique<TPlane>(newplane[i]));
    NumPlanes = static_cast<unsigned int>(plane.size());
    ClearExternalMarks();
}

void TRoomModel::AddPlane(const TPlane* pl)
{
    if (!pl) return;
    // Any plane added or removed makes the earlier external marking stale, so every plane's mark
    // is cleared.
    plane.push_back(std::make_unique<TPlane>(pl));
    NumPlanes = static_cast<unsigned int>(plane.size());
    ClearExternalMarks();
}

void TRoomModel::DelPlane(int pIndex)
{
    if (!InRange(pIndex, plane.size())) return;
    // The later planes shift down by one index. Their LayerIDs are left as they were.
    plane.erase(plane.begin() + pIndex);
    NumPlanes = static_cast<unsigned int>(plane.size());
    ClearExternalMarks();
}

// ---- Sources ---------------------------------------------------------------------------------

void TRoomModel::RenumberSources()
{
    for (std::size_t i = 0; i < source.size(); ++i) {
        if (!source[i]) continue;
        // A source's ID is its index and its name is rebuilt from it: index 0 becomes "src 01",
        // index 11 becomes "src 12", and index 99 becomes "src 100". Null slots still use up an
        // index and still count in NumSources.
        source[i]->srcID = static_cast<int>(i);
        char name[32];
        std::snprintf(name, sizeof name, "src %.2d", static_cast<int>(i + 1));
        source[i]->Name = name;
    }
    NumSources = static_cast<unsigned int>(source.size());
}

void TRoomModel::CreateSources(TSource** newsource, unsigned int NewNumSources)
{
    // Same rules as CreatePlanes: with nothing given the sources stay, otherwise every source is
    // replaced by copies.
    if (NewNumSources == 0 || !newsource) return;
    DeleteSources();
    for (unsigned int i = 0; i < NewNumSources; ++i)
        if (newsource[i]) source.push_back(std::make_unique<TSource>(newsource[i]));
    RenumberSources();
}

void TRoomModel::AddSource(TSource* src)
{
    if (!src) return;
    // Any LayerID outside the existing layers, such as -1, or 2 when there are 2 layers, sends the
    // source to a layer named after the next count: with 2 layers that is "SRC_LAYER_3". The
    // caller's object is changed before it is copied.
    if (src->LayerID < 0 || static_cast<unsigned int>(src->LayerID) >= NumSourceLayers) {
        char name[32];
        std::snprintf(name, sizeof name, "SRC_LAYER_%d", static_cast<int>(NumSourceLayers + 1));
        AddSourceLayer(name);
        // The layer of that name, also when one existed already.
        src->LayerID = FindSourceLayer(name);
    }
    // The name and ID given on the source are overwritten when all sources are renumbered.
    source.push_back(std::make_unique<TSource>(src));
    RenumberSources();
}

void TRoomModel::AddSources(TSource** src, unsigned int NewNumSources)
{
    if (!src) return;
    for (unsigned int i = 0; i < NewNumSources; ++i)
        if (src[i]) source.push_back(std::make_unique<TSource>(src[i]));
    RenumberSources();
}

void TRoomModel::DelSource(int Sindex)
{
    if (!InRange(Sindex, source.size())) return;
    source.erase(source.begin() + Sindex);
    // Copies carry no number: the remaining sources are numbered again.
    RenumberSources();
}

// ---- Receivers -------------------------------------------------------------------------------

void TRoomModel::RenumberReceivers()
{
    for (std::size_t i = 0; i < receiver.size(); ++i) {
        if (!receiver[i]) continue;
        // Receivers are numbered like sources, with index 0 named "rec 01".
        receiver[i]->recID = static_cast<int>(i);
        char name[32];
        std::snprintf(name, sizeof name, "rec %.2d", static_cast<int>(i + 1));
        receiver[i]->Name = name;
    }
    NumReceivers = static_cast<unsigned int>(receiver.size());
}

void TRoomModel::CreateReceivers(TReceiver** newreceiver, unsigned int NewNumReceivers)
{
    if (NewNumReceivers == 0 || !newreceiver) return;
    DeleteReceivers();
    for (unsigned int i = 0; i < NewNumReceivers; ++i)
        if (newreceiver[i]) receiver.push_back(std::make_unique<TReceiver>(newreceiver[i]));
    RenumberReceivers();
}

void TRoomModel::AddReceiver(const TReceiver* rec)
{
    if (!rec) return;
    // The receiver's layer is stored as given and not checked.
    receiver.push_back(std::make_unique<TReceiver>(rec));
    RenumberReceivers();
}

void TRoomModel::DelReceiver(int recIndex)
{
    if (!InRange(recIndex, receiver.size())) return;
    receiver.erase(receiver.begin() + recIndex);
    RenumberReceivers();
}

// ---- Plane layers ----------------------------------------------------------------------------

void TRoomModel::AddPlaneLayer(const TPlaneLayer& pLayer)
{
    // Names are compared exactly. A duplicate is reported and not added, and the layer is stored
    // by value.
    if (FindPlaneLayer(pLayer.nome.c_str()) >= 0) {
        ErrorMessage("Layer %s already defined.", ShownText(pLayer.nome).c_str());
        return;
    }
    planeLayer.push_back(pLayer);
    NumPlaneLayers = static_cast<unsigned int>(planeLayer.size());
}

int TRoomModel::DelPlaneLayer(int Lindex)
{
    // Returns 1 both when the index is out of range and when the layer is removed, and 0 when
    // planes still use it.
    if (!InRange(Lindex, planeLayer.size())) return 1;
    // The planes themselves say which layer they are on.
    int used = 0;
    for (const auto& p : plane)
        if (p && p->LayerID == Lindex) ++used;
    if (used != 0) {
        ErrorMessage("Layer %s cannot be removed because is associated to %d plane(s).",
                     ShownText(planeLayer[Lindex].nome).c_str(), used);
        return 0;
    }
    planeLayer.erase(planeLayer.begin() + Lindex);
    NumPlaneLayers = static_cast<unsigned int>(planeLayer.size());
    for (auto& p : plane)
        if (p && p->LayerID > Lindex) --p->LayerID;
    return 1;
}

int TRoomModel::FindPlaneLayer(const char* name)
{
    const std::string wanted = Str(name);
    for (std::size_t i = 0; i < planeLayer.size(); ++i)
        if (planeLayer[i].nome == wanted) return static_cast<int>(i);
    return -1;
}

void TRoomModel::AssociatePlaneToLayer(int PlaneID, const char* layerName)
{
    if (!InRange(PlaneID, plane.size()) || !plane[PlaneID]) return;
    const int layer = FindPlaneLayer(layerName);
    // An unknown layer name leaves the plane's layer unchanged, without a message.
    if (layer >= 0) plane[PlaneID]->LayerID = layer;
}

void TRoomModel::AssociatePlaneToLayer(int PlaneID, int LayerID)
{
    if (!InRange(PlaneID, plane.size()) || !plane[PlaneID]) return;
    // Unlike the lookup by name, the layer ID is stored without checking it against planeLayer.
    plane[PlaneID]->LayerID = LayerID;
}

// ---- Source layers ---------------------------------------------------------------------------

void TRoomModel::CreateSourceLayers(TSourceLayer** newlayer, unsigned int NumLayers)
{
    if (NumLayers == 0 || !newlayer) return;
    DeleteSourceLayers();
    for (unsigned int i = 0; i < NumLayers; ++i)
        if (newlayer[i]) sourceLayer.push_back(std::make_unique<TSourceLayer>(newlayer[i]));
    NumSourceLayers = static_cast<unsigned int>(sourceLayer.size());
}

void TRoomModel::AddSourceLayer(const TSourceLayer* srcLayer)
{
    // Unlike plane layers, a duplicate name is skipped silently.
    if (!srcLayer || FindSourceLayer(srcLayer->GetLayerName()) >= 0) return;
    sourceLayer.push_back(std::make_unique<TSourceLayer>(srcLayer));
    NumSourceLayers = static_cast<unsigned int>(sourceLayer.size());
}

void TRoomModel::AddSourceLayer(const char* layername)
{
    if (FindSourceLayer(layername) >= 0) return;
    // This makes directivity[0] exist. The new layer takes the first pattern in the list, which is
    // OMNI only when the list was empty.
    if (NumDirectivities == 0) AddDirectivity("OMNI");
    sourceLayer.push_back(std::make_unique<TSourceLayer>(Str(layername).c_str(), directivity[0].get(), NumBands));
    NumSourceLayers = static_cast<unsigned int>(sourceLayer.size());
}

bool TRoomModel::DelSourceLayer(int Lindex)
{
    // An out-of-range index counts as success. A layer in use fails, naming the first source on it
    // by its 1-based number.
    if (!InRange(Lindex, sourceLayer.size())) return true;
    for (std::size_t i = 0; i < source.size(); ++i) {
        if (source[i] && source[i]->LayerID == Lindex) {
            ErrorMessage("Layer %s is in use by source %d", ShownText(sourceLayer[Lindex]->GetLayerName()).c_str(),
                         static_cast<int>(i + 1));
            return false;
        }
    }
    sourceLayer.erase(sourceLayer.begin() + Lindex);
    NumSourceLayers = static_cast<unsigned int>(sourceLayer.size());
    for (auto& s : source)
        if (s && s->LayerID > Lindex) --s->LayerID;
    return true;
}

int TRoomModel::FindSourceLayer(const char* name)
{
    const std::string wanted = Str(name);
    for (std::size_t i = 0; i < sourceLayer.size(); ++i)
        if (sourceLayer[i] && sourceLayer[i]->layername == wanted) return static_cast<int>(i);
    return -1;
}

void TRoomModel::PrintSourceLayers()
{
    std::printf("SOURCE LAYERS:\n");
    for (std::size_t i = 0; i < sourceLayer.size(); ++i) {
        const TSourceLayer& l = *sourceLayer[i];
        std::printf("[%d] - name = %s - pattern = %s - spectrum = ", static_cast<int>(i + 1),
                    ShownText(l.GetLayerName()).c_str(), ShownText(l.GetDirPatternName()).c_str());
        for (unsigned int b = 0; b < l.NumBands && b < l.spectrum.size(); ++b)
            std::printf("%1.2f ", 10.0 * std::log10(l.spectrum[b] + 1e-6));
        std::printf("\n");
    }
}

// ---- Receiver layers -------------------------------------------------------------------------

void TRoomModel::CreateReceiverLayers(TReceiverLayer** newlayer, unsigned int NumLayers)
{
    if (NumLayers == 0 || !newlayer) return;
    DeleteReceiverLayers();
    for (unsigned int i = 0; i < NumLayers; ++i)
        if (newlayer[i]) receiverLayer.push_back(std::make_unique<TReceiverLayer>(newlayer[i]));
    NumReceiverLayers = static_cast<unsigned int>(receiverLayer.size());
    // Every stored layer uses the room's own pattern of its name.
    for (auto& l : receiverLayer) {
        const std::string pattern = l->GetDirPatternName();
        // A layer without a pattern name keeps the directivity pointer its copy carries.
        if (pattern.empty()) continue;
        AddDirectivity(pattern.c_str());
        l->directivity = directivity[GetDirectivityID(pattern.c_str())].get();
    }
}

void TRoomModel::AddReceiverLayer(const TReceiverLayer* recLayer)
{
    if (!recLayer) return;
    // A duplicate name is reported and not added, as for plane layers.
    if (FindReceiverLayer(recLayer->GetLayerName()) >= 0) {
        ErrorMessage("Layer %s already defined.", ShownText(recLayer->GetLayerName()).c_str());
        return;
    }
    receiverLayer.push_back(std::make_unique<TReceiverLayer>(recLayer));
    NumReceiverLayers = static_cast<unsigned int>(receiverLayer.size());
}

void TRoomModel::AddReceiverLayer(const char* layername)
{
    if (FindReceiverLayer(layername) >= 0) return;
    // As for source layers, the new layer takes directivity[0].
    if (NumDirectivities == 0) AddDirectivity("OMNI");
    receiverLayer.push_back(std::make_unique<TReceiverLayer>(Str(layername).c_str(), directivity[0].get()));
    NumReceiverLayers = static_cast<unsigned int>(receiverLayer.size());
}

bool TRoomModel::DelReceiverLayer(int Lindex)
{
    // Same rules as DelSourceLayer, applied to receivers.
    if (!InRange(Lindex, receiverLayer.size())) return true;
    for (std::size_t i = 0; i < receiver.size(); ++i) {
        if (receiver[i] && receiver[i]->LayerID == Lindex) {
            ErrorMessage("Layer %s is in use by receiver %d", ShownText(receiverLayer[Lindex]->GetLayerName()).c_str(),
                         static_cast<int>(i + 1));
            return false;
        }
    }
    receiverLayer.erase(receiverLayer.begin() + Lindex);
    NumReceiverLayers = static_cast<unsigned int>(receiverLayer.size());
    for (auto& r : receiver)
        if (r && r->LayerID > Lindex) --r->LayerID;
    return true;
}

int TRoomModel::FindReceiverLayer(const char* name)
{
    const std::string wanted = Str(name);
    for (std::size_t i = 0; i < receiverLayer.size(); ++i)
        if (receiverLayer[i] && receiverLayer[i]->layername == wanted) return static_cast<int>(i);
    return -1;
}

void TRoomModel::PrintReceiverLayers()
{
    std::printf("RECEIVER LAYERS:\n");
    for (std::size_t i = 0; i < receiverLayer.size(); ++i) {
        std::printf("[%d] - name = %s - pattern = %s", static_cast<int>(i + 1),
                    ShownText(receiverLayer[i]->GetLayerName()).c_str(),
                    ShownText(receiverLayer[i]->GetDirPatternName()).c_str());
        std::printf("\n");
    }
}

// ---- Materials -------------------------------------------------------------------------------

void TRoomModel::CreateMaterials(TMaterial** newmaterial, unsigned int NumMat)
{
    // Same rules as CreatePlanes. The copied names are not checked for duplicates.
    if (NumMat == 0 || !newmaterial) return;
    DeleteMaterials();
    for (unsigned int i = 0; i < NumMat; ++i)
        if (newmaterial[i]) material.push_back(std::make_unique<TMaterial>(newmaterial[i]));
    NumMaterials = static_cast<unsigned int>(material.size());
}

void TRoomModel::AddMaterial(const TMaterial* mat)
{
    // A material whose name is already present is skipped silently.
    if (!mat || GetMaterialID(mat->nome.c_str()) >= 0) return;
    material.push_back(std::make_unique<TMaterial>(mat));
    NumMaterials = static_cast<unsigned int>(material.size());
}

void TRoomModel::DelMaterial(int matIndex)
{
    if (!InRange(matIndex, material.size())) return;
    // This is a reference into the material being removed, so it is only used before the erase.
    const std::string& name = material[matIndex]->nome;
    for (const auto& layer : planeLayer) {
        // A plane layer blocks the removal when its MatID points at a material of this name, not
        // only at this index.
        if (InRange(layer.MatID, material.size()) && material[layer.MatID]->nome == name) {
            ErrorMessage("Material \"%s\" cannot be removed because is associated with plane layer \"%s\".\n",
                         ShownText(name).c_str(), ShownText(layer.nome).c_str());
            return;
        }
    }
    material.erase(material.begin() + matIndex);
    NumMaterials = static_cast<unsigned int>(material.size());
    for (auto& layer : planeLayer)
        if (layer.MatID > matIndex) --layer.MatID;
}

int TRoomModel::GetMaterialID(const char* name)
{
    const std::string wanted = Str(name);
    for (std::size_t i = 0; i < material.size(); ++i)
        if (material[i] && material[i]->nome == wanted) return static_cast<int>(i);
    return -1;
}

void TRoomModel::AssociateMaterialToLayer(const char* matName, const char* layerName)
{
    // The layer is checked first: an unknown layer does nothing, even when the material is unknown
    // too.
    const int layer = FindPlaneLayer(layerName);
    if (layer < 0) return;
    const int mat = GetMaterialID(matName);
    if (mat < 0) {
        ShowErrorAndThrowExit(1, "Error: Material '" + Str(matName) + "' associated to layer '" + Str(layerName) +
                                     "' was not found in the material list.");
    }
    planeLayer[layer].MatID = mat;
}

void TRoomModel::AssociateMaterialToLayer(int matID, int layerID)
{
    // Both IDs are checked against the current lists. When either is out of range, the association
    // is reported and skipped.
    if (!InRange(matID, material.size()) || !InRange(layerID, planeLayer.size())) {
        ErrorMessage("Material association to layer out of range!!");
        return;
    }
    planeLayer[layerID].MatID = matID;
}

// ---- Directivity patterns --------------------------------------------------------------------

void TRoomModel::AddDirectivity(const char* NameID)
{
    const std::string name = Str(NameID);
    for (const auto& d : directivity)
        if (d && name == d->GetPatternName()) return;
    auto pattern = std::make_unique<TDirectivity>(name.c_str(), NumBands);
    // A set FallbackFrom is recorded even when the pattern is then dropped as a second OMNI.
    if (!pattern->FallbackFrom.empty()) unreadPatternFiles.push_back(pattern->FallbackFrom);
    // An unknown name becomes the built-in OMNI; keep a single OMNI.
    if (name != pattern->GetPatternName())
        for (const auto& d : directivity)
            if (d && std::string(pattern->GetPatternName()) == d->GetPatternName()) return;
    // Appended, never re-created: the pointers held by layers, sources and receivers stay valid.
    directivity.push_back(std::move(pattern));
    NumDirectivities = static_cast<unsigned int>(directivity.size());
}

int TRoomModel::GetDirectivityID(const char* NameID)
{
    // Returns the index of the exact name. When it is not found, the OMNI index is returned after
    // a message, adding OMNI first if the list has none, in which case it is the last entry.
    const std::string name = Str(NameID);
    for (std::size_t i = 0; i < directivity.size(); ++i)
        if (directivity[i] && name == directivity[i]->GetPatternName()) return static_cast<int>(i);
    std::printf("Directivity pattern '%s' not found: using OMNI.\n", ShownText(name).c_str());
    for (std::size_t i = 0; i < directivity.size(); ++i)
        if (directivity[i] && std::string("OMNI") == directivity[i]->GetPatternName()) return static_cast<int>(i);
    AddDirectivity("OMNI");
    return static_cast<int>(directivity.size()) - 1;
}

void TRoomModel::PrintDirectivities()
{
    // Null entries are skipped.
    for (const auto& d : directivity)
        if (d) d->PrintDirectivity();
}
