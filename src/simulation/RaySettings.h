#pragma once
// What a run traced with, which the arrivals it stores depend on: the settings a ray file check
// keeps (RaySettingsOf) and their comparison with the project's, which the stored-file modes
// make before they read anything back.

#include <string>
#include <utility>
#include <vector>

class TRoom;
class TRoomModel;
struct RayFileCheck;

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

// The room-wide settings (RoomRaySettingsOf) of the project room was loaded from, with its planes
// and materials read again through the project loader's Planes chain: the stored-file modes load
// the room without them. Refused, ending with status 1, when they cannot be read.
RaySettings RoomWideOfProject(const TRoom& room);
