/*
 * Loads a source or receiver directivity pattern and answers per-direction queries on it: band
 * magnitudes, impulse responses, delays and normalisation gains. A name that is a readable file is
 * read as DAFF, where magnitude-spectrum and impulse-response content are kept and other content
 * types are refused; any other name selects a built-in formula pattern. Construct fixes
 * FrontEnergy and FrontDelay after loading, so every later impulse-response read is scaled by the
 * front gain. DAFFType is remapped from the DAFF content constants to 0 (impulse response) or 1
 * (magnitude spectrum), and most methods branch on that value. Per-call buffers are thread-local,
 * so several threads can query one pattern at once.
 */
#include "directivity/TDirectivity.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include "directivity/daff/DAFFContentIR.h"
#include "directivity/daff/DAFFContentMS.h"
#include "directivity/daff/DAFFProperties.h"
#include "directivity/daff/DAFFReader.h"
#include "directivity/daff/DAFFUtils.h"
#include "dsp/Transform.h"
#include "files/TextDigest.h"
#include "geometry/ErrorHandler.h"
#include "geometry/ShownText.h"
#include "geometry/TVector.h"
#include "geometry/util.h"

namespace {

constexpr double kPi = 3.141592653589793;
// Largest signed int, used as the starting minimum in GetMinDelay; a pattern with no channels
// returns it unchanged.
constexpr unsigned int kMaxDelay = 2147483647u;

// Scratch of the calling thread: a pattern is shared by every pair of its sources and receivers,
// and their responses are built on several threads at once.
std::vector<float>& ThreadSpectrum()
{
    // Each thread keeps its own buffer across calls, so repeated lookups allocate only when a
    // longer spectrum is needed.
    thread_local std::vector<float> spectrum;
    return spectrum;
}
std::vector<float>& ThreadIR()
{
    thread_local std::vector<float> ir;
    return ir;
}
std::vector<TComplex>& ThreadTransform()
{
    thread_local std::vector<TComplex> transform;
    return transform;
}
// The buffer's first n elements, grown when it is shorter.
template <class T> T* Scratch(std::vector<T>& buffer, std::size_t n)
{
    // Only grows, never shrinks; the returned pointer stays valid until the same buffer is grown
    // again on this thread.
    if (buffer.size() < n) buffer.resize(n);
    return buffer.data();
}

// A pattern name is a DAFF file when it names a regular file that can be read; a directory
// of that name is not a file.
bool IsReadableFile(const std::string& name)
{
    if (name.empty()) return false;
    // The error_code overloads report failure through ec instead of throwing, so a missing path
    // simply yields false.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(name, ec)) return false;
    std::ifstream in(name, std::ios::binary);
    return in.is_open();
}

// The whole file's bytes; false when it cannot be read.
bool ReadWholeFile(const char* path, std::vector<char>& bytes)
{
    std::error_code ec;
    // A directory can be opened as a stream on some platforms, so it is ruled out before reading.
    if (std::filesystem::is_directory(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.clear();
    char chunk[65536];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) bytes.insert(bytes.end(), chunk, chunk + in.gcount());
    return !in.bad();
}

// Cosine of the angle between the direction (degrees) and the front axis +x.
float FrontCosine(float azim, float elev)
{
    TVector v = sph2cart(azim / 180.0 * kPi, elev / 180.0 * kPi, 1.0);
    v.Normalize();
    return static_cast<float>(v.x);
}

// Longest impulse response the magnitudes can transform: twice it must fit the FFT (2^19).
constexpr int kMaxIRLength = 1 << 18;

// Twice the smallest power of two not below n.
int FFTSizeFor(int n)
{
    // Example: n = 1000 gives 1024, then 2048; n = 2^18 gives 2^19, the largest size kMaxIRLength
    // allows.
    int size = 1;
    while (size < n) size <<= 1;
    return size * 2;
}

// One axis of a scan grid: from start while below end; a zero step gives the start alone.
std::vector<float> ScanAxis(float start, float end, float step)
{
    std::vector<float> values;
    // The negated comparison also catches NaN, so a missing or invalid resolution gives a single
    // angle.
    if (!(step > 0.0f) || !std::isfinite(step)) {
        values.push_back(start);
        return values;
    }
    // End is exclusive: start 0, end 359, step 2 gives 0, 2, ..., 358, i.e. 180 values.
    for (float v = start; v < end; v += step) {
        values.push_back(v);
        if (v + step == v) break;  // a step below the float spacing would never advance
    }
    return values;
}

}  // namespace

TDirectivity::TDirectivity() = default;

TDirectivity::TDirectivity(const char* Name, unsigned int NBands)
{
    // A null name becomes empty, which is no readable file and no built-in name, so it falls back
    // to OMNI with a message.
    std::string name = Name ? Name : "";
    Construct(name, NBands);
}

TDirectivity::TDirectivity(const std::string& Name, unsigned int NBands)
{
    std::string name = Name;
    Construct(name, NBands);
}

TDirectivity::TDirectivity(std::string& Name, unsigned int NBands)
{
    // Takes the caller's string by reference: a fallback to OMNI rewrites it, whereas the const
    // overloads work on a copy.
    Construct(Name, NBands);
}

TDirectivity::~TDirectivity()
{
    // pDAFF is moved out on move, so a moved-from object closes nothing.
    if (pDAFF) pDAFF->closeFile();
}

TDirectivity::TDirectivity(TDirectivity&& other) noexcept
{
    *this = std::move(other);
}

TDirectivity& TDirectivity::operator=(TDirectivity&& other) noexcept
{
    if (this == &other) return *this;
    // The reader being replaced is closed before its pointer is overwritten by the incoming one.
    if (pDAFF) pDAFF->closeFile();
    pDAFF = std::move(other.pDAFF);
    pContentIR = other.pContentIR;
    pContentMS = other.pContentMS;
    pContentMPS = other.pContentMPS;
    daffprops = other.daffprops;
    DaffNumFreqs = other.DaffNumFreqs;
    DaffFreqs = std::move(other.DaffFreqs);
    freqIndex = std::move(other.freqIndex);
    FrontEnergy = other.FrontEnergy;
    FrontDelay = other.FrontDelay;
    PatternName = std::move(other.PatternName);
    FallbackFrom = std::move(other.FallbackFrom);
    ContentsDigest = std::move(other.ContentsDigest);
    NumChannels = other.NumChannels;
    Headflag = other.Headflag;
    PatternType = other.PatternType;
    FFTSize = other.FFTSize;
    NumBands = other.NumBands;
    DAFFType = other.DAFFType;
    IRLength = other.IRLength;
    LayerID = other.LayerID;

    // The moved-from pattern is empty: no reader, no channels, no data to look up.
    other.pContentIR = nullptr;
    other.pContentMS = nullptr;
    other.pContentMPS = nullptr;
    other.daffprops = nullptr;
    other.NumChannels = 0;
    other.PatternType = -1;
    other.DAFFType = -1;
    other.IRLength = 0;
    other.DaffNumFreqs = 0;
    other.NumBands = 0;
    return *this;
}

void TDirectivity::Construct(std::string& Name, unsigned int NBands)
{
    // Must be 1 before loading: GetEnergy reads impulse responses scaled by FrontEnergy, and the
    // front gain has to come from the raw data.
    FrontEnergy = 1.0f;
    FrontDelay = 0;
    DAFFType = -1;
    PatternType = -1;
    NumBands = NBands;
    // Every band starts unmapped; the loaders overwrite it for magnitude data, while
    // impulse-response data keeps -1 and getFreq falls back to octave centres.
    freqIndex.assign(NBands, -1);

    if (IsReadableFile(Name))
        LoadDirectivityPatternDAFF(Name.c_str());
    else
        LoadStandartDirectivityPattern(Name);

    // Computed while FrontEnergy still holds 1. A silent front (no finite gain) keeps 1.
    FrontEnergy = GetMaxEnergy(0.0f, 0.0f);
    // The stored gain scales every later impulse-response read; example: front energy 4 gives gain
    // 0.5, so the front response then has unit energy.
    if (!(FrontEnergy > 0.0f) || !std::isfinite(FrontEnergy)) FrontEnergy = 1.0f;
    // Taken after the gain is set; a scale factor does not move the peak sample, so the delay
    // matches the raw data.
    FrontDelay = GetMinDelay(0.0f, 0.0f);
}

void TDirectivity::LoadStandartDirectivityPattern(std::string& Name)
{
    if (Name == "OMNI")
        PatternType = DIRECTIVITY_OMNI;
    else if (Name == "CARDIOID")
        PatternType = DIRECTIVITY_CARDIOID;
    else if (Name == "SUPERCARD")
        PatternType = DIRECTIVITY_SUPERCARD;
    else if (Name == "HYPERCARD")
        PatternType = DIRECTIVITY_HYPERCARD;
    else if (Name == "EIGHTFIG")
        PatternType = DIRECTIVITY_EIGHTFIG;
    else if (Name == "OMNI2CARD")
        PatternType = DIRECTIVITY_OMNI2CARD;
    else {
        // An unknown name keeps the run going with OMNI; FallbackFrom records what was asked for
        // and Name is rewritten for the caller.
        PatternType = DIRECTIVITY_OMNI;
        ErrorMessage("No directivity pattern %s found!\nSetting to internal OMNI pattern.", ShownText(Name).c_str());
        FallbackFrom = Name;
        Name = "OMNI";
    }

    PatternName = Name;
    // Built-in patterns present themselves as one-channel magnitude data so that band and energy
    // queries treat them like a DAFF magnitude spectrum.
    DAFFType = 1;
    NumChannels = 1;
    DaffNumFreqs = static_cast<int>(NumBands);
    DaffFreqs.clear();
    freqIndex.assign(NumBands, 0);
    for (unsigned int B = 0; B < NumBands; B++) {
        // Octave centres 62.5 * 2^B: B = 0 gives 62.5 Hz, B = 7 gives 8000 Hz; each band maps to
        // its own entry.
        DaffFreqs.push_back(static_cast<float>(62.5 * std::pow(2.0, B)));
        freqIndex[B] = static_cast<int>(B);
    }
    IRLength = 1;
    std::printf("Directivity Type (INTERNAL %s): DAFF_MAGNITUDE_SPECTRUM\n", PatternName.c_str());
}

// output must hold NumBands floats; ch is ignored by the formula patterns.
void TDirectivity::GetMagnitudes(float azim, float elev, unsigned int ch, float* output)
{
    if (PatternType == DIRECTIVITY_DAFF) {
        GetDAFFMagnitudes(azim, elev, ch, output);
        return;
    }

    // The omnidirectional pattern (and an unknown one) is 1 in every direction.
    const double c = FormulaDirectional(PatternType) ? FrontCosine(azim, elev) : 0.0;
    for (unsigned int B = 0; B < NumBands; B++) {
        double value;
        switch (PatternType) {
        case DIRECTIVITY_CARDIOID:
            value = (c + 1.0) / 2.0;
            break;
        case DIRECTIVITY_HYPERCARD:
            value = std::fabs(0.75 * c + 0.25);
            break;
        case DIRECTIVITY_SUPERCARD:
            value = std::fabs(0.63 * c + 0.37);
            break;
        case DIRECTIVITY_EIGHTFIG:
            // Maximum on the aiming axis and behind it, null at the sides.
            value = std::fabs(c);
            break;
        case DIRECTIVITY_OMNI2CARD: {
            // Blend from omni toward the directional term as bands rise: B = 0 gives k = 0 and
            // value 1; B = 4 gives k = log10(2) ≈ 0.301, value |0.699 + 0.301c|.
            const double k = static_cast<float>(std::log10(1.0 + B / 4.0));
            value = std::fabs(1.0 - k + k * c);
            break;
        }
        default:
            value = 1.0;
            break;
        }
        output[B] = static_cast<float>(value);
    }
}

void TDirectivity::GetDirectionalIR(float azim, float elev, unsigned int ch, float* output)
{
    // Impulse-response data is scaled by FrontEnergy, so it comes out front-normalised; output
    // must hold IRLength floats.
    if (DAFFType == 0) {
        ReadDAFFRecordIR(azim, elev, ch, output, FrontEnergy);
        return;
    }
    // Built-in patterns also carry DAFFType 1, so asking them for an impulse response ends the run
    // here.
    if (DAFFType == 1) {
        const char* msg = "ERROR!! - Getting IMPULSE RESPONSE FROM DAFF_MAGNITUDE_SPECTRUM";
        std::printf("%s", msg);
        std::fflush(stdout);
        throw SorviExit(1, msg);  // printed, not shown
    }
    // Any other type writes a unit impulse into the first sample only.
    output[0] = 1.0f;
}

unsigned int TDirectivity::GetDelay(float azim, float elev, unsigned int ch)
{
    // Only impulse-response data has a delay; magnitude and built-in patterns report 0.
    if (DAFFType != 0) return 0;
    std::vector<float> ir(IRLength);
    GetDirectionalIR(azim, elev, ch, ir.data());
    unsigned int index = 0;
    float peak = 0.0f;
    for (int n = 0; n < IRLength; n++) {
        // Strict comparison keeps the earliest of equal peaks; an all-zero response gives index 0.
        if (std::fabs(ir[n]) > peak) {
            peak = std::fabs(ir[n]);
            index = static_cast<unsigned int>(n);
        }
    }
    return index;
}

unsigned int TDirectivity::GetMinDelay(float azim, float elev)
{
    unsigned int best = kMaxDelay;
    for (int ch = 0; ch < NumChannels; ch++) {
        const unsigned int d = GetDelay(azim, elev, static_cast<unsigned int>(ch));
        if (d < best) best = d;
    }
    return best;
}

// Read only: pairs side by side ask a shared pattern at once.
unsigned int TDirectivity::GetFrontDelay()
{
    return GetMinDelay(0.0f, 0.0f);
}

float TDirectivity::GetMaxEnergy(float azim, float elev)
{
    // Returns 0 when there are no channels; Construct then keeps FrontEnergy at 1.
    float best = 0.0f;
    for (int ch = 0; ch < NumChannels; ch++) {
        const float e = GetEnergy(azim, elev, static_cast<unsigned int>(ch));
        if (e > best) best = e;
    }
    return best;
}

void TDirectivity::GetPatternName(char* resp) const
{
    // resp must hold at least 512 chars: the name is cut to 511 and terminated.
    const size_t n = std::min<size_t>(PatternName.size(), 511);
    std::memcpy(resp, PatternName.data(), n);
    resp[n] = '\0';
}

void TDirectivity::PrintDirectivity() const
{
    std::printf("PatternName = %s\n", ShownText(PatternName).c_str());
}

float TDirectivity::getFreq(int B) const
{
    // Only magnitude data maps bands to stored frequencies; out-of-range B or an unmapped band
    // falls through to the octave formula.
    if (B >= 0 && static_cast<size_t>(B) < freqIndex.size()) {
        const int n = freqIndex[static_cast<size_t>(B)];
        if (n >= 0 && static_cast<size_t>(n) < DaffFreqs.size()) return DaffFreqs[static_cast<size_t>(n)];
    }
    // Impulse-response data has no frequency list: its bands are the octave bands.
    return static_cast<float>(62.5 * std::pow(2.0, B));
}

float TDirectivity::GetMaxEnergy()
{
    // Scans every channel over the pattern's own grid (or a 2-degree grid for built-ins) and
    // returns the largest GetEnergy value; 0 with no channels.
    std::vector<float> azims, elevs;
    ScanGrid(azims, elevs);
    float best = 0.0f;
    for (int ch = 0; ch < NumChannels; ch++)
        for (float az : azims)
            for (float el : elevs) {
                const float e = GetEnergy(az, el, static_cast<unsigned int>(ch));
                if (e > best) best = e;
            }
    return best;
}

TDirection TDirectivity::GetMaxEnergyDirection()
{
    std::vector<float> azims, elevs;
    ScanGrid(azims, elevs);
    float best = 0.0f;
    TDirection dir;
    // Returned unchanged when no grid point yields a value above 0; ties keep the first point in
    // channel, azimuth, elevation order.
    dir.Set(0.0f, 0.0f, 1.0f);
    for (int ch = 0; ch < NumChannels; ch++)
        for (float az : azims)
            for (float el : elevs) {
                const float e = GetEnergy(az, el, static_cast<unsigned int>(ch));
                if (e > best) {
                    best = e;
                    dir.Set(az, el, 1.0f);
                }
            }
    return dir;
}

void TDirectivity::SaveXYZ(const char* filename)
{
    FILE* fid = utilOpenFile(filename, "wt");
    if (!fid) return;
    std::vector<float> azims, elevs;
    ScanGrid(azims, elevs);
    // Sized for both the file's frequency count and NumBands, since GetMagnitudes writes NumBands
    // entries.
    std::vector<float> mags(std::max<size_t>(static_cast<size_t>(std::max(DaffNumFreqs, 0)), NumBands));
    for (int ch = 0; ch < NumChannels; ch++)
        for (float el : elevs)
            for (float az : azims) {
                GetMagnitudes(az, el, static_cast<unsigned int>(ch), mags.data());
                // Each line is a point whose radius is the first band's magnitude, giving a
                // balloon plot of that band per channel.
                const TVector p = sph2cart(az / 180.0 * kPi, el / 180.0 * kPi, mags[0]);
                std::fprintf(fid, "%1.2f %1.2f %1.2f\n", p.x, p.y, p.z);
            }
    std::fclose(fid);
}

// ---- DAFF data ----------------------------------------------------------------------------

void TDirectivity::DAFFFailure(int code) const
{
    const std::string text = DAFFUtils::StrError(code);
    // The error text names the DAFF code and the pattern file.
    ShowErrorAndThrowExit(code, "DAFF Error: " + text + " for file " + PatternName + "\n");
}

void TDirectivity::LoadDirectivityPatternDAFF(const char* sInputFile)
{
    PatternName = sInputFile;
    pDAFF.reset(DAFFReader::create());
    // The file read once: the pattern and the digest a run keeps of it come from the same bytes.
    std::vector<char> image;
    // An unreadable file is reported as not found; deserialize only runs on bytes actually read.
    int code = DAFF_FILE_NOT_FOUND;
    if (ReadWholeFile(sInputFile, image)) code = pDAFF->deserialize(image.data(), image.size());
    if (code != DAFF_NO_ERROR) DAFFFailure(code);
    TextDigest digest;
    digest.Add(std::string_view(image.data(), image.size()));
    // Hashes the same bytes the reader parsed, so the digest identifies exactly the loaded
    // pattern.
    ContentsDigest = digest.HashText();

    PatternType = DIRECTIVITY_DAFF;
    DAFFType = pDAFF->getContentType();
    daffprops = pDAFF->getProperties();
    NumChannels = daffprops->getNumberOfChannels();

    switch (DAFFType) {
    case DAFF_MAGNITUDE_SPECTRUM: {
        pContentMS = dynamic_cast<DAFFContentMS*>(pDAFF->getContent());
        if (!pContentMS) DAFFFailure(DAFF_MODAL_ERROR);
        DaffNumFreqs = pContentMS->getNumFrequencies();
        // Every requested band needs a support frequency, so fewer frequencies than bands stops
        // the run.
        if (DaffNumFreqs < static_cast<int>(NumBands)) {
            ShowErrorAndThrowExit(1, utilFormat("Number of bands (%d) in DAFF file is less than %d!. Aborting!",
                                                DaffNumFreqs, static_cast<int>(NumBands)));
        }
        DaffFreqs = pContentMS->getFrequencies();
        IRLength = 1;
        FFTSize = -1;
        std::printf("Directivity Type (DAFF): DAFF_MAGNITUDE_SPECTRUM\n");
        // From here DAFFType holds the class's own code 1, no longer the DAFF constant.
        DAFFType = 1;
        break;
    }
    case DAFF_IMPULSE_RESPONSE: {
        pContentIR = dynamic_cast<DAFFContentIR*>(pDAFF->getContent());
        if (!pContentIR) DAFFFailure(DAFF_MODAL_ERROR);
        IRLength = pContentIR->getFilterLength();
        // The upper bound keeps FFTSizeFor within 2^19; an empty response is refused too.
        if (IRLength < 1 || IRLength > kMaxIRLength) {
            ShowErrorAndThrowExit(1, utilFormat("DAFF file %s: impulse responses of %d samples are not supported "
                                                "(at most %d).\n",
                                                ShownText(PatternName).c_str(), IRLength, kMaxIRLength));
        }
        DaffNumFreqs = 1;
        // Twice the next power of two, so the transform in GetIRMagnitudes has room beyond the
        // response.
        FFTSize = FFTSizeFor(IRLength);
        std::printf("Source Type (DAFF): DAFF_IMPULSE_RESPONSE\n");
        DAFFType = 0;
        break;
    }
    default: {
        // Phase-only and DFT data would later give silent responses: refuse them here.
        const char* what = DAFFType == DAFF_MAGNITUDE_PHASE_SPECTRUM ? "DAFF_MAGNITUDE_PHASE_SPECTRUM"
                           : DAFFType == DAFF_PHASE_SPECTRUM         ? "DAFF_PHASE_SPECTRUM"
                           : DAFFType == DAFF_DFT_SPECTRUM           ? "DAFF_DFT_SPECTRUM"
                                                                     : "DAFF content type";
        std::printf("%s NOT IMPLEMENTED\n", what);
        std::fflush(stdout);
        throw SorviExit(1, std::string("Directivity file ") + PatternName + ": " + what +
                               " is not supported (only magnitude spectra and impulse responses)");  // printed
    }
    }

    // Example: file frequencies 100, 200, 400 map band 0 (62.5 Hz) to index 0 and band 1 (125 Hz)
    // to index 1; a band above the last frequency stays -1.
    if (DAFFType == 1) {
        // Each band takes the first support frequency (file order) at or above its centre.
        freqIndex.assign(NumBands, -1);
        bool missing = false;
        for (unsigned int B = 0; B < NumBands; B++) {
            const float fB = static_cast<float>(62.5 * std::pow(2.0, B));
            for (int n = 0; n < DaffNumFreqs; n++) {
                if (DaffFreqs[static_cast<size_t>(n)] >= fB) {
                    freqIndex[B] = n;
                    break;
                }
            }
            if (freqIndex[B] < 0) {
                ErrorMessage("Band %f not found in DAFF File!\n", static_cast<double>(fB));
                missing = true;
            }
        }
        // Every missing band is reported by ErrorMessage before the single throw.
        if (missing) throw SorviExit(-1, "Band not found in DAFF file " + PatternName);  // each band shown
    }
}

int TDirectivity::LookupRecord(float azim, float elev)
{
    int record = -1;
    DAFFContent* content = pDAFF->getContent();
    // Picks the stored record nearest the direction in the object's own view; a record outside the
    // file's count is a DAFF error.
    content->getNearestNeighbour(DAFF_OBJECT_VIEW, azim, elev, record);
    if (record < 0 || record >= daffprops->getNumberOfRecords()) DAFFFailure(DAFF_INVALID_INDEX);
    return record;
}

void TDirectivity::ReadDAFFRecordIR(float azim, float elev, unsigned int ch, float* output, float gain)
{
    const int record = LookupRecord(azim, elev);
    const int code = pContentIR->getFilterCoeffs(record, static_cast<int>(ch), output, 1.0f);
    if (code != DAFF_NO_ERROR) DAFFFailure(code);
    // A gain of exactly 1 skips the scaling loop; output must hold IRLength floats.
    if (gain != 1.0f)
        for (int n = 0; n < IRLength; n++) output[n] *= gain;
}

void TDirectivity::GetDAFFMagnitudes(float azim, float elev, unsigned int ch, float* output)
{
    if (DAFFType == 0) {
        GetIRMagnitudes(azim, elev, ch, output);
        return;
    }
    if (DAFFType != 1) {
        // Content that is neither impulse response nor magnitude spectrum gives a flat 1 in every
        // band.
        for (unsigned int B = 0; B < NumBands; B++) output[B] = 1.0f;
        return;
    }
    const int record = LookupRecord(azim, elev);
    // Reads the whole spectrum of the record into this thread's scratch, then picks one entry per
    // band through freqIndex.
    float* spectrum = Scratch(ThreadSpectrum(), static_cast<std::size_t>(DaffNumFreqs));
    const int code = pContentMS->getMagnitudes(record, static_cast<int>(ch), spectrum);
    if (code != DAFF_NO_ERROR) DAFFFailure(code);
    for (unsigned int B = 0; B < NumBands; B++) output[B] = spectrum[static_cast<size_t>(freqIndex[B])];
}

// Band magnitudes of an impulse response: the root of the mean power of the spectrum bins
// inside each octave band, taken from the front-normalised response, so that a flat response
// of unit energy gives 1 in every band. Without a sample rate every band gets the broadband
// value.
void TDirectivity::GetIRMagnitudes(float azim, float elev, unsigned int ch, float* output)
{
    float* ir = Scratch(ThreadIR(), static_cast<std::size_t>(IRLength));
    ReadDAFFRecordIR(azim, elev, ch, ir, FrontEnergy);

    // The sample rate comes from the file; a zero, negative or non-finite rate takes the broadband
    // branch below.
    const double fs = pContentIR->getSamplerate();
    if (!(fs > 0.0) || !std::isfinite(fs)) {
        double energy = 0.0;
        for (int n = 0; n < IRLength; n++) energy += static_cast<double>(ir[n]) * ir[n];
        // Broadband value: root of the whole response's energy, written to every band.
        for (unsigned int B = 0; B < NumBands; B++) output[B] = static_cast<float>(std::sqrt(energy));
        return;
    }

    TComplex* transform = Scratch(ThreadTransform(), static_cast<std::size_t>(FFTSize));
    // Zero-pads the response to FFTSize; the transform is complex with zero imaginary parts.
    for (int n = 0; n < FFTSize; n++) transform[n].Set(n < IRLength ? ir[n] : 0.0, 0.0);
    TransformFFT(FFTSize, 0, 1.0, transform);

    const int half = FFTSize / 2;
    const double df = fs / FFTSize;  // Hz per bin
    for (unsigned int B = 0; B < NumBands; B++) {
        const double fc = 62.5 * std::pow(2.0, B);
        const double flo = fc / std::sqrt(2.0), fhi = fc * std::sqrt(2.0);
        double power = 0.0;
        int count = 0;
        // Bins from the band's lower edge up to but excluding its upper edge, capped at the
        // Nyquist bin. Example: fs = 44100, FFTSize 512, df ≈ 86.13 Hz; band 1 (125 Hz, edges 88.4
        // to 176.8 Hz) takes bin 2 only.
        for (int k = static_cast<int>(std::ceil(flo / df)); k <= half && k * df < fhi; k++) {
            const TComplex& X = transform[k];
            power += X.re * X.re + X.im * X.im;
            count++;
        }
        if (count == 0) {
            // The band falls between two bins or above the Nyquist frequency: nearest bin.
            const int k = std::min(half, static_cast<int>(std::lround(fc / df)));
            const TComplex& X = transform[k];
            power = X.re * X.re + X.im * X.im;
            count = 1;
        }
        output[B] = static_cast<float>(std::sqrt(power / count));
    }
}

float TDirectivity::GetEnergy(float azim, float elev, unsigned int ch)
{
    // Built-in patterns have unit gain everywhere.
    if (PatternType != DIRECTIVITY_DAFF) return 1.0f;

    // The normalisation gain 1/sqrt(energy); a silent direction has no finite gain: 0.
    double energy = 0.0;
    if (DAFFType == 0) {
        std::vector<float> ir(static_cast<size_t>(IRLength));
        GetDirectionalIR(azim, elev, ch, ir.data());
        // The response comes through GetDirectionalIR, so it already carries FrontEnergy; during
        // Construct that factor is 1.
        for (float s : ir) energy += static_cast<double>(s) * s;
    } else if (DAFFType == 1) {
        std::vector<float> mags(NumBands);
        GetMagnitudes(azim, elev, ch, mags.data());
        // Magnitude data sums the band magnitudes as they are, unsquared.
        for (float m : mags) energy += m;
    } else {
        return 1.0f;
    }
    if (!(energy > 0.0) || !std::isfinite(energy)) return 0.0f;
    return static_cast<float>(1.0 / std::sqrt(energy));
}

void TDirectivity::ScanGrid(std::vector<float>& azims, std::vector<float>& elevs) const
{
    if (PatternType == DIRECTIVITY_DAFF && daffprops) {
        // DAFF beta is shifted down by 90 degrees to the elevation range the other queries take.
        azims = ScanAxis(daffprops->getAlphaStart(), daffprops->getAlphaEnd(), daffprops->getAlphaResolution());
        elevs = ScanAxis(daffprops->getBetaStart() - 90.0f, daffprops->getBetaEnd() - 90.0f,
                         daffprops->getBetaResolution());
    } else {
        // Built-in grid: azimuth 0 to 358 and elevation -90 to 88 in 2-degree steps, both ends
        // exclusive.
        azims = ScanAxis(0.0f, 359.0f, 2.0f);
        elevs = ScanAxis(-90.0f, 90.0f, 2.0f);
    }
}
