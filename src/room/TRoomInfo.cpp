// TRoomModel: the information report, on standard output or as a text file.

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

#include "files/FileLayer.h"
#include "files/StagedFiles.h"
#include "geometry/ShownText.h"
#include "geometry/util.h"
#include "room/TMaterial.h"
#include "room/TReceiver.h"
#include "room/TRoomModel.h"
#include "room/TSource.h"
#include "room/TSourceLayer.h"

namespace fs = std::filesystem;

namespace {

// Gives the ON or OFF word that both reports print for a flag.
const char* OnOff(bool on)
{
    return on ? "ON" : "OFF";
}

// Returns the name of the material the layer points to, or null when MatID is negative, lies past
// the material list, or its slot is empty; the caller then prints "No Material associated".
const char* MaterialName(const TRoomModel& room, const TPlaneLayer& layer)
{
    if (layer.MatID < 0 || static_cast<unsigned>(layer.MatID) >= room.material.size()) return nullptr;
    const TMaterial* m = room.material[static_cast<std::size_t>(layer.MatID)].get();
    return m ? m->nome.c_str() : nullptr;
}

// The lines both reports share, from the environment section to the plane layers; `full`
// adds what only the screen report shows.
void WriteSettings(TRoomModel& room, std::FILE* f, bool full)
{
    std::fprintf(f, "\nENVIRONMENT SECTION:\n");
    std::fprintf(f, "Sound Speed = %1.2f\n", room.VSound);
    std::fprintf(f, "Temperature = %1.2f\n", room.Temperature);
    std::fprintf(f, "Pressure    = %1.2f\n", room.Pressure);
    std::fprintf(f, "Humidity    = %1.2f\n", room.Humidity);
    std::fprintf(f, "\nSIMULATION SECTION:\n");
    std::fprintf(f, "Stop Decay  = %1.2f\n", room.StopDecay);
    std::fprintf(f, "Freq.Sample = %1.2f\n", room.FSample);
    std::fprintf(f, "Max. Time   = %1.2f\n", room.GetMaxTime());
    if (full) std::fprintf(f, "Number of Bands = %d\n", static_cast<int>(room.NumBands));
    std::fprintf(f, "Air Absorption = %s\n", OnOff(room.AirAbsorptionFlag != 0));
    std::fprintf(f, "Auralization = %s\n", OnOff(room.AuralizationFlag));
    std::fprintf(f, "Artificial Tail = %s\n", OnOff(room.ArtificialTailFlag));
    std::fprintf(f, "Max Raytracing Reflections = %d (Not Limited = -1)\n", room.MaxRayTracReflections);
    if (full)
        std::fprintf(f, "Cluster order = %d (-1 = AUTOMATIC CLUSTERING)\n", room.ClusterOrderGlobal);
    else
        std::fprintf(f, "Cluster order = %d\n", room.ClusterOrderGlobal);
    if (full) {
        std::fprintf(f, "\nSOURCE LAYERS: %d\n", static_cast<int>(room.NumSourceLayers));
        // Each listing stops at the smaller of the stored count and the container size, so a count
        // larger than what was loaded never reads past the vector.
        for (unsigned i = 0; i < room.NumSourceLayers && i < room.sourceLayer.size(); ++i)
            std::fprintf(f, "[%.2d] - %s\n", static_cast<int>(i + 1),
                         ShownText(room.sourceLayer[i]->layername).c_str());
        std::fprintf(f, "\nSOURCE(S): %d\n", static_cast<int>(room.NumSources));
        // PrintSource and PrintReceiver receive no stream, so what they write does not go through
        // f; only the full report, which passes stdout, calls them.
        for (unsigned i = 0; i < room.NumSources && i < room.source.size(); ++i) room.source[i]->PrintSource();
        std::fprintf(f, "\nRECEIVER(S): %d\n", static_cast<int>(room.NumReceivers));
        for (unsigned i = 0; i < room.NumReceivers && i < room.receiver.size(); ++i) room.receiver[i]->PrintReceiver();
    }
    std::fprintf(f, "\nMATERIALS SECTION:\n");
    std::fprintf(f, "Number of Materials = %d\n", static_cast<int>(room.NumMaterials));
    for (unsigned i = 0; i < room.NumMaterials && i < room.material.size(); ++i)
        std::fprintf(f, "[%.2d] - %s\n", static_cast<int>(i + 1), ShownText(room.material[i]->nome).c_str());
    std::fprintf(f, "\nPLANE-LAYER SECTION:\n");
    std::fprintf(f, "Number of Plane Layers = %d\n", static_cast<int>(room.NumPlaneLayers));
    for (unsigned i = 0; i < room.NumPlaneLayers && i < room.planeLayer.size(); ++i) {
        const TPlaneLayer& layer = room.planeLayer[i];
        if (const char* mat = MaterialName(room, layer))
            std::fprintf(f, "[%.2d] - %s \t<-> %s\n", static_cast<int>(i + 1), ShownText(layer.nome).c_str(),
                         ShownText(mat).c_str());
        else
            std::fprintf(f, "[%.2d] - %s \t<-> No Material associated\n", static_cast<int>(i + 1),
                         ShownText(layer.nome).c_str());
    }
    // The geometry header ends the shared part, and each caller appends its own volume and area
    // lines after it.
    std::fprintf(f, "\nGEOMETRY INFO:\n");
}

}  // namespace

// Prints the full report to standard output, followed by the stored Volume and Area. The last line
// estimates volume as meanFreePath * Area / 4, so a 2 m path and 60 m2 give 30 m3.
void TRoomModel::ShowInfo(float meanFreePath)
{
    WriteSettings(*this, stdout, true);
    std::printf("Volume = %1.2f m3 (depends on the surface orientation)\n", Volume);
    std::printf("Area   = %1.2f m2 (check if there are no overlapping areas)\n", Area);
    std::printf("Volume estimated from Mean Free Path = %1.2f m3\n", meanFreePath * Area / 4);
}

// Builds the short report (date, settings without the source and receiver lists, volume and area)
// in a memory stream, then writes it through a StagedFiles set. Returns false after an
// ErrorMessage when the stream fails, the staged file will not open, or Commit fails.
bool TRoomModel::SaveInfo(const char* filename)
{
    // Made in memory, written beside the target under a name of its own and put in place whole:
    // a failure leaves an earlier report as it was.
    char* made = nullptr;
    std::size_t madeSize = 0;
    std::FILE* m = open_memstream(&made, &madeSize);
    if (!m) {
        ErrorMessage("Not enough memory for the information report %s.\n", filename);
        return false;
    }
    std::fprintf(m, "SIMULATION INFO:\n");
    const std::time_t now = std::time(nullptr);
    std::fprintf(m, "DATE/TIME: %s\n\n", std::ctime(&now));
    WriteSettings(*this, m, false);
    std::fprintf(m, "Volume = %1.2f m3\n", Volume);
    std::fprintf(m, "Area   = %1.2f m2\n", Area);
    // The stream's error state must be read before fclose. After closing, made and madeSize
    // describe the buffer, which is copied into text and freed at once.
    const bool madeOk = std::ferror(m) == 0;
    std::fclose(m);
    const std::string text = madeOk && made ? std::string(made, madeSize) : std::string();
    std::free(made);
    if (!madeOk) {
        ErrorMessage("Not enough memory for the information report %s.\n", filename);
        return false;
    }

    // Written whole, as a result is: under the set's temporary, put in place complete.
    const fs::path target(filename);
    StagedFiles set(target.parent_path().string());
    CheckedFile f;
    f.ReportFailures(false);
    // set.Path gives the staged name in the target's folder. Because ReportFailures(false) keeps
    // CheckedFile quiet, the single message below chooses between the set's failure and the file's
    // own error.
    if (!f.Open(set.Path(target.filename().string()), "wt")) {
        ErrorMessage("\n O arquivo %s nao pode ser aberto para escrita!\n%s\n", filename,
                     set.Failed() ? set.Failure().c_str() : f.Error().c_str());
        return false;
    }
    f.Write(text);
    // A failed close is handed to the set with Fail before Commit decides whether the file is put
    // in place.
    if (!f.Close()) set.Fail(f.Path(), f.Error());
    if (set.Commit()) return true;
    const std::string why = set.Failure();
    ErrorMessage("%s\nThe information report was not written.\n", why.c_str());
    return false;
}
