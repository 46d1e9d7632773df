#pragma once
// The names of a source-receiver pair's files in the project folder, formed in this one place:
// the result set takes its list from here, the writers the names they write and the checks the
// names they look for.

#include <string>

enum class PairFileKind {
    Response,       // "S001-R002.txt"
    Params,         // "PARAMS-S001-R002.txt"
    Rays,           // "RAYS-S001-R002.txt"
    EarlyRays,      // "RAYS-S001-R002-EARLY.txt"
    Hits,           // "HITS-S001-R002.txt"
    EarlyHits,      // "HITS-S001-R002-EARLY.txt"
    Sound,          // "S001-R002.wav", the auralization
    ResponseSound,  // "S001-R002-IR.wav"
    RayCheck,       // "RAYS-S001-R002-CHECK.txt", what the run kept of its ray file
};

inline constexpr PairFileKind kPairFileKinds[] = {
    PairFileKind::Response,  PairFileKind::Params,        PairFileKind::Rays,
    PairFileKind::EarlyRays, PairFileKind::Hits,          PairFileKind::EarlyHits,
    PairFileKind::Sound,     PairFileKind::ResponseSound, PairFileKind::RayCheck,
};

// The file of source S and receiver R, both counted from 0 (named from 1).
std::string PairFileName(PairFileKind kind, unsigned S, unsigned R);

// A receiver's mix of all sources' auralizations, "SALL-R002.wav" (R from 0).
std::string MixFileName(unsigned R);
