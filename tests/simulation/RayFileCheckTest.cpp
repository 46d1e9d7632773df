#include "simulation/RayFileCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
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
        {"another version", edited("SORVI-RAY-CHECK 1", "SORVI-RAY-CHECK 2"), "of another version"},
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
