/*
 * Tests the WAV reader, writer and helpers against files built byte by byte in a per-test
 * temporary folder. Fixture holds the header fields and raw chunks, Wav fills the common ones, and
 * Build lays them out little-endian in RIFF order; Write puts the image on disk, and most cases
 * feed the same image to the file reader and to wavDecodeMemory, which must agree. Readers that
 * fail end the process through a thrown SorviExit, which EndsWithStatus1 catches along with the
 * captured messages, while wavDecodeMemory returns false with the text instead.
 */
#include "dsp/WavFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "geometry/ErrorHandler.h"
#include "support/ErrorCapture.h"
#include "support/TempDir.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Little-endian: low byte first, so 0x1234 becomes 0x34, 0x12.
void Put16(Bytes& b, uint16_t v)
{
    b.push_back(v & 0xFF);
    b.push_back(v >> 8);
}
void Put32(Bytes& b, uint32_t v)
{
    // Shifts 0, 8, 16 and 24 give the four bytes lowest first, as every RIFF integer is stored.
    for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF);
}
void PutId(Bytes& b, const char* id)
{
    // Copies exactly four characters with no terminator; id must hold at least four.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(id[i]));
}

// A WAV image made byte by byte.
struct Fixture {
    // Defaults describe 16-bit mono PCM at 44100 Hz with a 16-byte fmt chunk and no extra chunks;
    // each case changes only what it tests.
    uint16_t format = 1;
    uint16_t channels = 1;
    uint32_t rate = 44100;
    uint16_t bits = 16;
    Bytes data;
    uint32_t fmtSize = 16;             // 16, 18 or 40 (40 writes the extensible fields)
    uint16_t subFormat = 1;            // code in the extensible GUID
    std::optional<uint32_t> declared;  // data size in the header, if not the real one
    Bytes between;                     // raw chunks between "fmt " and "data"

    // These setters return the fixture itself so a case can chain them onto Wav, as in
    // Wav(...).FmtSize(40, 1).
    Fixture& FmtSize(uint32_t size, uint16_t sub = 1)
    {
        fmtSize = size;
        subFormat = sub;
        return *this;
    }
    Fixture& Declared(uint32_t d)
    {
        declared = d;
        return *this;
    }
    Fixture& Between(Bytes b)
    {
        between = std::move(b);
        return *this;
    }
};

// fmtSize, subFormat, declared and between keep their defaults; cases change them afterwards
// through the chained setters.
Fixture Wav(uint16_t format, uint16_t bits, Bytes data, uint16_t channels = 1, uint32_t rate = 44100)
{
    Fixture f;
    f.format = format;
    f.bits = bits;
    f.data = std::move(data);
    f.channels = channels;
    f.rate = rate;
    return f;
}

Bytes Build(const Fixture& f)
{
    Bytes b;
    PutId(b, "RIFF");
    Put32(b, 0);  // not read
    PutId(b, "WAVE");
    PutId(b, "fmt ");
    Put32(b, f.fmtSize);
    Put16(b, f.format);
    Put16(b, f.channels);
    Put32(b, f.rate);
    // Byte rate and block align follow from the other fields, e.g. 44100 * 2 * 16 / 8 = 176400
    // bytes a second and 4 bytes a frame for 16-bit stereo.
    Put32(b, f.rate * f.channels * f.bits / 8);
    Put16(b, static_cast<uint16_t>(f.channels * f.bits / 8));
    Put16(b, f.bits);
    // The extension size is what lies past these 18 bytes: 0 for an 18-byte chunk, 22 for a
    // 40-byte one (2 + 4 + 2 + 14 below).
    if (f.fmtSize >= 18) Put16(b, static_cast<uint16_t>(f.fmtSize - 18));
    if (f.fmtSize >= 40) {
        Put16(b, f.bits);  // valid bits
        Put32(b, 0x3);     // channel mask
        Put16(b, f.subFormat);
        // Fourteen fixed bytes follow the two-byte sub-format code, so the chunk body reaches
        // exactly the 40 bytes it declares.
        const unsigned char tail[] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                      0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        b.insert(b.end(), tail, tail + sizeof tail);
    }
    b.insert(b.end(), f.between.begin(), f.between.end());
    PutId(b, "data");
    // A declared size larger than the bytes present lets a test claim data the file does not hold.
    Put32(b, f.declared.value_or(static_cast<uint32_t>(f.data.size())));
    b.insert(b.end(), f.data.begin(), f.data.end());
    return b;
}

// The float's bit pattern is copied, not converted, so subnormals and signs survive exactly into
// the image.
Bytes FloatBytes(std::initializer_list<float> v)
{
    Bytes b;
    for (float x : v) {
        uint32_t u;
        std::memcpy(&u, &x, 4);
        Put32(b, u);
    }
    return b;
}

Bytes DoubleBytes(std::initializer_list<double> v)
{
    Bytes b;
    for (double x : v) {
        uint64_t u;
        std::memcpy(&u, &x, 8);
        // The low 32 bits go first, then the high ones, which keeps the eight bytes little-endian.
        Put32(b, static_cast<uint32_t>(u));
        Put32(b, static_cast<uint32_t>(u >> 32));
    }
    return b;
}

class WavFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A folder of its own: the suite run twice side by side once shared one per test name.
        temp_ = std::make_unique<TempDir>("wav");
        // Each test gets its own folder, so files written by one test never meet another's.
        dir_ = temp_->path();
    }
    // Dropping the TempDir here ends its lifetime before the next test makes its own.
    void TearDown() override { temp_.reset(); }
    std::unique_ptr<TempDir> temp_;

    // The default name means each call within a test overwrites the same in.wav.
    std::string Write(const Bytes& b, const std::string& name = "in.wav")
    {
        const auto p = dir_ / name;
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
        return p.string();
    }
    Bytes ReadBack(const std::string& path)
    {
        std::ifstream f(path, std::ios::binary);
        // Reads every byte to the end of the file, for comparing a written file with an expected
        // image.
        return Bytes(std::istreambuf_iterator<char>(f), {});
    }
    std::filesystem::path dir_;
};

// Runs f, which must end the process with status 1, and returns what it showed.
template <typename F> std::string EndsWithStatus1(F f)
{
    ErrorCapture cap;
    try {
        // f is expected to throw SorviExit instead of ending the process; returning normally is a
        // failure.
        f();
        ADD_FAILURE() << "the process was not ended";
    } catch (const SorviExit& e) {
        EXPECT_EQ(e.Status(), 1);
    }
    // What was captured while f ran, so callers can look for their message in it.
    return cap.Joined();
}

}  // namespace

TEST_F(WavFiles, EverySampleFormatIsDecoded)
{
    struct Case {
        const char* name;
        Fixture f;
        uint16_t pcmFormat;  // as reported
        std::vector<float> expect;
    };
    const float k24max = 8388607.0f / 8388608.0f;  // 0.99999988
    // Traced expectations: 8-bit is unsigned with 128 as zero, over 127 (0xFF gives 1); 16, 24 and
    // 32-bit divide by 2^15, 2^23 and 2^31, so 0x8000 is -1; code 3 with 16 bits is read as
    // integers (0xC000 gives -0.5); 0x7FFFFFFF rounds to 1.0 in float; doubles narrow to float.
    const Case cases[] = {
        {"pcm8", Wav(1, 8, Bytes{0x00, 0x80, 0xFF, 0x81}), 1, {-128.0f / 127, 0.0f, 1.0f, 1.0f / 127}},
        {"mulaw8",
         Wav(7, 8, Bytes{0xFF, 0x7F, 0x00, 0x80, 0x01, 0x10, 0x7E}),
         7,
         {0.0f, 0.0f, -32124.0f / 32768, 32124.0f / 32768, -31100.0f / 32768, -15996.0f / 32768, -8.0f / 32768}},
        {"pcm16", Wav(1, 16, Bytes{0x00, 0x80, 0xFF, 0x7F, 0x01, 0x00}), 1, {-1.0f, 32767.0f / 32768, 1.0f / 32768}},
        {"float-coded16", Wav(3, 16, Bytes{0x00, 0xC0}), 3, {-0.5f}},
        {"pcm24",
         Wav(1, 24, Bytes{0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0xC0, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF}),
         1,
         {-1.0f, k24max, -0.5f, 1.0f / 8388608, -1.0f / 8388608}},
        {"pcm32", Wav(1, 32, Bytes{0, 0, 0, 0x80, 0, 0, 0, 0x40, 0xFF, 0xFF, 0xFF, 0x7F}), 1, {-1.0f, 0.5f, 1.0f}},
        {"float32", Wav(3, 32, FloatBytes({0.25f, -1.5f, 3.0e-40f})), 3, {0.25f, -1.5f, 3.0e-40f}},
        {"float64", Wav(3, 64, DoubleBytes({0.1, -2.0})), 3, {static_cast<float>(0.1), -2.0f}},
        {"fmt18", Wav(1, 16, Bytes{0x00, 0x40}).FmtSize(18), 1, {0.5f}},
        {"extensible24", Wav(0xFFFE, 24, Bytes{0x00, 0x00, 0x80}).FmtSize(40, 1), 1, {-1.0f}},
        {"extensible-float", Wav(0xFFFE, 32, FloatBytes({0.75f})).FmtSize(40, 3), 3, {0.75f}},
        {"stereo16",
         Wav(1, 16, Bytes{0x00, 0x40, 0x00, 0xC0, 0x00, 0x20, 0x00, 0xE0}, 2),
         1,
         {0.5f, -0.5f, 0.25f, -0.25f}},
        // An odd-size LIST chunk with its pad byte, and a JUNK chunk, before the samples.
        {"chunks-between",
         Wav(1, 16, Bytes{0x00, 0x40}).Between(Bytes{'L', 'I', 'S', 'T', 3,   0, 0, 0, 'a', 'b', 'c',
                                                     0,   'J', 'U', 'N', 'K', 2, 0, 0, 0,   9,   9}),
         1,
         {0.5f}},
    };
    // The LIST chunk's size is 3 but a zero pad byte follows, so a reader that skips only 3 bytes
    // would miss the JUNK chunk.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes image = Build(c.f);
        const std::string path = Write(image);
        const WaveHeader h = getWavHeaderInfo(path);
        // For extensible files the reported format is the sub-format code, 1 or 3, not 0xFFFE.
        EXPECT_EQ(h.PcmFormat, c.pcmFormat);
        EXPECT_EQ(h.NumCh, c.f.channels);
        EXPECT_EQ(h.SampleRate, c.f.rate);
        EXPECT_EQ(h.BitsPerSample, c.f.bits);
        // NumSamples counts frames, so times the channels it gives the number of values, 4 for
        // stereo16.
        EXPECT_EQ(h.NumSamples * h.NumCh, c.expect.size());

        // One extra 99 past the expected values catches any write beyond the samples.
        std::vector<float> got(c.expect.size() + 1, 99.0f);
        const WaveHeader r = readWAVData(path.c_str(), got.data());
        EXPECT_EQ(r.NumSamples, h.NumSamples);
        EXPECT_EQ(got.back(), 99.0f) << "wrote past the samples";
        got.pop_back();
        EXPECT_EQ(got, c.expect);

        WaveHeader m;
        std::vector<float> mem;
        std::string error;
        // Decoding the same bytes from memory must give the same values as the file reader.
        ASSERT_TRUE(wavDecodeMemory(image.data(), image.size(), m, mem, error)) << error;
        EXPECT_EQ(mem, c.expect);
    }
}

TEST_F(WavFiles, UnsupportedLayoutsAreRefusedWithTheirMessage)
{
    struct Case {
        Fixture f;
        const char* message;
    };
    const Case cases[] = {
        {Wav(3, 8, Bytes{1, 2}), "8 bits pcm format not supported.\n"},
        {Wav(1, 64, Bytes(8, 0)), "64 bits only supported in IEEE double format files (this is PCM!)\n"},
        {Wav(1, 12, Bytes(3, 0)), "Bits per sample not supported: 12"},
        {Wav(6, 32, Bytes(4, 0)), "32 bits only supported in PCM or IEEE float format files"},
        // Extensible with a sub-format GUID of some other family.
        {Wav(0xFFFE, 32, Bytes(4, 0)).FmtSize(40, 0x55), "32 bits only supported"},
    };
    for (const auto& c : cases) {
        const Bytes image = Build(c.f);
        const std::string path = Write(image);
        std::vector<float> buf(16, 7.0f);
        // The reader ends the process before touching the buffer, so all 16 values must still be
        // 7.
        const std::string shown = EndsWithStatus1([&] { readWAVData(path.c_str(), buf.data()); });
        EXPECT_NE(shown.find(c.message), std::string::npos) << shown;
        EXPECT_EQ(buf, std::vector<float>(16, 7.0f));

        WaveHeader h;
        std::vector<float> mem;
        std::string error;
        // The memory decoder refuses the same layouts with the same message instead of ending the
        // process.
        EXPECT_FALSE(wavDecodeMemory(image.data(), image.size(), h, mem, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST_F(WavFiles, MalformedAndTruncatedFilesAreAnsweredNotCrashed)
{
    // The good image has a 44-byte header: RIFF at 0, "fmt " at 12, its size at 16 and "data" at
    // 36, the offsets patched below.
    Fixture good = Wav(1, 16, Bytes{0, 0x40});
    const Bytes whole = Build(good);
    // Copies the good image and overwrites bytes starting at the given offset, leaving its length
    // unchanged.
    auto patched = [&](std::size_t at, std::initializer_list<unsigned char> v) {
        Bytes b = whole;
        for (unsigned char x : v) b[at++] = x;
        return b;
    };
    struct Case {
        const char* name;
        Bytes image;
        const char* reason;
    };
    Fixture zeroCh = good, zeroBits = good, shortExt = good, shortFmt = good;
    zeroCh.channels = 0;
    zeroBits.bits = 0;
    // The extensible code with only an 18-byte fmt chunk lacks the 22 extension bytes.
    shortExt.format = 0xFFFE;
    shortExt.fmtSize = 18;
    // The 11-byte image stops short of the 12-byte RIFF/WAVE header, 30 bytes stop inside the fmt
    // body, and 36 end before the data chunk.
    const Case cases[] = {
        {"empty", {}, "shorter than a RIFF header"},
        {"riff only", Bytes(whole.begin(), whole.begin() + 11), "shorter than a RIFF header"},
        {"big-endian RIFX", patched(0, {'R', 'I', 'F', 'X'}), "not a RIFF/WAVE file"},
        {"header cut in fmt", Bytes(whole.begin(), whole.begin() + 30), "cut short"},
        {"no data chunk", Bytes(whole.begin(), whole.begin() + 36), "no \"data\" chunk"},
        {"data renamed", patched(36, {'d', 'a', 't', 'x'}), "no \"data\" chunk"},
        {"fmt of 12 bytes", patched(16, {12}), "at least 16"},
        {"fmt renamed", patched(12, {'f', 'm', 'x', ' '}), "before the \"fmt \" chunk"},
        {"fmt size past the end", patched(16, {0xF0, 0xFF, 0xFF, 0xFF}), "cut short"},
        {"no channels", Build(zeroCh), "no channels"},
        {"zero bits", Build(zeroBits), "0 bits"},
        {"extensible without its fields", Build(shortExt), "40 are needed"},
    };
    (void)shortFmt;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WaveHeader h;
        std::vector<float> mem;
        std::string error;
        EXPECT_FALSE(wavDecodeMemory(c.image.data(), c.image.size(), h, mem, error));
        // rfind from position 0 is a prefix test: every message must start this way.
        EXPECT_EQ(error.rfind("Cannot read from wav File", 0), 0u) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;

        const std::string path = Write(c.image);
        const std::string shown = EndsWithStatus1([&] { getWavHeaderInfo(path); });
        EXPECT_EQ(shown.rfind("Cannot read from wav File", 0), 0u) << shown;
        // The file reader's message also names the path it failed on.
        EXPECT_NE(shown.find(path), std::string::npos) << shown;
    }
    const std::string missing = (dir_ / "missing.wav").string();
    // A file that does not exist reports the system's reason.
    EXPECT_NE(EndsWithStatus1([&] { getWavHeaderInfo(missing); }).find("No such file"), std::string::npos);
}

TEST_F(WavFiles, DataLongerThanTheFileIsCutToWholeFramesWithANotice)
{
    struct Case {
        uint16_t channels;
        uint16_t bits;
        std::size_t present;  // data bytes in the file
        uint32_t declared;
        uint32_t frames;
    };
    // Frames are whole blocks of the bytes present: 7 bytes of 16-bit mono make 3, 6 bytes of
    // 16-bit stereo make 1, 5 bytes of 24-bit stereo (6 a frame) make 0, whatever the header
    // declares.
    const Case cases[] = {{1, 16, 6, 1000, 3}, {1, 16, 7, 1000, 3}, {2, 16, 6, 0xFFFFFFFF, 1},
                          {1, 24, 8, 9, 2},    {2, 24, 5, 600, 0},  {1, 8, 0, 100, 0}};
    for (const auto& c : cases) {
        Fixture f = Wav(1, c.bits, Bytes{}, c.channels).Declared(c.declared);
        for (std::size_t i = 0; i < c.present; ++i) f.data.push_back(static_cast<unsigned char>(0x40 + i));
        const std::string path = Write(Build(f));
        testing::internal::CaptureStdout();
        const WaveHeader h = getWavHeaderInfo(path);
        // Room for exactly the frames expected plus a sentinel 5.0 that must survive.
        std::vector<float> buf(static_cast<std::size_t>(c.frames) * c.channels + 1, 5.0f);
        readWAVData(path.c_str(), buf.data());
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(h.NumSamples, c.frames) << c.present << "/" << c.declared;
        EXPECT_EQ(buf.back(), 5.0f);
        // The notice gives the real byte count, so the reader prints it on stdout.
        EXPECT_NE(out.find("holds only " + std::to_string(c.present)), std::string::npos) << out;
    }
}

TEST_F(WavFiles, WrittenFilesReadBackBitForBit)
{
    const int frames = 1000, channels = 2;
    std::vector<float> samples(frames * channels);
    for (int i = 0; i < frames * channels; ++i) samples[i] = std::sin(0.01f * i) * (i % 3 ? 1.0f : -0.3f);
    samples[0] = -0.0f;
    samples[1] = 1e-42f;  // subnormal
    samples[2] = std::numeric_limits<float>::infinity();
    samples[3] = 123456.75f;
    const std::string path = (dir_ / "out.wav").string();
    ASSERT_TRUE(writeWAVData<float>(path.c_str(), samples.data(), frames, 44100, channels));

    const Bytes b = ReadBack(path);
    // 1000 frames of two 32-bit floats are 8000 data bytes plus a 44-byte header; the RIFF size
    // 8036 excludes the first 8 bytes.
    ASSERT_EQ(b.size(), 8044u);
    auto u32 = [&](std::size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24; };
    const Bytes head(b.begin(), b.begin() + 44);
    Bytes expectHead;
    PutId(expectHead, "RIFF");
    Put32(expectHead, 8036);
    PutId(expectHead, "WAVE");
    PutId(expectHead, "fmt ");
    Put32(expectHead, 16);
    Put16(expectHead, 3);
    Put16(expectHead, 2);
    Put32(expectHead, 44100);
    // 44100 frames a second times 8 bytes a frame.
    Put32(expectHead, 352800);
    Put16(expectHead, 8);
    Put16(expectHead, 32);
    PutId(expectHead, "data");
    Put32(expectHead, 8000);
    EXPECT_EQ(head, expectHead);
    // The first sample's bits show that -0.0f is written as negative zero, not as 0.
    EXPECT_EQ(u32(44), 0x80000000u);  // -0.0f, little-endian

    std::vector<float> back;
    const WaveHeader h = readWAVData(path, back);
    EXPECT_EQ(h.PcmFormat, 3);
    EXPECT_EQ(h.NumCh, 2);
    EXPECT_EQ(h.BitsPerSample, 32);
    EXPECT_EQ(h.NumSamples, 1000u);
    ASSERT_EQ(back.size(), samples.size());
    // memcmp compares bits, so -0.0, the subnormal, infinity and 123456.75 must come back
    // unchanged, which float equality would not prove for -0.0.
    EXPECT_EQ(std::memcmp(back.data(), samples.data(), samples.size() * 4), 0);

    // Long enough to cross the writer's and the reader's block boundaries.
    std::vector<float> longer(2 * 200001);
    for (std::size_t i = 0; i < longer.size(); ++i) longer[i] = static_cast<float>(i) * 1e-6f - 0.2f;
    ASSERT_TRUE(writeWAVData<float>(path.c_str(), longer.data(), 200001, 44100, 2));
    readWAVData(path, back);
    ASSERT_EQ(back.size(), longer.size());
    EXPECT_EQ(std::memcmp(back.data(), longer.data(), longer.size() * 4), 0);

    const std::vector<int> ints = {INT32_MIN, -1, 0, 1 << 30, INT32_MAX};
    // Integers are written as 32-bit PCM and read back divided by 2^31: INT32_MIN gives -1, 1 <<
    // 30 gives 0.5, INT32_MAX rounds to 1.0 in float.
    ASSERT_TRUE(writeWAVData<int>(path.c_str(), ints.data(), ints.size(), 48000, 1));
    const WaveHeader hi = readWAVData(path, back);
    EXPECT_EQ(hi.PcmFormat, 1);
    EXPECT_EQ(hi.SampleRate, 48000u);
    EXPECT_EQ(back, (std::vector<float>{-1.0f, -1.0f / 2147483648.0f, 0.0f, 0.5f, 1.0f}));

    // Zero frames make a valid empty file.
    ASSERT_TRUE(writeWAVData<float>(path.c_str(), samples.data(), 0, 44100, 1));
    // A header alone: 44 bytes and no frames.
    EXPECT_EQ(ReadBack(path).size(), 44u);
    EXPECT_EQ(getWavHeaderInfo(path).NumSamples, 0u);
}

TEST_F(WavFiles, WriterFailuresAreReported)
{
    const float x[4] = {0, 0, 0, 0};
    struct Case {
        std::string path;
        std::size_t frames;
        int rate;
        int channels;
    };
    // x holds only four floats, so the 2^31-frame case must be refused before any sample is read;
    // its 2^33 data bytes cannot fit a 32-bit RIFF size.
    const Case cases[] = {{(dir_ / "no" / "such" / "dir.wav").string(), 4, 44100, 1},
                          {dir_.string(), 4, 44100, 1},  // a folder
                          {(dir_ / "a.wav").string(), 4, 44100, 0},
                          {(dir_ / "b.wav").string(), 4, 0, 1},
                          {(dir_ / "c.wav").string(), std::size_t(1) << 31, 44100, 1}};
    for (const auto& c : cases) {
        ErrorCapture cap;
        EXPECT_FALSE(writeWAVData<float>(c.path.c_str(), x, c.frames, c.rate, c.channels)) << c.path;
        // Each failure gives exactly one message.
        ASSERT_EQ(cap.messages.size(), 1u) << c.path;
        // Those that cannot be written as WAV say so; those that cannot be created name the file and why.
        EXPECT_TRUE(cap.messages[0].find("wav file") != std::string::npos ||
                    cap.messages[0].rfind("Cannot write " + c.path + ": ", 0) == 0)
            << cap.messages[0];
    }
}

TEST_F(WavFiles, CompatibilityTestsReportEachProblem)
{
    struct Case {
        Fixture f;
        bool compatible;
        int boxes;               // error-box messages
        const char* stdoutText;  // printed for the format code
    };
    // Each problem is counted on its own: 12 bits at 22050 Hz gives two messages, one for the
    // depth and one for the rate, while an unknown format code prints on stdout with no message.
    const Case cases[] = {
        {Wav(1, 16, Bytes{0, 0}, 1, 44100), true, 0, ""},
        {Wav(3, 8, Bytes{0}, 1, 44100), true, 0, ""},
        {Wav(1, 24, Bytes(3, 0), 1, 48000), false, 1, ""},
        {Wav(2, 16, Bytes{0, 0}, 1, 44100), false, 0, "Wave Format not Supported: 2"},
        {Wav(1, 12, Bytes(3, 0), 1, 22050), false, 2, ""},
        {Wav(0xFFFE, 24, Bytes(3, 0), 1, 44100).FmtSize(40, 1), true, 0, ""},
    };
    for (const auto& c : cases) {
        const std::string path = Write(Build(c.f));
        ErrorCapture cap;
        testing::internal::CaptureStdout();
        EXPECT_EQ(WavIsCompatible(path), c.compatible) << c.f.format << "/" << c.f.bits << "/" << c.f.rate;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.stdoutText);
        EXPECT_EQ(static_cast<int>(cap.messages.size()), c.boxes) << cap.Joined();
    }
    {
        ErrorCapture cap;
        // The rate message is checked word for word, as the program shows it.
        EXPECT_FALSE(WavIsCompatible(Write(Build(Wav(1, 24, Bytes(3, 0), 1, 48000)))));
        ASSERT_EQ(cap.messages.size(), 1u);
        EXPECT_EQ(cap.messages[0], "Sample rate (48000) not supported. Only 44.1 kHz is suported (sorry).");
    }
    // An unreadable file is refused, and the process goes on.
    ErrorCapture cap;
    // Four bytes cannot hold a header; the check returns false rather than ending the process, or
    // SorviExit would escape the test.
    EXPECT_FALSE(WavIsCompatible(Write(Bytes{'R', 'I', 'F', 'F'})));
    EXPECT_EQ(cap.Joined().rfind("Cannot read from wav File", 0), 0u);
}

TEST_F(WavFiles, SmallOperations)
{
    // 12 bytes of 16-bit stereo are 3 frames of 4 bytes.
    const std::string path = Write(Build(Wav(1, 16, Bytes(12, 0), 2, 22050)));
    EXPECT_EQ(wavGetNumChannels(path.c_str()), 2u);
    EXPECT_EQ(wavGetLength(path.c_str()), 3u);
    EXPECT_EQ(wavGetSampleRate(path.c_str()), 22050.0f);

    std::vector<float> small(2, 8.0f);
    // With a limit of 1 only the first value is written, so small[1] keeps its 8.0.
    readWAVData(path.c_str(), small.data(), 1);  // a buffer smaller than the file
    EXPECT_EQ(small[1], 8.0f);

    WaveHeader h;
    h.SetProps(500, 2, 44100.9f, 24);
    EXPECT_EQ(h.PcmFormat, 1);
    // The float rate is truncated, 44100.9 giving 44100, and SetProps marks the header as PCM.
    EXPECT_EQ(h.SampleRate, 44100u);
    EXPECT_EQ(h.BytesPerSec, 176403u);
    EXPECT_EQ(h.NumSamples, 500u);
    EXPECT_EQ(h.NumCh, 2);
    EXPECT_EQ(h.BitsPerSample, 24);

    const std::string made = (dir_ / "made.raw").string();
    testing::internal::CaptureStderr();
    // Mode 'N' creates the file, which must exist once it is closed.
    const int fd = openWavFile(made.c_str(), 'N');
    ASSERT_GE(fd, 0);
    closeWavFile(fd);
    // Opening in a folder that does not exist returns -1 and prints the system's reason on stderr.
    EXPECT_EQ(openWavFile((dir_ / "none" / "x").string().c_str(), 'R'), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("No such file"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(made));
}

TEST_F(WavFiles, StereoIntegerWriterNormalisesAndClips)
{
    const float left[] = {0.25f, -0.5f, 2.0f};
    const float right[] = {0.0f, 1.0f, -3.0f};
    const std::string path = (dir_ / "st.wav").string();
    ASSERT_TRUE(wavWriteStereo(path.c_str(), left, right, 3, 44100.7f, false));
    std::vector<float> back;
    WaveHeader h = readWAVData(path, back);
    EXPECT_EQ(h.PcmFormat, 1);
    EXPECT_EQ(h.NumCh, 2);
    EXPECT_EQ(h.SampleRate, 44100u);
    const float full = 2147483647.0f / 2147483648.0f;
    // Left and right are interleaved; out-of-range values clip to 1 and -1, and full scale reads
    // back as 1.0 after float rounding.
    EXPECT_EQ(back, (std::vector<float>{0.25f, 0.0f, -0.5f, 1.0f, 1.0f, -1.0f}));
    (void)full;

    // Normalising divides by the largest magnitude, 3, so 2 becomes 2/3 and -3 becomes -1.
    ASSERT_TRUE(wavWriteStereo(path.c_str(), left, right, 3, 44100.0f, true));
    h = readWAVData(path, back);
    // Divided by the largest magnitude (3).
    EXPECT_NEAR(back[4], 2.0f / 3, 1e-6);
    EXPECT_NEAR(back[5], -1.0f, 1e-6);
}

TEST_F(WavFiles, DiagnosticDumpListsHeaderChunksAndSamples)
{
    // A LIST chunk of size 1 with its pad byte, then two 16-bit samples, 1 and 0xFFFF.
    Fixture f = Wav(1, 16, Bytes{0x01, 0x00, 0xFF, 0xFF}).Between(Bytes{'L', 'I', 'S', 'T', 1, 0, 0, 0, 'x', 0});
    const std::string path = Write(Build(f));
    const std::string dump = (dir_ / "dump.txt").string();
    testing::internal::CaptureStdout();
    WavReaderNovo(path.c_str(), dump.c_str());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("WAV File Header read:\nFile Type: RIFF\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Bits per Sample: 16\nid\tsize\nLIST\t1\ndata\t4\nSamples count = 2\n"), std::string::npos)
        << out;
    // The dump file holds one sample a line as a signed integer, so 0xFFFF is written as -1.
    EXPECT_EQ(ReadBack(dump), (Bytes{'1', '\n', '-', '1', '\n'}));

    testing::internal::CaptureStdout();
    // A missing file ends the process through SorviExit after printing its message on stdout.
    EXPECT_THROW(WavReaderNovo((dir_ / "missing.wav").string().c_str(), dump.c_str()), SorviExit);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Erro no arquivo"), std::string::npos);
}
