#pragma once
// What a run keeps beside a pair's ray file so that a rebuild from it can tell its records apart
// and check that it holds what the run wrote: the cluster order the pair was clustered at, the
// file's length, records and digest, and those of its late part (the records written while
// tracing, before the clustered ones).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/TextDigest.h"
#include "simulation/RaySettings.h"

class TRoom;
class TRoomModel;

struct RayFileCheck {
    std::string rayFile;      // the ray file's name, as the pair names it
    int clusterSetting = -1;  // CLUSTER_ORDER of the project the run read (-1: chosen by the run)
    std::uint32_t clusterOrder = 0;
    std::uint32_t bands = 0;
    std::uint64_t lateBytes = 0, lateRecords = 0, lateHash = 0;
    std::uint64_t bytes = 0, records = 0, hash = 0;
    // What the run traced with, which the records depend on, by name (RaySettingsOf); none in a
    // check of the earliest build, the first nine in one of the next.
    std::vector<std::pair<std::string, std::string>> settings;
};

// The file's text, ending with a line that holds the digest of the lines before it.
std::string FormatRayFileCheck(const RayFileCheck& check);

// False, with why (a short phrase), unless the text is one FormatRayFileCheck wrote, whole and
// of this version, with figures that agree with each other.
bool ParseRayFileCheck(std::string_view text, RayFileCheck& check, std::string& why);

// The check the run kept beside a pair's ray file (path), for the ray file named rayFile of a
// project of `bands` bands. Refused, ending with status 1, unless it is whole, of this version
// and written for that file.
RayFileCheck ReadRayFileCheck(const std::string& path, const std::string& rayFile, unsigned bands);

// The digests of a ray file's first lateBytes bytes and of the whole, fed piece by piece (by the
// pass that reads its records).
class RayFileDigests {
public:
    explicit RayFileDigests(std::uint64_t lateBytes) : lateBytes_(lateBytes) {}
    void Add(std::string_view piece);
    TextDigest late, whole;

private:
    std::uint64_t lateBytes_;
};

// True when the file is the one the check names with CR LF for its line ends: it would match the
// check with every CR before an LF taken out.
bool LineEndsChangedToCrlf(const std::string& path, const RayFileCheck& check);

// The digests of a ray file's first lateBytes bytes and of the whole file; false when the file
// cannot be read.
bool DigestRayFile(const std::string& path, std::uint64_t lateBytes, TextDigest& late, TextDigest& whole);

// "" when the file matches the check, otherwise what differs.
std::string RayFileDifference(const RayFileCheck& check, const TextDigest& late, const TextDigest& whole);
