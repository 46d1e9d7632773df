/*
 * Checks that PairFileName prints zero-based source and receiver numbers counted from 1, padded to
 * at least three digits, with a prefix and suffix per kind, and that MixFileName does the same for
 * the receiver alone. The table follows the order of kPairFileKinds.
 */
#include "simulation/PairFileNames.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

// Every kind's name at the pair numbers where the three digits run out: numbered from 1, at
// least three digits, more where the number needs them; each kind its own name.
TEST(PairFileNames, NameEveryKindOfEveryPair)
{
    const struct {
        PairFileKind kind;
        const char* first;   // S001-R001
        const char* wide;    // S100-R1000, from 99 and 999
        // Source 4294967294 plus one prints as 4294967295, the largest 32-bit unsigned value.
        const char* widest;  // from 4294967294 and 0
    } table[] = {
        {PairFileKind::Response, "S001-R001.txt", "S100-R1000.txt", "S4294967295-R001.txt"},
        {PairFileKind::Params, "PARAMS-S001-R001.txt", "PARAMS-S100-R1000.txt", "PARAMS-S4294967295-R001.txt"},
        {PairFileKind::Rays, "RAYS-S001-R001.txt", "RAYS-S100-R1000.txt", "RAYS-S4294967295-R001.txt"},
        {PairFileKind::EarlyRays, "RAYS-S001-R001-EARLY.txt", "RAYS-S100-R1000-EARLY.txt",
         "RAYS-S4294967295-R001-EARLY.txt"},
        {PairFileKind::Hits, "HITS-S001-R001.txt", "HITS-S100-R1000.txt", "HITS-S4294967295-R001.txt"},
        {PairFileKind::EarlyHits, "HITS-S001-R001-EARLY.txt", "HITS-S100-R1000-EARLY.txt",
         "HITS-S4294967295-R001-EARLY.txt"},
        {PairFileKind::Sound, "S001-R001.wav", "S100-R1000.wav", "S4294967295-R001.wav"},
        {PairFileKind::ResponseSound, "S001-R001-IR.wav", "S100-R1000-IR.wav", "S4294967295-R001-IR.wav"},
        {PairFileKind::RayCheck, "RAYS-S001-R001-CHECK.txt", "RAYS-S100-R1000-CHECK.txt",
         "RAYS-S4294967295-R001-CHECK.txt"},
    };
    // A kind added to kPairFileKinds without a row here fails this count.
    ASSERT_EQ(std::size(table), std::size(kPairFileKinds));
    std::set<std::string> names;
    for (std::size_t k = 0; k < std::size(table); ++k) {
        EXPECT_EQ(kPairFileKinds[k], table[k].kind);
        EXPECT_EQ(PairFileName(table[k].kind, 0, 0), table[k].first);
        EXPECT_EQ(PairFileName(table[k].kind, 99, 999), table[k].wide);
        EXPECT_EQ(PairFileName(table[k].kind, 4294967294u, 0), table[k].widest);
        // The set ends with one entry per row only if no two kinds give the same name.
        names.insert(PairFileName(table[k].kind, 0, 0));
    }
    EXPECT_EQ(names.size(), std::size(table));
    // The mix takes only a receiver number, so 999 prints as R1000.
    EXPECT_EQ(MixFileName(0), "SALL-R001.wav");
    EXPECT_EQ(MixFileName(999), "SALL-R1000.wav");
}
