/*
 * Recovers, from a finished run's stored files, the sample that the run counted a pair's response
 * from. ReadStoredDirectSound takes the first direct-sound line of a parameter file, together with
 * any expected-rays lines after it. PlaceStoredFirstSound then works back from that line's printed
 * distance to a sample through DirectSoundSampleFromDistance. When the run had no direct sound, it
 * takes the earliest arrival of the two ray files instead, through EarliestArrivalInRayFile. Files
 * are opened in binary mode, and StoredFile closes them on every return path.
 */
#include "simulation/StoredDirectSound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string_view>

#include "simulation/TRay.h"
#include "simulation/TResult.h"
#include "simulation/TextFields.h"

namespace {

// unique_ptr calls its deleter only for a non-null pointer, so fclose never sees a failed open.
struct StoredFileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using StoredFile = std::unique_ptr<std::FILE, StoredFileCloser>;

// The distance is computed in float, then widened and printed with two decimals, and callers
// compare the resulting text. For example, sample 441 at 44100 Hz and 343 m/s gives 0.01 s × 343 =
// 3.43, printed as "3.43".
std::string PrintedDistance(uint32_t sample, float FSample, float VSound)
{
    // As the parameter file writes it.
    const float metres = static_cast<float>(sample) / FSample * VSound;
    std::string text;
    AppendFixed(text, static_cast<double>(metres), 2);
    return text;
}

}  // namespace

bool ReadStoredDirectSound(const std::string& path, StoredDirectSound& stored)
{
    StoredFile f(std::fopen(path.c_str(), "rb"));
    if (!f) return false;
    constexpr std::string_view head = "Direct Sound: Distance = ", metres = " m, Rays = ";
    std::string line;
    bool found = false;
    StoredDirectSound read;
    while (ReadTextLine(f.get(), line)) {
        // Only the first direct-sound line is used. Expected-rays lines are gathered only once
        // that line has been found.
        if (!found && line.rfind(head, 0) == 0) {
            const std::string_view v(line);
            const std::size_t d0 = head.size();
            const std::size_t d1 = v.find(metres, d0);
            // A malformed first direct-sound line fails the whole read instead of searching
            // further, and stored is left untouched.
            if (d1 == std::string_view::npos) return false;
            const std::size_t r0 = d1 + metres.size();
            const std::size_t r1 = v.find(',', r0);
            if (r1 == std::string_view::npos) return false;
            int32_t n = 0;
            if (!ParseDouble(v.substr(d0, d1 - d0), read.distance) || !ParseInt(v.substr(r0, r1 - r0), n)) return false;
            if (!(std::isfinite(read.distance) && read.distance >= 0.0) || n < 0) return false;
            read.distanceText = std::string(v.substr(d0, d1 - d0));
            read.rays = n;
            // The marker is looked for only after the ray count's comma.
            read.direct = v.find("(no direct sound)", r1) == std::string_view::npos;
            read.lines = line + "\n";
            found = true;
        } else if (found && line.rfind("Expected NumRays: ", 0) == 0) {
            read.lines += line + "\n";
        }
    }
    // stored is written only on success, so a failed read leaves the caller's earlier value
    // intact.
    if (found) stored = std::move(read);
    return found;
}

bool DirectSoundSampleFromDistance(const std::string& distanceText, float FSample, float VSound, float geometricMetres,
                                   uint32_t& sample)
{
    double metres = 0.0;
    if (!ParseDouble(distanceText, metres) || !(metres >= 0.0) || !(FSample > 0.0f) || !(VSound > 0.0f)) return false;
    const double guess = std::round(metres / VSound * FSample);
    // This also rejects NaN and infinity, and keeps the later cast of each candidate within
    // uint32_t.
    if (!(guess < 4294967000.0)) return false;
    // Without a finite geometric distance, the rounded guess itself decides between matching
    // samples.
    const double geometric =
        std::isfinite(geometricMetres) ? static_cast<double>(geometricMetres) / VSound * FSample : guess;
    // A centimetre is little more than a sample at the usual rates: the samples that print so
    // lie within two of the guess.
    bool any = false;
    for (double c = std::max(0.0, guess - 3.0); c <= guess + 3.0; c += 1.0) {
        const auto n = static_cast<uint32_t>(c);
        if (PrintedDistance(n, FSample, VSound) != distanceText) continue;
        // The match nearest the geometric sample wins, and a tie keeps the lower sample. For
        // example, with geometric 100.4, samples 100 and 101 differ by 0.4 and 0.6, so 100 is
        // kept.
        if (!any || std::fabs(c - geometric) < std::fabs(static_cast<double>(sample) - geometric)) sample = n;
        any = true;
    }
    return any;
}

bool EarliestArrivalInRayFile(const std::string& path, unsigned numBands, uint32_t maxLength, uint32_t& sample)
{
    StoredFile f(std::fopen(path.c_str(), "rb"));
    if (!f) return false;
    TRay ray(numBands);
    std::string line;
    bool any = false;
    while (ReadTextLine(f.get(), line)) {
        // Lines that do not parse (blank, truncated, or with another band count) and arrivals at
        // or past maxLength are skipped rather than ending the scan.
        if (!ray.ParseLine(line) || ray.index >= maxLength) continue;
        if (!any || ray.index < sample) sample = ray.index;
        any = true;
    }
    return any;
}

bool PlaceStoredFirstSound(TResult& pair, const StoredDirectSound* stored, const std::string& rayFile,
                           const std::string& earlyRayFile)
{
    // At 44100 Hz and 343 m/s, perMetre is about 128.57, so 3.43 m rounds to sample 441. Any
    // result outside [0, MaxLength) becomes 0.
    const double perMetre = static_cast<double>(pair.FSample) / pair.VSound;
    auto samples = [&](double metres) {
        const double n = std::round(metres * perMetre);
        return n >= 0.0 && n < static_cast<double>(pair.MaxLength) ? static_cast<uint32_t>(n) : 0u;
    };
    uint32_t sample = samples(pair.SrcRecDistance);
    bool known = false;
    if (stored && stored->direct) {
        known =
            DirectSoundSampleFromDistance(stored->distanceText, pair.FSample, pair.VSound, pair.SrcRecDistance, sample);
        if (!known) sample = samples(stored->distance);
        // This counts as known even on the fallback, because the stored distance still came from
        // the file.
        known = true;
    } else if (stored) {
        uint32_t early = 0, late = 0;
        const bool e = EarliestArrivalInRayFile(earlyRayFile, pair.NumBands, pair.MaxLength, early);
        const bool l = EarliestArrivalInRayFile(rayFile, pair.NumBands, pair.MaxLength, late);
        if (e || l) {
            // With both files readable, the earlier of their two arrivals is used.
            sample = e && l ? std::min(early, late) : (e ? early : late);
            known = true;
        }
    }
    // A sample matched from the printed text can reach MaxLength or beyond; such a sample becomes
    // 0.
    pair.DirectSoundIndex = sample < pair.MaxLength ? sample : 0u;
    return known;
}
