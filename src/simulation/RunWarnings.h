#pragma once
// What a run that produced its files says about them: the sources no receiver hears and the pairs
// whose source and receiver stand at one point, and the decays cut too soon for T20 or T30. Each
// is one warning (empty when there is nothing to say); the figures and files stay as computed.

#include <string>

class TRoom;

// Sources whose every pair holds no sound, whatever became of their rays, named with their layer,
// position and pairs (and, where the run traced them, whether their rays were lost or stayed
// among the planes: a free field, where every ray leaves, says nothing of that); and pairs whose
// source and receiver stand at one point (no direct sound). One warning, "" when there is none.
std::string UnheardWarning(const TRoom& room);

// Bands of the pairs (after their parameters are worked out) whose decay ends less than 10 dB past
// the bottom of T20's fit range (35 dB under its start) or T30's (45 dB): how many bands of how many
// pairs, the worst, and a MAX_TIME that reaches 45 dB in every band.
std::string DecayRangeWarning(const TRoom& room);

// Both, one after the other.
std::string RunWarnings(const TRoom& room);
