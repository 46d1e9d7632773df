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

using RaySettings = std::vector<std::pair<std::string, std::string>>;

// The settings of the project that the records of the pair of source S and receiver R depend on
// and that a rebuild cannot change, each as a name and its value's text: whether late arrivals
// are stored, the sample rate, the speed of sound, the response length, the decay a ray is
// dropped at, the source's rays, the artificial tail, the reflection limit, the diffuse
// processing; the source's position, aiming, power, band gains and pattern (the direct sound
// carries them); the receiver's position and radius, every receiver's position (the source aims
// a ray at each), the planes and the materials (digests). roomWide is RoomRaySettingsOf, the
// same for every pair: room's receivers, geometry's planes and materials (a rebuild loads no
// planes with the room). A run keeps them in each pair's check; a rebuild compares them with
// the project's. The receiver's pattern and rotation, the air's absorption and the hit files
// are applied by the rebuild and kept in none.
RaySettings RoomRaySettingsOf(const TRoomModel& room, const TRoomModel& geometry);
RaySettings RaySettingsOf(const TRoom& room, unsigned S, unsigned R, const RaySettings& roomWide);

// The first setting of the pair of source S and receiver R whose value differs between a check
// and the project's (as RaySettingsOf gives them): how a user knows it, what the project says
// and what the run said, as shown to the user; all "" when none differs or the check keeps none.
// A setting the check does not keep (an earlier build's) is not compared.
struct RaySettingChange {
    std::string name, now, run;
    std::string setting;  // as the check names it
};
RaySettingChange ChangedRaySetting(const RayFileCheck& check, const RaySettings& now, unsigned S = 0, unsigned R = 0);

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

// Text of a file as a message may show it: every control character written as an escape
// ("\\r", "\\x1b"), so that nothing from a file acts on the terminal.
std::string ShownText(std::string_view text);
