// A pair's acoustic parameters and its text files: the broadband response, the parameter
// ("PARAMS") file, the response read back, a ray-file scan and an HTML plot.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "dsp/AcousticParams.h"
#include "files/FileLayer.h"
#include "geometry/HeldOutput.h"
#include "geometry/util.h"
#include "room/TReceiver.h"
#include "room/TSource.h"
#include "simulation/ResponseParameters.h"
#include "simulation/TResult.h"
#include "simulation/TextFields.h"

namespace {

// "%1.<decimals>f" in the "C" locale; undefined values read the same on every platform.
void AppendValue(std::string& out, float value, int decimals)
{
    if (std::isnan(value))
        out += "nan";
    else if (std::isinf(value))
        out += value > 0 ? "inf" : "-inf";
    else
        AppendFixed(out, static_cast<double>(value), decimals);
}

// The whole text as the file; a failure is reported (or kept by the result set).
void WriteWhole(const char* filename, const std::string& text)
{
    CheckedFile f;
    if (f.Open(filename, "wt")) f.Write(text);
    f.Close();
}

// A running hash of words: each step is one-to-one in the hash and in the word, so that inputs
// of one length that differ in a single word always hash apart.
class WordHash {
public:
    void Add(uint64_t w)
    {
        h_ = (h_ ^ w) * 0x9E3779B97F4A7C15ull;
        h_ ^= h_ >> 32;
    }
    void AddBytes(const void* data, std::size_t n)
    {
        Add(n);
        const auto* p = static_cast<const unsigned char*>(data);
        for (; n >= 8; n -= 8, p += 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            Add(w);
        }
        uint64_t w = 0;
        std::memcpy(&w, p, n);
        Add(w);
    }
    uint64_t Value() const { return h_; }

private:
    uint64_t h_ = 0x243F6A8885A308D3ull;
};

}  // namespace

uint64_t TResult::ParamsSourceKey() const
{
    WordHash h;
    h.Add(NumChannels);
    h.Add(MaxLength);
    h.Add(NumBands);
    h.Add(BaseLength);
    h.Add(std::bit_cast<uint32_t>(FSample));
    h.Add(DirectSoundIndex);
    h.Add(MinFirstIndex);
    h.Add(FirstSoundSample());  // whether the pair has a direct sound decides it too
    h.Add(Param.size());
    h.AddBytes(octaveFreqs.data(), octaveFreqs.size() * sizeof(float));
    h.Add(globalIR.size());
    for (const std::vector<float>& channel : globalIR) h.AddBytes(channel.data(), channel.size() * sizeof(float));
    return h.Value();
}

uint64_t TResult::ParamsKey() const
{
    static_assert(sizeof(TMonoParams) == 10 * sizeof(float), "hashed as its bytes: no padding");
    WordHash h;
    h.AddBytes(Param.data(), Param.size() * sizeof(TMonoParams));
    return h.Value();
}

uint32_t TResult::FirstSoundSample() const
{
    if (!HasDirectSound() && MinFirstIndex < MaxLength) return MinFirstIndex;
    return std::min(DirectSoundIndex, MinFirstIndex);
}

void TResult::GetMonoParams()
{
    if (NumChannels > 1)
        Print("\nWarning: Calculating acoustic parameters over multichannel responses!\nUsing average of all "
              "channels\n");
    // Param holds them already when nothing they read has changed.
    const uint64_t key = ParamsSourceKey();
    if (paramsKeyed_ && paramsFrom_ == key && paramsHeld_ == ParamsKey()) return;
    paramsKeyed_ = false;  // until Param is whole again
    // The channels as the response file holds them, averaged: a response read back gives the
    // figures its run gave.
    const uint32_t N = MaxLength;
    std::vector<float> r(N, 0.0f);
    for (uint32_t ch = 0; ch < NumChannels; ++ch)
        for (uint32_t n = 0; n < N; ++n)
            r[n] += ResponseSampleAsWritten(globalIR[ch][n]) / static_cast<float>(NumChannels);

    ResponseBands bands;
    bands.octaveFreqs = octaveFreqs.data();
    bands.NumBands = NumBands;
    bands.BaseLength = BaseLength;
    bands.FSample = FSample;
    ResponseParameters(
        Param, r, FirstSoundSample(), bands, [this] { return PairThreads(); }, &Reach);
    paramsFrom_ = key;
    paramsHeld_ = ParamsKey();
    paramsKeyed_ = true;
}

void TResult::SaveParams(const char* filename)
{

    std::string text = "-----";
    for (uint32_t b = 0; b < NumBands; ++b) {
        char head[32];
        std::snprintf(head, sizeof head, "\t%.4d", static_cast<int>(62.5 * std::ldexp(1.0, static_cast<int>(b))));
        text += head;
    }
    text += "\tGlobal\n";

    struct Row {
        const char* label;
        float TMonoParams::*field;
        int decimals;
    };
    const Row rows[] = {
        {"T20(s)", &TMonoParams::T20, 2}, {"T30(s)", &TMonoParams::T30, 2},  {"T60(s)", &TMonoParams::T60, 2},
        {"EDT(s)", &TMonoParams::EDT, 2}, {"C80(dB)", &TMonoParams::C80, 2}, {"D50(%)", &TMonoParams::D50, 2},
        {"CT(ms) ", &TMonoParams::CT, 1}, {"SPL(dB)", &TMonoParams::SPL, 2}, {"SPL(A)", &TMonoParams::SPL_A, 2}};
    // A silent response or band (no level) has none of these figures: each is written as
    // kNoFigure, a number no figure takes, as the direct-sound line does without direct sound.
    for (const Row& row : rows) {
        text += row.label;
        for (uint32_t b = 0; b <= NumBands && b < Param.size(); ++b) {
            text += '\t';
            AppendValue(text, std::isnan(Param[b].SPL) ? kNoFigure : Param[b].*row.field, row.decimals);
        }
        text += '\n';
    }

    if (!KeptDirectSound.empty()) {
        text += KeptDirectSound;
        WriteWhole(filename, text);
        return;
    }

    // Direct sound: its distance, the rays gathered, and its level calibrated as the response.
    // Without one (a receiver outside the room, or at the source) the line says so with finite
    // numbers: the true distance and the level kNoDirectSoundLevel.
    const TRay empty(NumBands);
    const TRay& D = DirectSoundRay ? *DirectSoundRay : empty;
    const float level = HasDirectSound() ? DirectSoundSPL() : -std::numeric_limits<float>::infinity();
    const bool direct = std::isfinite(level);
    text += "Direct Sound: Distance = ";
    AppendValue(text, direct ? DirectSoundIndex / FSample * VSound : SrcRecDistance, 2);
    text += " m, Rays = ";
    AppendInt(text, D.reflections);
    text += ",  SPL(dir): ";
    if (direct) {
        AppendValue(text, level, 2);
    } else {
        AppendValue(text, kNoDirectSoundLevel, 2);
        text += " (no direct sound)";
    }
    text += "\n";

    const float d = direct ? D.index / FSample * VSound : SrcRecDistance;
    const float radius = receiver ? receiver->GetRadius() : 0.0f;
    const float expected = RayProbability(d, radius) * static_cast<float>(source ? source->NumberOfRays : 0u);
    text += "Expected NumRays: ";
    AppendValue(text, std::isfinite(expected) ? expected : 0.0f, 0);
    text += "\n";
    WriteWhole(filename, text);
}

void TResult::SaveGlobalIR(const char* filename)
{
    CheckedFile f;
    if (!f.Open(filename, "wb")) return;
    std::string text;
    text.reserve(1 << 16);
    for (uint32_t n = 0; n < MaxLength && f.Ok(); ++n) {
        for (uint32_t ch = 0; ch < NumChannels; ++ch) {
            const float v = globalIR[ch][n];
            if (std::isnan(v))
                text += "nan";
            else
                AppendGeneral(text, v);
            text += ' ';
        }
        text += '\n';
        if (text.size() >= (1 << 16) - 256) {
            f.Write(text);
            text.clear();
        }
    }
    f.Write(text);
    f.Close();  // a failure is reported (or kept by the result set)
}

void TResult::GetImpulseResponsesfromFile(const char* SRFileName)
{
    std::FILE* f = utilOpenFile(SRFileName, "rt");
    if (!f) return;
    const uint64_t wanted = static_cast<uint64_t>(MaxLength) * NumChannels;
    uint64_t got = 0;
    std::string line;
    bool stop = false;
    // Numbers in order, whatever the line breaks: sample by sample, channel by channel.
    while (!stop && got < wanted && ReadTextLine(f, line)) {
        std::size_t at = 0;
        while (got < wanted) {
            at = line.find_first_not_of(" \t\r\v\f", at);
            if (at == std::string::npos) break;
            std::size_t end = line.find_first_of(" \t\r\v\f", at);
            if (end == std::string::npos) end = line.size();
            float v = 0.0f;
            if (!ParseFloat(std::string_view(line).substr(at, end - at), v)) {
                stop = true;
                break;
            }
            globalIR[got % NumChannels][got / NumChannels] = v;
            ++got;
            at = end;
        }
    }
    std::fclose(f);
    if (got < wanted) {
        Print("Warning: %s holds %llu of the %llu response values; the rest is set to 0\n", SRFileName,
              static_cast<unsigned long long>(got), static_cast<unsigned long long>(wanted));
        for (uint64_t i = got; i < wanted; ++i) globalIR[i % NumChannels][i / NumChannels] = 0.0f;
    }
}

unsigned TResult::GetInfoFromRaysFile(const char* rayfilename)
{
    DirectSoundIndex = MaxLength > 0 ? MaxLength - 1 : 0;
    std::FILE* f = utilOpenFile(rayfilename, "rt");
    if (!f) return 0;
    TRay ray(NumBands);
    std::string line;
    unsigned records = 0;
    while (ReadTextLine(f, line)) {
        if (!ray.ParseLine(line)) continue;
        if (ray.index < DirectSoundIndex) DirectSoundIndex = ray.index;
        ++NumReflections;
        ++records;
    }
    std::fclose(f);
    return records;
}

void TResult::SaveIR_HTML(const char* filename)
{

    // A value range symmetric about 0, so that the flipped plot stays inside the view box.
    float peak = 0.0f;
    if (NumChannels > 0)
        for (uint32_t n = 0; n < MaxLength; ++n) peak = std::max(peak, std::fabs(globalIR[0][n]));
    if (!(peak > 0.0f) || !std::isfinite(peak)) peak = 1.0f;
    const double ymin = -static_cast<double>(peak), ymax = peak;
    const double left = -0.1 * MaxLength, right = 1.1 * MaxLength;
    const double top = ymin - 0.1 * (ymax - ymin), bottom = ymax + 0.1 * (ymax - ymin);
    auto num = [](std::string& out, double v) { AppendFixed(out, v, 6); };

    std::string text = "<html><body><svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"640px\" "
                       "height=\"400px\" viewBox=\"";
    num(text, left);
    text += ' ';
    num(text, top);
    text += ' ';
    num(text, right - left);
    text += ' ';
    num(text, bottom - top);
    text += "\" preserveAspectRatio=\"none\">\n<g transform=\"scale(1.0 -1.0)\">\n";
    text += "<line x1=\"";
    num(text, left);
    text += "\" y1=\"0\" x2=\"";
    num(text, right);
    text += "\" y2=\"0\" stroke=\"grey\" stroke-width=\"";
    num(text, (bottom - top) / 400.0);
    text += "\"/>\n<line x1=\"0\" y1=\"";
    num(text, top);
    text += "\" x2=\"0\" y2=\"";
    num(text, bottom);
    text += "\" stroke=\"grey\" stroke-width=\"";
    num(text, (right - left) / 640.0);
    text += "\"/>\n<polyline fill=\"none\" stroke=\"black\" stroke-width=\"";
    num(text, (right - left) / 640.0);
    text += "\" points=\"";
    if (NumChannels > 0)
        for (uint32_t n = 0; n < MaxLength; ++n) {
            num(text, static_cast<double>(n));
            text += ',';
            num(text, static_cast<double>(globalIR[0][n]));
            text += ' ';
        }
    text += "\"/>\n</g></svg></body></html>\n";
    WriteWhole(filename, text);
}
