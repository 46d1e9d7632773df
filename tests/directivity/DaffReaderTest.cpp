// Loading DAFF files: state of the reader, properties, grid resolutions and metadata.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "directivity/daff/DAFFContentMS.h"
#include "directivity/daff/DAFFMetadata.h"
#include "directivity/daff/DAFFProperties.h"
#include "directivity/daff/DAFFReader.h"
#include "directivity/daff/DAFFUtils.h"
#include "support/DaffTestWriter.h"
#include "support/TempDir.h"

using namespace dafftest;

namespace {

// Wraps the raw pointer from DAFFReader::create in a unique_ptr, so each test's reader is
// destroyed when the test ends, even after a failed ASSERT.
std::unique_ptr<DAFFReader> newReader()
{
    return std::unique_ptr<DAFFReader>(DAFFReader::create());
}

// Passes an in-memory file image to deserialize by viewing the byte vector as chars. It returns
// the same status codes as openFile, but the reader then has no filename and isFileOpened stays
// false.
int loadBytes(DAFFReader& r, const std::vector<std::uint8_t>& b)
{
    return r.deserialize(reinterpret_cast<const char*>(b.data()), b.size());
}

}  // namespace

// Writes the standard magnitude grid to a temporary file and checks the header, grid geometry and
// content the reader reports. It also checks that closeFile returns the reader to its empty state.
TEST(DaffReader, OpensMagnitudeGridAndAnswersItsProperties)
{
    const std::string path = writeTempFile(magnitudeGrid().bytes(), "grid.daff");
    auto r = newReader();
    ASSERT_EQ(r->openFile(path), DAFF_NO_ERROR);
    EXPECT_TRUE(r->isFileOpened());
    EXPECT_TRUE(r->isValid());
    EXPECT_EQ(r->getFilename(), path);
    EXPECT_EQ(r->getFileFormatVersion(), 170);
    EXPECT_EQ(r->getContentType(), DAFF_MAGNITUDE_SPECTRUM);

    const DAFFProperties* p = r->getProperties();
    EXPECT_EQ(p->getQuantization(), DAFF_FLOAT32);
    EXPECT_EQ(p->getNumberOfChannels(), 2);
    // The 14 records are one south-pole record, three inner rings (beta 45, 90, 135) of 4 alpha
    // points each, and one north-pole record: 1 + 12 + 1.
    EXPECT_EQ(p->getNumberOfRecords(), 14);
    EXPECT_EQ(p->getAlphaPoints(), 4);
    // The 4 alpha points cover 0..270, so the span is 270 and the step is 270 / 3 = 90. The ring
    // does not reach back to 360, which is why coversFullAlphaRange is false.
    EXPECT_FLOAT_EQ(p->getAlphaResolution(), 90.0f);
    EXPECT_FLOAT_EQ(p->getAlphaSpan(), 270.0f);
    EXPECT_EQ(p->getBetaPoints(), 5);
    // The 5 beta points run from pole to pole, 0..180, giving 180 / 4 = 45. Because the range
    // includes both poles, the beta range counts as full.
    EXPECT_FLOAT_EQ(p->getBetaResolution(), 45.0f);
    EXPECT_FLOAT_EQ(p->getBetaSpan(), 180.0f);
    EXPECT_FALSE(p->coversFullAlphaRange());
    EXPECT_TRUE(p->coversFullBetaRange());
    EXPECT_FALSE(p->coversFullSphere());

    // The dynamic_cast proves the content is the magnitude-spectrum class. The static_cast
    // comparison shows that getContent hands back the same object on each call, and that object
    // points back to this reader and to the reader's own properties.
    auto* ms = dynamic_cast<DAFFContentMS*>(r->getContent());
    ASSERT_NE(ms, nullptr);
    EXPECT_EQ(static_cast<DAFFContentMS*>(r->getContent()), ms);
    EXPECT_EQ(ms->getParent(), r.get());
    EXPECT_EQ(ms->getProperties(), p);
    ASSERT_EQ(ms->getNumFrequencies(), 9);
    EXPECT_FLOAT_EQ(ms->getFrequencies()[0], 62.5f);
    EXPECT_FLOAT_EQ(ms->getFrequencies()[8], 16000.0f);
    EXPECT_FLOAT_EQ(ms->getOverallMagnitudeMaximum(), 20000.0f);

    std::vector<float> mags(9);
    // Record 7, channel 1 holds 1000·7 + 100·1 + f, so band f reads 7100 + f.
    ASSERT_EQ(ms->getMagnitudes(7, 1, mags.data()), DAFF_NO_ERROR);
    for (int f = 0; f < 9; ++f) EXPECT_FLOAT_EQ(mags[std::size_t(f)], 7000.0f + 100.0f + float(f));

    // closeFile clears validity, the opened flag and the stored filename together.
    r->closeFile();
    EXPECT_FALSE(r->isValid());
    EXPECT_FALSE(r->isFileOpened());
    EXPECT_EQ(r->getFilename(), "");
}

TEST(DaffReader, StateCodesAcrossLoads)
{
    auto r = newReader();
    const TempDir empty("daff-missing");  // of its own: no other run puts a file there
    const auto& dir = empty.path();
    EXPECT_EQ(r->openFile((dir / "sorvi-no-such-file.daff").string()), DAFF_FILE_NOT_FOUND);
    EXPECT_FALSE(r->isValid());
    EXPECT_EQ(r->openFile(dir.string()), DAFF_FILE_NOT_FOUND);  // a directory is no file
    // The five-byte file exists, so the reader refuses its content with DAFF_FILE_INVALID rather
    // than reporting it as not found.
    EXPECT_EQ(r->openFile(writeTempFile({'F', 'W', 170, 0, 0}, "five.daff")), DAFF_FILE_INVALID);

    // A failed load (two metadata blocks) leaves the reader empty and reusable.
    DaffTestWriter w = magnitudeGrid();
    // Duplicating the last block produces a second metadata block, and the reader rejects that as
    // corrupted.
    auto blocks = w.blocks();
    blocks.push_back(blocks.back());
    EXPECT_EQ(r->openFile(writeTempFile(w.serialize(blocks), "twometa.daff")), DAFF_FILE_CORRUPTED);
    EXPECT_FALSE(r->isValid());

    const std::string good = writeTempFile(w.bytes(), "good.daff");
    ASSERT_EQ(r->openFile(good), DAFF_NO_ERROR);
    // A reader that already holds a file refuses another openFile with DAFF_MODAL_ERROR, and
    // deserialize is refused the same way. Each new load needs closeFile first.
    EXPECT_EQ(r->openFile(good), DAFF_MODAL_ERROR);
    EXPECT_TRUE(r->isValid());  // the refused second load released nothing
    const auto bytes = w.bytes();
    EXPECT_EQ(loadBytes(*r, bytes), DAFF_MODAL_ERROR);

    r->closeFile();
    r->closeFile();  // closing an empty reader does nothing
    ASSERT_EQ(loadBytes(*r, bytes), DAFF_NO_ERROR);
    EXPECT_TRUE(r->isValid());
    EXPECT_FALSE(r->isFileOpened());  // loaded from memory
    EXPECT_EQ(r->getFilename(), "");
}

TEST(DaffReader, GridResolutions)
{
    struct Case {
        int alphaPoints;
        float alphaStart, alphaEnd;
        int betaPoints;
        float betaStart, betaEnd;
        float alphaRes, betaRes, alphaSpan;
    };
    // Resolution is span / points when the ring closes at 360 (360 / 72 = 5) and span / (points −
    // 1) when it stays open (355 / 71 = 5). The range 300..30 crosses 0 and spans 90, so 90 / 9 =
    // 10. Beta 30..150 with 3 points gives 120 / 2 = 60. A single point gives resolution 0 and
    // span 0.
    const Case cases[] = {
        {72, 0, 355, 37, 0, 180, 5, 5, 355},   {72, 0, 360, 37, 0, 180, 5, 5, 360},  // closed ring: no point at 360
        {36, 10, 10, 19, 0, 180, 10, 10, 0},    // start == end is a full circle too
        {10, 300, 30, 3, 30, 150, 10, 60, 90},  // a range through 0
        {1, 45, 45, 1, 90, 90, 0, 0, 0},
    };
    for (const Case& c : cases) {
        DaffTestWriter w;
        w.main.alphaPoints = c.alphaPoints;
        w.main.alphaStart = c.alphaStart;
        w.main.alphaEnd = c.alphaEnd;
        w.main.betaPoints = c.betaPoints;
        w.main.betaStart = c.betaStart;
        w.main.betaEnd = c.betaEnd;
        // The record count must match the grid the writer declares, so gridRecords derives it from
        // the alpha points and the beta layout.
        w.main.numRecords = gridRecords(c.alphaPoints, c.betaStart, c.betaEnd, c.betaPoints);
        w.freqs = {1000.0f};
        // Each record gets one channel holding the single value 1.0, matching the one frequency
        // set on the next-but-one line above.
        w.records.assign(std::size_t(w.main.numRecords), {ChannelRecord{-1, {}, 0, {}, {1.0}, {}}});
        auto r = newReader();
        ASSERT_EQ(loadBytes(*r, w.bytes()), DAFF_NO_ERROR) << c.alphaPoints << " " << c.alphaStart;
        EXPECT_FLOAT_EQ(r->getProperties()->getAlphaResolution(), c.alphaRes) << c.alphaStart << ".." << c.alphaEnd;
        EXPECT_FLOAT_EQ(r->getProperties()->getBetaResolution(), c.betaRes);
        EXPECT_FLOAT_EQ(r->getProperties()->getAlphaSpan(), c.alphaSpan);
        // Only the second case declares 0..360 with 0..180, so it is the only one expected to
        // cover the full sphere. The start == end case is a full circle but is still expected
        // false.
        EXPECT_EQ(r->getProperties()->coversFullSphere(),
                  c.alphaStart == 0 && c.alphaEnd == 360 && c.betaStart == 0 && c.betaEnd == 180);
    }
}

TEST(DaffMetadata, FileSetRecordSetsAndChannelLabels)
{
    auto r = newReader();
    ASSERT_EQ(loadBytes(*r, magnitudeGrid().bytes()), DAFF_NO_ERROR);
    const DAFFMetadata* m = r->getMetadata();
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->isEmpty());
    // Key lookup ignores case. getKeys (below) returns the names in upper case.
    EXPECT_TRUE(m->hasKey("label_channel_1"));
    EXPECT_TRUE(m->hasKey("LABEL_CHANNEL_1"));
    EXPECT_FALSE(m->hasKey(""));
    EXPECT_FALSE(m->hasKey("label_channel_2"));

    // The "stale" entry must vanish, which shows getKeys replaces the vector's contents instead of
    // appending to them.
    std::vector<std::string> keys{"stale"};
    m->getKeys(keys);
    EXPECT_EQ(keys, (std::vector<std::string>{"LABEL_CHANNEL_1", "MEASURED", "SAMPLERATE", "TEMPERATURE"}));

    // A missing key has type −1.
    EXPECT_EQ(m->getKeyType("samplerate"), DAFFMetadata::DAFF_INT);
    EXPECT_EQ(m->getKeyType("missing"), -1);
    // An integer key can be read as a float, and a float key can be read back as the string
    // "21.5".
    EXPECT_DOUBLE_EQ(m->getKeyFloat("samplerate"), 48000.0);
    EXPECT_EQ(m->getKeyInt("SampleRate"), 48000);
    EXPECT_TRUE(m->getKeyBool("Measured"));
    EXPECT_DOUBLE_EQ(m->getKeyFloat("temperature"), 21.5);
    EXPECT_EQ(m->getKeyString("measured"), "yes");
    EXPECT_EQ(m->getKeyString("temperature"), "21.5");
    EXPECT_EQ(m->getKeyString("missing"), "");
    // Wrong type or missing: neutral answers.
    EXPECT_EQ(m->getKeyInt("label_channel_1"), 0);
    // Reading a key as the wrong type, or reading a missing key, gives 0, false or an empty
    // string.
    EXPECT_FALSE(m->getKeyBool("samplerate"));
    EXPECT_DOUBLE_EQ(m->getKeyFloat("missing"), 0.0);
    EXPECT_EQ(m->toString(), "LABEL_CHANNEL_1 = left\nMEASURED = yes\nSAMPLERATE = 48000\nTEMPERATURE = 21.5\n");

    // The LABEL_CHANNEL_1 key labels channel index 0. Index 1 has no key, so its label is empty.
    EXPECT_EQ(r->getProperties()->getChannelLabel(0), "left");
    EXPECT_EQ(r->getProperties()->getChannelLabel(1), "");

    auto* c = r->getContent();
    EXPECT_EQ(c->getRecordMetadata(5)->getKeyString("note"), "front");
    // Record 4 gets the very same set object as the file metadata, not a copy.
    EXPECT_EQ(c->getRecordMetadata(4), m);
    // Record indices outside 0..13 (−1, and 14, one past the last) give an empty set rather than
    // null.
    EXPECT_TRUE(c->getRecordMetadata(-1)->isEmpty());
    EXPECT_TRUE(c->getRecordMetadata(14)->isEmpty());
}

TEST(DaffMetadata, SetLayouts)
{
    // A set of count 0 occupies 4 bytes; a later set is still found by its position.
    DaffTestWriter w = magnitudeGrid();
    // Set 0, the file set, is empty. Set 1 holds one key, "Note" with the value "second".
    w.metadata = {MetaSet{}, MetaSet{{{3, "Note", 0, 0, "second"}}, {}}};
    w.records[3][0].metaIndex = 1;
    w.records[4][0].metaIndex = 7;  // no such set: answered with the empty set
    auto r = newReader();
    ASSERT_EQ(loadBytes(*r, w.bytes()), DAFF_NO_ERROR);
    // The file metadata is set 0, which is empty here.
    EXPECT_TRUE(r->getMetadata()->isEmpty());
    EXPECT_EQ(r->getContent()->getRecordMetadata(3)->getKeyString("NOTE"), "second");
    EXPECT_TRUE(r->getContent()->getRecordMetadata(4)->isEmpty());

    // A later key of the same name replaces the earlier one.
    w.metadata = {MetaSet{{{1, "gain", 1, 0, ""}, {1, "GAIN", 2, 0, ""}}, {}}};
    // The reader must be closed before it will take another load.
    r->closeFile();
    ASSERT_EQ(loadBytes(*r, w.bytes()), DAFF_NO_ERROR);
    EXPECT_EQ(r->getMetadata()->getKeyInt("gain"), 2);

    // A metadata block of size 0 is no metadata at all.
    w.metadata = {MetaSet{{{1, "gain", 1, 0, ""}}, {}}};
    auto blocks = w.blocks();
    // The metadata block's size field is overwritten with 0, and the reader then treats the file
    // as having no metadata.
    blocks.back().size = 0;
    r->closeFile();
    ASSERT_EQ(loadBytes(*r, w.serialize(blocks)), DAFF_NO_ERROR);
    EXPECT_TRUE(r->getMetadata()->isEmpty());
    // With no metadata there is no LABEL_CHANNEL_1 key, so channel 0 has no label.
    EXPECT_EQ(r->getProperties()->getChannelLabel(0), "");
}
