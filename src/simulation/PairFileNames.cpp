#include "simulation/PairFileNames.h"

#include "geometry/util.h"

std::string PairFileName(PairFileKind kind, unsigned S, unsigned R)
{
    const char* format = "S%.3u-R%.3u.txt";
    switch (kind) {
    case PairFileKind::Response: break;
    case PairFileKind::Params: format = "PARAMS-S%.3u-R%.3u.txt"; break;
    case PairFileKind::Rays: format = "RAYS-S%.3u-R%.3u.txt"; break;
    case PairFileKind::EarlyRays: format = "RAYS-S%.3u-R%.3u-EARLY.txt"; break;
    case PairFileKind::Hits: format = "HITS-S%.3u-R%.3u.txt"; break;
    case PairFileKind::EarlyHits: format = "HITS-S%.3u-R%.3u-EARLY.txt"; break;
    case PairFileKind::Sound: format = "S%.3u-R%.3u.wav"; break;
    case PairFileKind::ResponseSound: format = "S%.3u-R%.3u-IR.wav"; break;
    }
    return utilFormat(format, S + 1, R + 1);
}

std::string MixFileName(unsigned R)
{
    return utilFormat("SALL-R%.3u.wav", R + 1);
}
