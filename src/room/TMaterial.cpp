/*
 * Keeps one material's name and its per-band absorption and scattering, with NumBands entries in
 * each vector. The constructors fill these from defaults, from another material or from given
 * values. WriteOnFile writes them as one project-file line, and AverageAbsortion caches the mean
 * absorption in avgabs.
 */
#include "room/TMaterial.h"

#include <cstring>
#include <string>

#include "room/ProjectFilePrecision.h"

namespace {

// A null name gives an empty string. Any other name is cut at its first NUL or at 511 characters,
// whichever comes first.
std::string CutName(const char* name)
{
    if (!name) return std::string();
    return std::string(name, strnlen(name, 511));
}

}  // namespace

// By default every band absorbs fully (1.0) and nothing scatters.
TMaterial::TMaterial(unsigned int NBands)
    : mem_created(true), NumBands(NBands), abs(NBands, 1.0f), dif(NBands, 0.0f), nome("no_name")
{}

TMaterial::TMaterial(const TMaterial* mat)
    : mem_created(true), NumBands(mat->NumBands), abs(mat->abs), dif(mat->dif), nome(mat->nome)
{
    // A source whose vectors are shorter than its NumBands is padded with zeros here.
    abs.resize(NumBands, 0.0f);
    dif.resize(NumBands, 0.0f);
    AverageAbsortion();
}

TMaterial::TMaterial(const char* Name, unsigned int NBands, float allAbs, float allDif)
    : mem_created(true), NumBands(NBands), abs(NBands, allAbs), dif(NBands, allDif), nome(CutName(Name))
{}

// allAbs must hold at least NBands values.
TMaterial::TMaterial(const char* Name, unsigned int NBands, const float* allAbs, float allDif)
    : mem_created(true), NumBands(NBands), abs(allAbs, allAbs + NBands), dif(NBands, allDif), nome(CutName(Name))
{}

void TMaterial::WriteOnFile(FILE* fid) const
{
    std::string line = nome + " ";
    using ProjectFile::Fixed;
    using ProjectFile::kCoefficientDecimals;
    for (unsigned int b = 0; b < NumBands; b++) line += Fixed(abs[b], kCoefficientDecimals) + " ";
    // The line carries one scattering value, that of the first band, or 0 when there is none.
    line += Fixed(dif.empty() ? 0.0f : dif[0], kCoefficientDecimals);
    line += "\n";
    std::fputs(line.c_str(), fid);
}

float TMaterial::AverageAbsortion()
{
    float sum = 0.0f;
    for (unsigned int b = 0; b < NumBands; b++) sum += abs[b];
    // With no bands the average is 0, which avoids dividing by zero.
    avgabs = NumBands > 0 ? sum / static_cast<float>(NumBands) : 0.0f;
    return avgabs;
}

void TMaterial::SetName(const char* newname)
{
    nome = CutName(newname);
}

unsigned int TMaterial::SetCoefficients(const float* allAbs, float allDif)
{
    // Returns 0 and changes nothing when mem_created is false. Otherwise allAbs must hold NumBands
    // values, and every band gets the same scattering.
    if (!mem_created) return 0;
    for (unsigned int b = 0; b < NumBands; b++) {
        abs[b] = allAbs[b];
        dif[b] = allDif;
    }
    return NumBands;
}
