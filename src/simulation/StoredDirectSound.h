#pragma once
// Where a run placed a pair's direct sound, learnt again from what the run stored: the
// parameter file's direct-sound line ("Direct Sound: Distance = %1.2f m, Rays = ..."), which
// gives the direct sound's sample to a centimetre, and the source-receiver distance, which
// decides between two samples that print the same distance. A response read back counts its
// figures from this sample, as its run did.

#include <cstdint>
#include <string>

class TResult;

struct StoredDirectSound {
    std::string lines;         // the direct-sound and expected-rays lines as stored
    std::string distanceText;  // the distance as printed, metres
    double distance = 0.0;     // metres
    int rays = 0;              // direct rays gathered
    bool direct = false;       // false: the run had none ("(no direct sound)")
};

// Reads the direct-sound lines of a parameter file; false when it is missing or holds no such
// line that can be read.
bool ReadStoredDirectSound(const std::string& path, StoredDirectSound& stored);

// The sample whose distance (sample / FSample * VSound in single precision) prints as
// distanceText with two decimals; of two such samples, the one nearer geometricMetres (the
// run places the direct sound at the distance along its nearest direct ray, never past the
// source-receiver distance). False when no sample prints so (a file of another sample rate or
// temperature, or altered).
bool DirectSoundSampleFromDistance(const std::string& distanceText, float FSample, float VSound, float geometricMetres,
                                   uint32_t& sample);

// The earliest arrival sample of the arrival records in a ray file; false when the file is
// missing or holds no record within maxLength samples.
bool EarliestArrivalInRayFile(const std::string& path, unsigned numBands, uint32_t maxLength, uint32_t& sample);

// Sets the pair's DirectSoundIndex to the sample its run counted the figures from, the
// response having been read back: the direct sound's sample from the stored line (the stored
// distance's nearest sample where no sample prints as it); for a pair without direct sound the
// earliest arrival of its stored ray files. Without a stored line (stored null), or without
// ray files, the source-receiver distance's sample. Returns whether the stored files gave it.
bool PlaceStoredFirstSound(TResult& pair, const StoredDirectSound* stored, const std::string& rayFile,
                           const std::string& earlyRayFile);
