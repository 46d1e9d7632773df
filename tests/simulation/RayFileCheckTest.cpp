#include "simulation/RayFileCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "simulation/PairFile.h"
#include "support/FileText.h"
#include "support/TempDir.h"

namespace {

RayFileCheck SomeCheck()
{
    RayFileCheck c;
    c.rayFile = "RAYS-S002-R013.txt";
    c.clusterSetting = -1;
    c.clusterOrder = 2;
    c.bands = 9;
    c.lateBytes = 1000;
    c.lateRecords = 10;
    c.lateHash = 0x0123456789abcdefull;
    c.bytes = 5000;
    c.records = 50;
    c.hash = 0xfedcba9876543210ull;
    return c;
}

std::string Text(std::size_t n)
{
    std::string t;
    for (std::size_t k = 0; t.size() < n; ++k) t += std::to_string(k * 2654435761u) + (k % 7 == 0 ? "\n" : " ");
    t.resize(n);
    return t;
}

}  // namespace

// The digest depends on the bytes only, not on how they are handed over; any change of a byte,
// of the order of two lines, or of the length changes it.
TEST(TextDigest, DependsOnTheBytesNotOnTheirPieces)
{
    const std::string text = Text(1000);
    TextDigest whole;
    whole.Add(text);
    EXPECT_EQ(whole.Bytes(), 1000u);
    EXPECT_EQ(whole.Lines(), static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n')));
    for (std::size_t piece : {1u, 3u, 31u, 32u, 33u, 64u, 999u}) {
        TextDigest cut;
        for (std::size_t at = 0; at < text.size(); at += piece) cut.Add(std::string_view(text).substr(at, piece));
        EXPECT_TRUE(cut == whole) << piece;
    }
    std::vector<std::string> changed;
    for (std::size_t at : {0u, 31u, 32u, 500u, 998u, 999u}) {
        std::string t = text;
        t[at] = static_cast<char>(t[at] ^ 1);
        changed.push_back(t);
    }
    changed.push_back(text.substr(0, 999));
    changed.push_back(text + "\n");
    const std::size_t a = text.find('\n') + 1, b = text.find('\n', a) + 1;
    changed.push_back(text.substr(a, b - a) + text.substr(0, a) + text.substr(b));  // two lines swapped
    for (const std::string& t : changed) {
        TextDigest d;
        d.Add(t);
        EXPECT_NE(d.Hash(), whole.Hash());
    }
}

// What a pair file digests is what it holds on disk, through its blocks, a flush and a restore
// of what was appended after a mark; a file no check covers digests nothing.
TEST(TextDigest, OfAPairFileIsThatOfItsBytes)
{
    TempDir dir("raycheck-pairfile");
    const std::string path = (dir.path() / "RAYS-S001-R001.txt").string();
    TPairFile plain;
    ASSERT_TRUE(plain.Create((dir.path() / "RAYS-S001-R001-EARLY.txt").string()));
    plain.Append(std::string_view(Text(2 * 1024 * 1024 + 5)));
    plain.Flush();
    EXPECT_TRUE(plain.Digested() == TextDigest());
    ASSERT_TRUE(plain.Close());
    TPairFile file;
    file.KeepDigest(true);
    ASSERT_TRUE(file.Create(path));
    const std::string text = Text(3 * 1024 * 1024 + 17);
    file.Append(std::string_view(text).substr(0, 2 * 1024 * 1024 + 5));
    const TPairFile::Mark mark = file.Remember();
    file.Append("dropped by the restore\n");
    file.Flush();
    file.Restore(mark);
    file.Append(std::string_view(text).substr(2 * 1024 * 1024 + 5));
    ASSERT_TRUE(file.Close());
    ASSERT_EQ(ReadFile(path), text);
    TextDigest late, whole;
    ASSERT_TRUE(DigestRayFile(path, 1000, late, whole));
    EXPECT_TRUE(file.Digested() == whole);
    TextDigest first;
    first.Add(std::string_view(text).substr(0, 1000));
    EXPECT_TRUE(late == first);
}

// A check reads back as written; one changed, cut or of figures no run writes is refused with
// what is wrong, never read as another check.
TEST(RayFileCheck, ReadsBackAsWrittenAndRefusesWhatItDidNotWrite)
{
    const RayFileCheck c = SomeCheck();
    const std::string text = FormatRayFileCheck(c);
    RayFileCheck back;
    std::string why;
    ASSERT_TRUE(ParseRayFileCheck(text, back, why)) << why;
    EXPECT_EQ(back.rayFile, c.rayFile);
    EXPECT_EQ(back.clusterSetting, c.clusterSetting);
    EXPECT_EQ(back.clusterOrder, c.clusterOrder);
    EXPECT_EQ(back.bands, c.bands);
    EXPECT_EQ(back.lateBytes, c.lateBytes);
    EXPECT_EQ(back.lateRecords, c.lateRecords);
    EXPECT_EQ(back.lateHash, c.lateHash);
    EXPECT_EQ(back.bytes, c.bytes);
    EXPECT_EQ(back.records, c.records);
    EXPECT_EQ(back.hash, c.hash);

    auto with = [](auto change) {
        RayFileCheck k = SomeCheck();
        change(k);
        return FormatRayFileCheck(k);
    };
    auto edited = [&text](const std::string& from, const std::string& to) {
        std::string t = text;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    const struct {
        const char* name;
        std::string text;
        const char* why;
    } cases[] = {
        {"empty", "", "not a ray file check"},
        {"another head", "SORVI-COMMIT 1\n", "not a ray file check"},
        {"another version", edited("SORVI-RAY-CHECK 1", "SORVI-RAY-CHECK 4"), "of another version"},
        {"cut short", text.substr(0, text.size() - 1), "cut short"},
        {"a line dropped", edited("BANDS 9\n", ""), "does not hold seven lines"},
        {"a line more", text + "CHECK 0\n", "does not hold seven lines"},
        {"a figure changed", edited("WHOLE 5000", "WHOLE 5001"), "its own digest does not match"},
        {"the order set and another chosen", with([](RayFileCheck& k) {
             k.clusterSetting = 1;
             k.clusterOrder = 2;
         }),
         "figures disagree"},
        {"a late part longer than the file", with([](RayFileCheck& k) { k.lateBytes = 6000; }), "figures disagree"},
        {"more records than bytes", with([](RayFileCheck& k) { k.records = 6000; }), "figures disagree"},
        {"a name with a folder", with([](RayFileCheck& k) { k.rayFile = "../RAYS-S001-R001.txt"; }), "line 2"},
        {"an order below -1", with([](RayFileCheck& k) { k.clusterSetting = -2; }), "line 3"},
        {"no bands", with([](RayFileCheck& k) { k.bands = 0; }), "line 4"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        RayFileCheck read;
        std::string said;
        EXPECT_FALSE(ParseRayFileCheck(k.text, read, said));
        EXPECT_NE(said.find(k.why), std::string::npos) << said;
    }
}

// What differs between a file and its check is said as a reader can act on it: the records'
// count, then the late part, then the clustered one.
TEST(RayFileCheck, SaysWhatDiffers)
{
    const std::string late = "1 late\n2 late\n", clustered = "3 clustered\n";
    TextDigest l, w;
    l.Add(late);
    w.Add(late + clustered);
    RayFileCheck c;
    c.lateBytes = l.Bytes();
    c.lateRecords = l.Lines();
    c.lateHash = l.Hash();
    c.bytes = w.Bytes();
    c.records = w.Lines();
    c.hash = w.Hash();
    EXPECT_EQ(RayFileDifference(c, l, w), "");
    const struct {
        std::string text;
        const char* says;
    } cases[] = {
        {late + clustered + late + clustered, "it holds 6 records where the run wrote 3"},
        {late + "3 clustereD\n", "its records from record 3 on"},
        {"2 late\n1 late\n" + clustered, "its first 2 records (the late arrivals"},
        {late + "3 clustered \n", "it holds 27 bytes where the run wrote 26"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        TextDigest kl, kw;
        kl.Add(k.text.substr(0, c.lateBytes));
        kw.Add(k.text);
        EXPECT_EQ(RayFileDifference(c, kl, kw).rfind(k.says, 0), 0u) << RayFileDifference(c, kl, kw);
    }
}

// A check of this version keeps the run's settings and reads back with them; one of an earlier
// build (none kept) still reads; a changed setting is told by name with both values, shown as
// the project gives them.
TEST(RayFileCheck, KeepsTheRunsSettingsAndTellsTheFirstThatChanged)
{
    RayFileCheck c = SomeCheck();
    c.settings = {{"SAVE_LATE_RAYS", "1"},       {"SAMPLE_RATE", "44100"},  {"SPEED_OF_SOUND", "343.399994"},
                  {"RESPONSE_SAMPLES", "13230"}, {"STOP_DECAY", "-60"},     {"RAYS", "362"},
                  {"ARTIFICIAL_TAIL", "0"},      {"MAX_RAYTRAC_REF", "-1"}, {"DIFFUSE_PROCESSING", "0"}};
    const std::string text = FormatRayFileCheck(c);
    EXPECT_EQ(text.rfind("SORVI-RAY-CHECK 2\n", 0), 0u) << text;
    RayFileCheck back;
    std::string why;
    ASSERT_TRUE(ParseRayFileCheck(text, back, why)) << why;
    EXPECT_EQ(back.settings, c.settings);
    EXPECT_EQ(FormatRayFileCheck(back), text);
    ASSERT_TRUE(ParseRayFileCheck(FormatRayFileCheck(SomeCheck()), back, why)) << why;
    EXPECT_TRUE(back.settings.empty());

    // A setting line missing, renamed or of another value's form is damage, never another check.
    auto refused = [](std::string t, const std::string& from, const std::string& to) {
        t.replace(t.find(from), from.size(), to);
        RayFileCheck k;
        std::string said;
        EXPECT_FALSE(ParseRayFileCheck(t, k, said)) << from;
        return said;
    };
    EXPECT_NE(refused(text, "STOP_DECAY -60\n", "").find("does not hold sixteen lines"), std::string::npos);
    EXPECT_NE(refused(text, "STOP_DECAY -60", "STOP_DEKAY -60").find("damaged"), std::string::npos);
    EXPECT_NE(refused(text, "STOP_DECAY -60", "STOP_DECAY x60").find("damaged"), std::string::npos);
    EXPECT_EQ(refused(text, "\n", "\r\n"), "its line ends were changed to CRLF");

    auto now = c.settings;
    EXPECT_TRUE(ChangedRaySetting(c, now).name.empty());
    EXPECT_TRUE(ChangedRaySetting(SomeCheck(), now).name.empty()) << "a check without settings";
    now[2].second = "349.399994";
    now[4].second = "-40";
    const RaySettingChange speed = ChangedRaySetting(c, now);
    EXPECT_EQ(speed.now, "349.4 m/s");
    EXPECT_EQ(speed.run, "343.4 m/s");
    now[2].second = c.settings[2].second;
    const RaySettingChange decay = ChangedRaySetting(c, now);
    EXPECT_EQ(decay.name, "STOP_DECAY");
    EXPECT_EQ(decay.now, "-40");
    EXPECT_EQ(decay.run, "-60");
}

// A check of this version also keeps what the arrivals carry of the source, the receiver and the
// room, reads back with it, and tells a change of each in words a user knows with both values;
// a source aimed elsewhere counts only when its pattern is not omnidirectional, and a check of
// version 2 (without these) is compared by what it keeps.
TEST(RayFileCheck, KeepsTheSourceReceiverAndRoomAndTellsAChangeInWords)
{
    RayFileCheck c = SomeCheck();
    c.settings = {{"SAVE_LATE_RAYS", "1"},
                  {"SAMPLE_RATE", "44100"},
                  {"SPEED_OF_SOUND", "343.399994"},
                  {"RESPONSE_SAMPLES", "13230"},
                  {"STOP_DECAY", "-60"},
                  {"RAYS", "362"},
                  {"ARTIFICIAL_TAIL", "0"},
                  {"MAX_RAYTRAC_REF", "-1"},
                  {"DIFFUSE_PROCESSING", "0"},
                  {"SOURCE_POSITION", "1 1.5 1.2"},
                  {"SOURCE_AIM", "0 0"},
                  {"SOURCE_POWER", "0.031565275"},
                  {"SOURCE_GAINS", "1 1 1 1 1 1 1 1 1"},
                  {"SOURCE_PATTERN", "CARDIOID"},
                  {"RECEIVER_POSITION", "3 1.5 1.2"},
                  {"RECEIVER_RADIUS", "0.5"},
                  {"RECEIVERS", "2 cb6527b115725c33"},
                  {"PLANES", "6 1a3aaeb217791a13"},
                  {"MATERIALS", "2 e82c10b6a4b18605"}};
    const std::string text = FormatRayFileCheck(c);
    EXPECT_EQ(text.rfind("SORVI-RAY-CHECK 3\n", 0), 0u) << text;
    RayFileCheck back;
    std::string why;
    ASSERT_TRUE(ParseRayFileCheck(text, back, why)) << why;
    EXPECT_EQ(back.settings, c.settings);
    EXPECT_EQ(FormatRayFileCheck(back), text);
    // The text edited and signed again, so that its fields are judged, not its own digest.
    auto refused = [&text](const std::string& from, const std::string& to) {
        std::string t = text;
        t.replace(t.find(from), from.size(), to);
        t.erase(t.rfind("CHECK "));
        TextDigest self;
        self.Add(t);
        char sign[17];
        std::snprintf(sign, sizeof sign, "%016llx", static_cast<unsigned long long>(self.Hash()));
        t += "CHECK " + std::string(sign) + "\n";
        RayFileCheck k;
        std::string said;
        EXPECT_FALSE(ParseRayFileCheck(t, k, said)) << to;
        return said;
    };
    EXPECT_NE(refused("SOURCE_AIM 0 0\n", "").find("does not hold twenty-six lines"), std::string::npos);
    EXPECT_NE(refused("SOURCE_PATTERN CARDIOID", "SOURCE_PATTERN CARDI\x1bOID").find("damaged (line 18)"),
              std::string::npos);
    EXPECT_NE(refused("SOURCE_AIM 0 0", "SOURCE_AIM 0  0").find("damaged (line 15)"), std::string::npos);
    EXPECT_NE(refused("RECEIVER_RADIUS 0.5", "RECEIVER_RADIUS").find("damaged (line 20)"), std::string::npos);

    const struct {
        const char* setting;
        std::string now;
        std::string name, shownNow, shownRun;  // name "" for no change told
    } cases[] = {
        {"SOURCE_POSITION", "1.2 1.5 1.2", "source 3's position", "(1.2, 1.5, 1.2) m", "(1, 1.5, 1.2) m"},
        {"SOURCE_AIM", "90 -10", "source 3's aiming (azimuth, elevation)", "(90, -10) degrees", "(0, 0) degrees"},
        {"SOURCE_POWER", "0.0125665", "source 3's power (SPL)", "90.00 dB", "94.00 dB"},
        {"SOURCE_GAINS", "1.99526231 1 1 1 1 1 1 1 0.5", "source 3's band gains (its layer's, dB from 62.5 Hz)",
         "3 0 0 0 0 0 0 0 -3.01", "0 0 0 0 0 0 0 0 0"},
        {"SOURCE_PATTERN", "OMNI", "source 3's directivity (its source layer's pattern)", "OMNI", "CARDIOID"},
        {"RECEIVER_POSITION", "3 1.6 1.2", "receiver 5's position", "(3, 1.6, 1.2) m", "(3, 1.5, 1.2) m"},
        {"RECEIVER_RADIUS", "0.4", "receiver 5's radius", "0.4 m", "0.5 m"},
        {"RECEIVER_RADIUS", "0.5000001", "receiver 5's radius", "0.5000001", "0.5"},  // rounded alike
        {"RECEIVERS", "2 0123456789abcdef", "the receivers' positions (the source aims one ray at each receiver)",
         "digest 0123456789abcdef", "digest cb6527b115725c33"},
        {"PLANES", "6 0123456789abcdef", "the room's planes (their vertices or layers)", "digest 0123456789abcdef",
         "digest 1a3aaeb217791a13"},
        {"MATERIALS", "2 0123456789abcdef", "the materials (absorption or scattering of the plane layers' materials)",
         "digest 0123456789abcdef", "digest e82c10b6a4b18605"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.setting + std::string(" ") + k.now);
        RaySettings now = c.settings;
        for (auto& [name, value] : now)
            if (name == k.setting) value = k.now;
        const RaySettingChange told = ChangedRaySetting(c, now, 2, 4);
        EXPECT_EQ(told.name, k.name);
        EXPECT_EQ(told.now, k.shownNow);
        EXPECT_EQ(told.run, k.shownRun);
        EXPECT_EQ(told.setting, k.setting);
        // A check of version 2 keeps none of these.
        RayFileCheck earlier = c;
        earlier.settings.resize(9);
        ASSERT_TRUE(ParseRayFileCheck(FormatRayFileCheck(earlier), back, why)) << why;
        EXPECT_EQ(FormatRayFileCheck(earlier).rfind("SORVI-RAY-CHECK 2\n", 0), 0u);
        EXPECT_TRUE(ChangedRaySetting(back, now, 2, 4).name.empty());
    }
    // An omnidirectional source aimed elsewhere sends what it sent; a pattern of its own does not.
    RayFileCheck omni = c;
    RaySettings now = c.settings;
    for (RaySettings* s : {&omni.settings, &now})
        for (auto& [name, value] : *s)
            if (name == "SOURCE_PATTERN") value = "OMNI";
    for (auto& [name, value] : now)
        if (name == "SOURCE_AIM") value = "45 10";
    EXPECT_TRUE(ChangedRaySetting(omni, now).name.empty());
    EXPECT_EQ(ChangedRaySetting(c, now).setting, "SOURCE_AIM");
}

// A ray file whose line ends became CR LF is told from one whose records changed, also where a
// CR and its LF fall into two pieces of the read.
TEST(RayFileCheck, TellsLineEndsChangedToCrlf)
{
    TempDir dir("raycheck-crlf");
    const std::string path = (dir.path() / "RAYS-S001-R001.txt").string();
    // Lines of 16 bytes, 17 with CR LF: one of the 17 shifts puts a CR last in a 1 MiB piece.
    std::string text;
    while (text.size() < (std::size_t{3} << 20)) text += "0123456789abcde\n";
    RayFileCheck c;
    TextDigest whole;
    whole.Add(text);
    c.bytes = whole.Bytes();
    c.records = whole.Lines();
    c.hash = whole.Hash();
    std::string crlf;
    for (const char ch : text) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    for (std::size_t shift = 0; shift < 17; ++shift) {
        const std::string shifted = std::string(shift, 'y') + "\n";
        TextDigest w;
        w.Add(shifted + text);
        RayFileCheck k = c;
        k.bytes = w.Bytes();
        k.records = w.Lines();
        k.hash = w.Hash();
        std::string withCrlf;
        for (const char ch : shifted) withCrlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
        WriteFile(path, withCrlf + crlf);
        EXPECT_TRUE(LineEndsChangedToCrlf(path, k)) << shift;
        // The same with one record changed, and the file as the run wrote it, are not.
        std::string changed = withCrlf + crlf;
        changed[changed.size() / 2] = changed[changed.size() / 2] == '0' ? '1' : '0';
        WriteFile(path, changed);
        EXPECT_FALSE(LineEndsChangedToCrlf(path, k)) << shift;
        WriteFile(path, shifted + text);
        EXPECT_FALSE(LineEndsChangedToCrlf(path, k)) << shift;
    }
}
