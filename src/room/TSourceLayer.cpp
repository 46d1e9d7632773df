/*
 * Holds a source layer: a name cut to at most 511 characters, a directivity pattern and one linear
 * gain per band. GainToDB turns each gain into decibels for the project file. Gains that are not
 * given default to 1.0, which is 0 dB.
 */
#include "room/TSourceLayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "directivity/TDirectivity.h"
#include "room/ProjectFilePrecision.h"

namespace {

std::string CutSourceLayerName(const char* name)
{
    if (!name) return std::string();
    // strnlen reads at most 511 bytes, so the name is cut there even when no terminator lies
    // within them.
    return std::string(name, strnlen(name, 511));
}

}  // namespace

TSourceLayer::TSourceLayer(unsigned int NBands)
    : layername("unnamed"), mem_created(true), NumBands(NBands), spectrum(NBands, 1.0f)
{}

TSourceLayer::TSourceLayer(const TSourceLayer* srcl)
    : layername(srcl->layername), mem_created(true), directivity(srcl->directivity), NumBands(srcl->NumBands),
      spectrum(srcl->spectrum)
{
    // A spectrum shorter than NumBands is padded with 1.0, so WriteOnFile finds a gain for every
    // band.
    spectrum.resize(NumBands, 1.0f);
}

// spect must hold at least NBands values; they are copied as they stand.
TSourceLayer::TSourceLayer(const char* name, TDirectivity* pattern, const float* spect, unsigned int NBands)
    : layername(CutSourceLayerName(name)), mem_created(true), directivity(pattern), NumBands(NBands),
      spectrum(spect, spect + NBands)
{}

TSourceLayer::TSourceLayer(const char* name, TDirectivity* pattern, unsigned int NBands)
    : layername(CutSourceLayerName(name)), mem_created(true), directivity(pattern), NumBands(NBands),
      spectrum(NBands, 1.0f)
{}

unsigned int TSourceLayer::SetDefaults(const char* name)
{
    layername = CutSourceLayerName(name);
    directivity = nullptr;
    spectrum.assign(NumBands, 1.0f);
    return NumBands;
}

double TSourceLayer::GainToDB(float gain)
{
    // Gains at or below 1e-6 give -60 dB rather than minus infinity: 1 gives 0 dB, 0.5 about -3.01
    // dB, and 0 gives -60 dB.
    return 10.0 * std::log10(std::max(static_cast<double>(gain), 1e-6));
}

void TSourceLayer::WriteOnFile(FILE* fid) const
{
    // The names go out without Item and without the name checks the project writer applies.
    std::string line = layername + " " + GetDirPatternName();
    for (unsigned int b = 0; b < NumBands; b++)
        line += " " + ProjectFile::Fixed(GainToDB(spectrum[b]), ProjectFile::kLevelDecimals);
    line += "\n";
    std::fputs(line.c_str(), fid);
}

const char* TSourceLayer::GetDirPatternName() const
{
    // Empty without a pattern, and the project writer refuses an empty name, so such a layer is
    // not saved there.
    return directivity ? directivity->GetPatternName() : "";
}

void TSourceLayer::SetLayerName(const char* LayerName)
{
    layername = CutSourceLayerName(LayerName);
}
