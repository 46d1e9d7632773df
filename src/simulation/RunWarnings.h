#pragma once
// What a run that produced its files says about them: the sources whose rays were lost without
// reaching a receiver, and the decays that end before the range T20 or T30 fits. Each is
// one warning (empty when there is nothing to say); the figures and files stay as computed.

#include <string>

class TRoom;

// Sources of the last run whose rays were lost (nine in ten at least) and whose pairs all stayed
// silent, named with their layer, position and lost rays. A project without planes, where no ray has anything to meet, is not
// warned of.
std::string LostSourcesWarning(const TRoom& room);

// Bands of the pairs (after their parameters are worked out) whose decay ends within 25 dB (the
// end of T20's fit range) or 35 dB (T30's) under its start: how many bands of how many pairs, the
// worst, and the MAX_TIME that would reach 35 dB in every band.
std::string DecayRangeWarning(const TRoom& room);

// Both, one after the other.
std::string RunWarnings(const TRoom& room);
