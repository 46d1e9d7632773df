// Writing the room back into a project file.
//
// Each section is formatted into text first (numbers in the "C" locale). An entry that could
// not be read back as written (empty name, a name that breaks the line or holds a section tag,
// a value that is not finite, an index to nothing, a plane layer without material) is reported
// and left out; SaveRoom then writes nothing at all, and otherwise replaces the file only once
// the new one is complete.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <system_error>

#include "directivity/TDirectivity.h"
#include "geometry/TPlane.h"
#include "geometry/TPoint3D.h"
#include "geometry/util.h"
#include "room/ProjectFilePrecision.h"
#include "room/TMaterial.h"
#include "room/TReceiver.h"
#include "room/TReceiverLayer.h"
#include "room/TRoomModel.h"
#include "room/TSource.h"
#include "room/TSourceLayer.h"

namespace {

using ProjectFile::Fixed;
using ProjectFile::kAngleDecimals;
using ProjectFile::kCoefficientDecimals;
using ProjectFile::kLevelDecimals;
using ProjectFile::kPositionDecimals;
using ProjectFile::kRadiusDecimals;

// Three coordinates separated by single blanks, each with kPositionDecimals decimals; sources,
// receivers and plane vertices all use this one layout.
std::string Position(const TPoint3D& p)
{
    return Fixed(p.x, kPositionDecimals) + " " + Fixed(p.y, kPositionDecimals) + " " + Fixed(p.z, kPositionDecimals);
}

// Names are single items: every blank becomes '_'.
std::string Item(std::string name)
{
    for (char& c : name)
        if (c == ' ') c = '_';
    return name;
}

// The tags NameProblem searches names for, each checked in both its opening and closing form.
const char* const kSections[] = {"ENVIRONMENT", "SIMULATION",     "MATERIALS", "LAYERS::PLANE",    "LAYERS::COLOR",
                                 "PLANES",      "LAYERS::SOURCE", "SOURCES",   "LAYERS::RECEIVER", "RECEIVERS"};

// Why a name cannot be read back as written; empty when it can.
std::string NameProblem(const std::string& name)
{
    if (name.empty()) return "empty name";
    if (name.find_first_of("\r\n") != std::string::npos) return "the name " + name + " holds a line break";
    // This message leaves the name out, because text printed through c_str would stop at the NUL.
    if (name.find('\0') != std::string::npos) return "the name holds a NUL character";
    // For example, a name such as a<PLANES>b or x</SOURCES> is refused, while PLANES without the
    // angle brackets passes.
    for (const char* tag : kSections) {
        const std::string t(tag);
        if (name.find("<" + t + ">") != std::string::npos || name.find("</" + t + ">") != std::string::npos)
            return "the name " + name + " holds a section tag";
    }
    return std::string();
}

// True for an empty list; a single NaN or infinity among the values makes it false.
bool Finite(std::initializer_list<double> values)
{
    for (double v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

// Text of one or more sections and whether every entry made it in.
class Section {
public:
    std::string text;
    bool complete = true;

    // Reports a count starting at 1, so index 0 of the materials gives "Cannot save material 1:
    // ...". Any refusal marks the whole section incomplete, and then SaveRoom writes nothing.
    void Refuse(const char* kind, std::size_t index, const std::string& reason)
    {
        ErrorMessage(utilFormat("Cannot save %s %d: %s.", kind, static_cast<int>(index + 1), reason.c_str()));
        complete = false;
    }
    // False (reported) when the name cannot be written.
    bool CheckName(const char* kind, std::size_t index, const std::string& name)
    {
        const std::string problem = NameProblem(name);
        if (problem.empty()) return true;
        Refuse(kind, index, problem);
        return false;
    }
};

template <class Collection, class NameOf>
void CheckUnique(Section& s, const char* kind, const Collection& items, NameOf nameOf)
{
    // Names are compared after Item, so "a b" and "a_b" count as the same name because both would
    // be written as a_b. The later entry is reported; its line is already in the text, and the
    // refusal only marks the section incomplete.
    std::set<std::string> seen;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (!seen.insert(Item(nameOf(items[i]))).second)
            s.Refuse(kind, i, "the name " + Item(nameOf(items[i])) + " is used twice");
}

Section SourceLayersText(const TRoomModel& room)
{
    Section s;
    s.text = "<LAYERS::SOURCE>\n";
    for (std::size_t i = 0; i < room.sourceLayer.size(); ++i) {
        const TSourceLayer& l = *room.sourceLayer[i];
        // Both the layer name and the directivity name are written, so both must pass. A layer
        // without directivity has an empty pattern name and is refused.
        if (!s.CheckName("source layer", i, l.layername) || !s.CheckName("source layer", i, l.GetDirPatternName()))
            continue;
        std::string line = Item(l.layername) + " " + Item(l.GetDirPatternName());
        bool finite = true;
        // One level is written per room band, and bands beyond the stored spectrum are written as
        // 0 dB. GainToDB clamps tiny and negative gains to -60 dB, so only a NaN or infinite gain
        // fails the finite test.
        for (unsigned int b = 0; b < room.NumBands; ++b) {
            const double db = b < l.spectrum.size() ? TSourceLayer::GainToDB(l.spectrum[b]) : 0.0;
            finite = finite && std::isfinite(db);
            line += " " + Fixed(db, kLevelDecimals);
        }
        if (!finite) {
            s.Refuse("source layer", i, "a gain is not a finite number");
            continue;
        }
        s.text += line + "\n";
    }
    CheckUnique(s, "source layer", room.sourceLayer, [](const auto& l) { return l->layername; });
    s.text += "</LAYERS::SOURCE>\n\n";
    return s;
}

Section SourcesText(const TRoomModel& room)
{
    Section s;
    s.text = "<SOURCES>\n";
    for (std::size_t i = 0; i < room.source.size(); ++i) {
        const TSource& src = *room.source[i];
        // The index is checked before it is used to look up the layer name that ends the line; a
        // negative or too large LayerID refuses the source.
        if (src.LayerID < 0 || static_cast<std::size_t>(src.LayerID) >= room.sourceLayer.size()) {
            s.Refuse("source", i, "its layer does not exist");
            continue;
        }
        const double spl = src.GetSPL();
        // The ray count is written with std::to_string and must not exceed the largest int.
        if (!Finite({src.Position.x, src.Position.y, src.Position.z, src.AzimRotation, src.ElevRotation, spl}) ||
            src.NumberOfRays > static_cast<unsigned int>(std::numeric_limits<int>::max())) {
            s.Refuse("source", i, "a value is not a finite number");
            continue;
        }
        // An empty SoundFile is written as NONE, so the line always has its last field.
        const std::string sound = src.SoundFile.empty() ? std::string("NONE") : src.SoundFile;
        if (!s.CheckName("source", i, sound)) continue;
        // Field order: position, ray count, azimuth, elevation, level, layer name, sound file.
        s.text += Position(src.Position) + " " + std::to_string(src.NumberOfRays) + " " +
                  Fixed(src.AzimRotation, kAngleDecimals) + " " + Fixed(src.ElevRotation, kAngleDecimals) + " " +
                  Fixed(spl, kLevelDecimals) + " " +
                  Item(room.sourceLayer[static_cast<std::size_t>(src.LayerID)]->layername) + " " + Item(sound) + "\n";
    }
    s.text += "</SOURCES>\n\n";
    return s;
}

Section ReceiverLayersText(const TRoomModel& room)
{
    Section s;
    s.text = "<LAYERS::RECEIVER>\n";
    for (std::size_t i = 0; i < room.receiverLayer.size(); ++i) {
        const TReceiverLayer& l = *room.receiverLayer[i];
        if (!s.CheckName("receiver layer", i, l.layername) || !s.CheckName("receiver layer", i, l.GetDirPatternName()))
            continue;
        // Receiver layers carry no bands: only the layer name and the directivity name.
        s.text += Item(l.layername) + " " + Item(l.GetDirPatternName()) + "\n";
    }
    CheckUnique(s, "receiver layer", room.receiverLayer, [](const auto& l) { return l->layername; });
    s.text += "</LAYERS::RECEIVER>\n\n";
    return s;
}

Section ReceiversText(const TRoomModel& room)
{
    Section s;
    s.text = "<RECEIVERS>\n";
    for (std::size_t i = 0; i < room.receiver.size(); ++i) {
        const TReceiver& rec = *room.receiver[i];
        if (rec.LayerID < 0 || static_cast<std::size_t>(rec.LayerID) >= room.receiverLayer.size()) {
            s.Refuse("receiver", i, "its layer does not exist");
            continue;
        }
        if (!Finite({rec.Position.x, rec.Position.y, rec.Position.z, rec.Radius, rec.AzimRotation})) {
            s.Refuse("receiver", i, "a value is not a finite number");
            continue;
        }
        // Field order: position, radius, azimuth, layer name; no elevation is written for
        // receivers.
        s.text += Position(rec.Position) + " " + Fixed(rec.Radius, kRadiusDecimals) + " " +
                  Fixed(rec.AzimRotation, kAngleDecimals) + " " +
                  Item(room.receiverLayer[static_cast<std::size_t>(rec.LayerID)]->layername) + "\n";
    }
    s.text += "</RECEIVERS>\n\n";
    return s;
}

Section MaterialsText(const TRoomModel& room)
{
    Section s;
    s.text = "<MATERIALS>\n";
    for (std::size_t i = 0; i < room.material.size(); ++i) {
        const TMaterial& m = *room.material[i];
        // Materials are checked like layer names because plane layer lines refer to them by name.
        if (!s.CheckName("material", i, m.nome)) continue;
        std::string line = Item(m.nome) + " ";
        bool finite = true;
        // Absorption is written per room band, and missing bands are written as 0.
        for (unsigned int b = 0; b < room.NumBands; ++b) {
            const double a = b < m.abs.size() ? m.abs[b] : 0.0;
            finite = finite && std::isfinite(a);
            line += Fixed(a, kCoefficientDecimals) + " ";
        }
        // Only the first scattering coefficient is written, or 0 when the material has none; it
        // ends the line after the absorptions.
        const double scattering = m.dif.empty() ? 0.0 : m.dif[0];
        if (!finite || !std::isfinite(scattering)) {
            s.Refuse("material", i, "a coefficient is not a finite number");
            continue;
        }
        s.text += line + Fixed(scattering, kCoefficientDecimals) + "\n";
    }
    CheckUnique(s, "material", room.material, [](const auto& m) { return m->nome; });
    s.text += "</MATERIALS>\n\n";
    return s;
}

Section PlaneLayersText(const TRoomModel& room)
{
    Section s;
    s.text = "<LAYERS::PLANE>\n";
    // Colours collect in their own string and follow the closing plane-layer tag, so LAYERS::COLOR
    // comes out as a second section in the same text.
    std::string colours = "<LAYERS::COLOR>\n";
    for (std::size_t i = 0; i < room.planeLayer.size(); ++i) {
        const TPlaneLayer& l = room.planeLayer[i];
        if (!s.CheckName("plane layer", i, l.nome)) continue;
        // The line writes the material's name rather than its index, so the index must point to an
        // existing material. This path reports with its own message instead of Refuse, but it also
        // marks the section incomplete.
        if (l.MatID < 0 || static_cast<std::size_t>(l.MatID) >= room.material.size()) {
            ErrorMessage(
                utilFormat("PlaneLayer %s not saved because it is NOT ASSOCIATED to a material", l.nome.c_str()));
            s.complete = false;
        } else {
            s.text += Item(l.nome) + " " + Item(room.material[static_cast<std::size_t>(l.MatID)]->nome) + "\n";
        }
        // A negative first colour component means the layer has no colour, and no colour line is
        // written for it.
        if (l.cor[0] >= 0)
            colours += Item(l.nome) + " " + std::to_string(l.cor[0]) + " " + std::to_string(l.cor[1]) + " " +
                       std::to_string(l.cor[2]) + "\n";
    }
    CheckUnique(s, "plane layer", room.planeLayer, [](const auto& l) { return l.nome; });
    s.text += "</LAYERS::PLANE>\n\n" + colours + "</LAYERS::COLOR>\n\n";
    return s;
}

Section PlanesText(const TRoomModel& room)
{
    Section s;
    s.text = "<PLANES>\n";
    for (std::size_t i = 0; i < room.plane.size(); ++i) {
        const TPlane& p = *room.plane[i];
        // Planes with two vertices or fewer are left out without a report, so they do not make the
        // section incomplete.
        if (p.NumVert <= 2) continue;
        if (p.LayerID < 0 || static_cast<std::size_t>(p.LayerID) >= room.planeLayer.size()) {
            s.Refuse("plane", i, "its layer does not exist");
            continue;
        }
        // The vertex count leads the line so the number of coordinates that follow is known; a
        // triangle gives 3, then nine numbers, then the layer name.
        std::string line = std::to_string(p.NumVert) + " ";
        bool finite = true;
        for (unsigned int v = 0; v < p.NumVert; ++v) {
            const TPoint3D& q = p.vertice[v];
            finite = finite && Finite({q.x, q.y, q.z});
            line += Position(q) + " ";
        }
        if (!finite) {
            s.Refuse("plane", i, "a vertex is not a finite point");
            continue;
        }
        s.text += line + Item(room.planeLayer[static_cast<std::size_t>(p.LayerID)].nome) + "\n";
    }
    s.text += "</PLANES>\n\n";
    return s;
}

// Appends text to the named file; false when it cannot be written whole.
bool Append(const char* FileName, const std::string& text)
{
    // Opened for appending, so each Save call adds its section after what the file already holds.
    FILE* fid = utilOpenFile(FileName, "at");
    if (!fid) return false;
    // The text counts as written only if every byte was taken, the flush succeeded and the stream
    // shows no error. fclose must also succeed, since it can report an error for data still
    // buffered.
    const bool written =
        std::fwrite(text.data(), 1, text.size(), fid) == text.size() && std::fflush(fid) == 0 && !std::ferror(fid);
    return std::fclose(fid) == 0 && written;
}

// A name beside the target, in the same folder, that no other file has.
std::string TemporaryName(const std::string& target)
{
    // The counter makes names from one process differ even when the random and clock part repeats.
    static std::atomic<unsigned int> counter{0};
    std::random_device rd;
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return target + ".saving-" + std::to_string(rd() ^ static_cast<unsigned int>(now)) + "-" +
           std::to_string(counter++);
}

void CannotWrite(const char* FileName)
{
    ErrorMessage(utilFormat("\n O arquivo %s nao pode ser aberto para %s!\n", FileName, "escrita"));
}

}  // namespace

// ---- Section writers -------------------------------------------------------------------------

void TRoomModel::SaveSourceLayers(const char* FileName)
{
    // Unlike SaveRoom, the section writers append the text even when entries were refused: those
    // entries are reported and left out, and the rest is written.
    Append(FileName, SourceLayersText(*this).text);
}

void TRoomModel::SaveSources(const char* FileName)
{
    Append(FileName, SourcesText(*this).text);
}

void TRoomModel::SaveReceiverLayers(const char* FileName)
{
    Append(FileName, ReceiverLayersText(*this).text);
}

void TRoomModel::SaveReceivers(const char* FileName)
{
    Append(FileName, ReceiversText(*this).text);
}

void TRoomModel::SaveMaterials(const char* FileName)
{
    Append(FileName, MaterialsText(*this).text);
}

void TRoomModel::SavePlaneLayers(const char* FileName)
{
    Append(FileName, PlaneLayersText(*this).text);
}

void TRoomModel::SavePlanes(const char* FileName)
{
    Append(FileName, PlanesText(*this).text);
}

void TRoomModel::WriteReceivers(FILE* fid)
{
    // Writes straight to an open stream, with no name or finite checks; a null stream does
    // nothing, and null receivers are skipped.
    if (!fid) return;
    std::string text = "<RECEIVERS>\n";
    for (const auto& r : receiver) {
        if (!r) continue;
        // The rotation in whole degrees here.
        text += Position(r->Position) + " " + Fixed(r->Radius, kRadiusDecimals) + " " + Fixed(r->AzimRotation, 0) +
                " " + Item(r->GetDaffFile()) + "\n";
    }
    text += "</RECEIVERS>\n";
    std::fputs(text.c_str(), fid);
}

// ---- Whole project ---------------------------------------------------------------------------

int TRoomModel::SaveRoom(const char* FileName)
{
    // A null or empty file name returns 0 without a message.
    if (!FileName || !*FileName) return 0;

    // All seven sections are formatted before any is checked, so one save reports every problem in
    // the room, not just the first.
    const Section sections[] = {SourceLayersText(*this), SourcesText(*this),   ReceiverLayersText(*this),
                                ReceiversText(*this),    MaterialsText(*this), PlaneLayersText(*this),
                                PlanesText(*this)};
    std::string body;
    bool complete = true;
    for (const Section& s : sections) {
        body += s.text;
        complete = complete && s.complete;
    }
    // A single refused entry returns 0 before the file system is touched, so the existing file
    // stays as it was.
    if (!complete) return 0;

    // Written beside the target and moved over it only when complete.
    const std::string temp = TemporaryName(FileName);
    // The x mode makes fopen fail when the name already exists, so no existing file is ever
    // truncated. The file is created empty here, then filled by SaveSetup and Append.
    FILE* fid = std::fopen(temp.c_str(), "wx");
    if (!fid) {
        CannotWrite(FileName);
        return 0;
    }
    std::fclose(fid);
    std::error_code ec;
    SaveSetup(temp.c_str());
    // SaveSetup must have made the file non-empty; a size query that fails also counts as no
    // setup.
    const bool hasSetup = std::filesystem::file_size(temp, ec) > 0 && !ec;
    if (!hasSetup || !Append(temp.c_str(), body)) {
        std::filesystem::remove(temp, ec);
        CannotWrite(FileName);
        return 0;
    }
    // Replaces any existing target, so until this point the old project is untouched; if the
    // rename fails, the temporary file is removed.
    std::filesystem::rename(temp, FileName, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        CannotWrite(FileName);
        return 0;
    }
    PathSetup(FileName);
    return 1;
}
