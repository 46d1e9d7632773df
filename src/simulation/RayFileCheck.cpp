/*
 * Writes and reads a small text check that a run keeps beside a ray file. The check holds the ray
 * file's name, the clustering order, the band count and the settings. It then gives the byte
 * count, record count and hash of the file's late part and of the whole file, and ends with a
 * digest of its own lines. ReadRayFileCheck loads a check through ParseRayFileCheck and ends the
 * process with status 1 on any problem. DigestRayFile feeds a ray file through RayFileDigests, and
 * RayFileDifference compares the result with the check. LineEndsChangedToCrlf tests whether a
 * mismatch comes only from CRLF line ends.
 */
#include "simulation/RayFileCheck.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "directivity/TDirectivity.h"
#include "dsp/acoustics.h"
#include "geometry/ErrorHandler.h"
#include "geometry/RayDirections.h"
#include "geometry/ShownText.h"
#include "geometry/TPlane.h"
#include "geometry/util.h"
#include "room/TMaterial.h"
#include "room/TReceiver.h"
#include "room/TSource.h"
#include "room/TSourceLayer.h"
#include "simulation/TRoom.h"

namespace fs = std::filesystem;

namespace {

// The first line is this head with the version after it; the parser compares the head's bytes,
// trailing blank included, before reading the version.
constexpr const char* kHead = "SORVI-RAY-CHECK ";
// FormatRayFileCheck picks the version from the number of settings, so only a check holding all
// kSettings settings is written as this version.
constexpr const char* kVersion = "3";
constexpr const char* kVersionOfRunSettings = "2";    // an earlier build's: the run's settings only
constexpr const char* kVersionWithoutSettings = "1";  // an earlier build's, read all the same

// The settings a check keeps, in their order (RaySettingsOf): a check of version 2 the first
// kRunSettings, one of this version all of them.
constexpr const char* kSettingNames[] = {
    "SAVE_LATE_RAYS", "SAMPLE_RATE", "SPEED_OF_SOUND", "RESPONSE_SAMPLES", "STOP_DECAY", "RAYS", "ARTIFICIAL_TAIL",
    "MAX_RAYTRAC_REF", "DIFFUSE_PROCESSING",
    // The source's, the receiver's and the room's, which the arrivals carry.
    "SOURCE_POSITION", "SOURCE_AIM", "SOURCE_POWER", "SOURCE_GAINS", "SOURCE_PATTERN", "RECEIVER_POSITION",
    "RECEIVER_RADIUS", "RECEIVERS", "PLANES", "MATERIALS"};
constexpr std::size_t kSettings = std::size(kSettingNames);
// The first nine names are the run's own settings; the static_assert in ParseRayFileCheck ties the
// counts 19 and 9 to its message.
constexpr std::size_t kRunSettings = 9;

// Closes the stream when a CheckFile goes out of scope, so each return in this file leaves no
// stream open.
struct CheckFileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using CheckFile = std::unique_ptr<std::FILE, CheckFileCloser>;

// Digits only, as the check writes them: no sign, no leading zero.
bool Number(std::string_view s, std::uint64_t& v, int base = 10)
{
    // Twenty characters suffice, because the largest uint64_t has 20 decimal digits. A leading
    // zero is refused only in base 10, so Hex's sixteen digits may start with 0. from_chars takes
    // no sign for an unsigned value and reports overflow, and the whole string must be used.
    if (s.empty() || s.size() > 20 || (base == 10 && s.size() > 1 && s[0] == '0')) return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v, base);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool SignedNumber(std::string_view s, long long& v)
{
    // One leading minus is set aside to test the digits. "-0" and leading zeros are refused, so
    // each value has one spelling: "-1" passes, "-01" fails. Twenty characters hold the longest
    // long long with its sign.
    const std::string_view digits = s.substr(s.rfind('-', 0) == 0 ? 1 : 0);
    if (digits.empty() || s.size() > 20 || (digits.size() > 1 && digits[0] == '0') || s == "-0") return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// The blank-separated words of a line.
std::vector<std::string_view> Words(std::string_view line)
{
    // Splits at every single blank, so "A  B" gives "A", "", "B" and an empty line gives one empty
    // word. A doubled or trailing blank therefore changes the word count and is refused.
    std::vector<std::string_view> words;
    std::size_t at = 0;
    // Running while at <= size keeps the part after the last blank as a word.
    while (at <= line.size()) {
        const std::size_t end = std::min(line.find(' ', at), line.size());
        words.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

std::string Hex(std::uint64_t v)
{
    // Always sixteen zero-padded lower-case digits, the only form the reading overload below
    // accepts.
    return utilFormat("%016llx", static_cast<unsigned long long>(v));
}

// Sixteen lower-case hexadecimal digits.
bool Hex(std::string_view s, std::uint64_t& v)
{
    // The character test keeps out upper case, which from_chars would take in base 16, so each
    // hash has one spelling.
    return s.size() == 16 &&
           std::all_of(s.begin(), s.end(),
                       [](char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'); }) &&
           Number(s, v, 16);
}

// A setting's value as a run writes it: a number of digits, sign, point and exponent.
bool SettingValue(std::string_view s)
{
    // Only the characters are tested, not whether they form a number.
    return !s.empty() && s.size() <= 24 && std::all_of(s.begin(), s.end(), [](char ch) {
        return (ch >= '0' && ch <= '9') || ch == '-' || ch == '+' || ch == '.' || ch == 'e';
    });
}

constexpr std::size_t kMostValueBytes = 240;

// A value of the source's, the receiver's or the room's: printable words of one blank between.
bool TextValue(std::string_view s)
{
    // With no blank at either end and none doubled, a value may hold blanks and still be read back
    // whole as the rest of its line.
    return !s.empty() && s.size() <= kMostValueBytes && s.front() != ' ' && s.back() != ' ' &&
           s.find("  ") == std::string_view::npos &&
           std::all_of(s.begin(), s.end(), [](char ch) { return ch >= 0x20 && ch < 0x7f; });
}

}  // namespace

// Writes the lines in the order the parser reads them: head with version, ray file name,
// CLUSTER_ORDER, BANDS, the settings, LATE and WHOLE, then CHECK. No settings gives version 1,
// exactly kRunSettings gives 2, and any other count gives this version.
std::string FormatRayFileCheck(const RayFileCheck& c)
{
    const char* version = c.settings.empty()                  ? kVersionWithoutSettings
                          : c.settings.size() == kRunSettings ? kVersionOfRunSettings
                                                              : kVersion;
    std::string text = std::string(kHead) + version + "\n";
    text += c.rayFile + "\n";
    text += utilFormat("CLUSTER_ORDER %d %u\n", c.clusterSetting, c.clusterOrder);
    text += utilFormat("BANDS %u\n", c.bands);
    for (const auto& [name, value] : c.settings) text += name + " " + value + "\n";
    text += utilFormat("LATE %llu %llu ", static_cast<unsigned long long>(c.lateBytes),
                       static_cast<unsigned long long>(c.lateRecords)) +
            Hex(c.lateHash) + "\n";
    text += utilFormat("WHOLE %llu %llu ", static_cast<unsigned long long>(c.bytes),
                       static_cast<unsigned long long>(c.records)) +
            Hex(c.hash) + "\n";
    // The digest covers every byte written so far, newlines included, which is the span the parser
    // digests again up to the CHECK line.
    TextDigest self;
    self.Add(text);
    return text + "CHECK " + Hex(self.Hash()) + "\n";
}

bool ParseRayFileCheck(std::string_view text, RayFileCheck& c, std::string& why)
{
    c = RayFileCheck();
    // Reading stops one line past the most any version holds, so an overlong text is not split to
    // its end; the count test below refuses it.
    constexpr std::size_t kMostLines = 7 + kSettings;
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    while (at < text.size() && lines.size() <= kMostLines) {
        const std::size_t end = text.find('\n', at);
        // Every line FormatRayFileCheck writes ends in a newline, so a last line without one means
        // the text is cut short.
        if (end == std::string_view::npos) {
            why = "it is cut short (no complete last line)";
            return false;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    const std::string_view head(kHead);
    if (lines.empty() || lines[0].substr(0, head.size()) != head) {
        why = "it is not a ray file check written by this program";
        return false;
    }
    // A CR would stay inside every line and spoil each later test, so CRLF line ends get a message
    // of their own.
    if (text.find("\r\n") != std::string_view::npos) {
        why = "its line ends were changed to CRLF";
        return false;
    }
    const std::string_view version = lines[0].substr(head.size());
    if (version != kVersion && version != kVersionOfRunSettings && version != kVersionWithoutSettings) {
        why = "it is of another version (\"" + ShownText(lines[0].substr(0, 40)) + "\")";
        return false;
    }
    // Version 3 holds 19 settings, version 2 holds 9 and version 1 none. With the head, name,
    // CLUSTER_ORDER, BANDS, LATE, WHOLE and CHECK lines that makes 7 + settings, for example 26
    // for version 3.
    const std::size_t settings = version == kVersion ? kSettings : version == kVersionOfRunSettings ? kRunSettings : 0;
    const std::size_t count = 7 + settings;
    auto damaged = [&why](std::size_t line) {
        why = utilFormat("it is damaged (line %u)", static_cast<unsigned>(line + 1));
        return false;
    };
    // at != text.size() catches text left over after reading stopped at the line limit.
    if (lines.size() != count || at != text.size()) {
        static_assert(kSettings == 19 && kRunSettings == 9, "the counts in the message below");
        why = std::string("it is damaged (it does not hold ") +
              (settings == 0              ? "seven"
               : settings == kRunSettings ? "sixteen"
                                          : "twenty-six") +
              " lines)";
        return false;
    }
    // Its own digest first: any change to it is told as damage.
    std::vector<std::string_view> w = Words(lines[count - 1]);
    std::uint64_t self = 0;
    if (w.size() != 2 || w[0] != "CHECK" || !Hex(w[1], self)) return damaged(count - 1);
    TextDigest digest;
    // The digest covers the text from its start up to the CHECK line, found by that line's offset
    // in text, as FormatRayFileCheck digested it.
    digest.Add(text.substr(0, static_cast<std::size_t>(lines[count - 1].data() - text.data())));
    if (digest.Hash() != self) {
        why = "it is damaged (its own digest does not match its lines)";
        return false;
    }
    const std::string_view name = lines[1];
    // A single file name of at most 255 bytes with no path separator and no control character.
    if (name.empty() || name.size() > 255 || name.find_first_of("/\\") != std::string_view::npos ||
        std::any_of(name.begin(), name.end(),
                    [](char ch) { return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f; }))
        return damaged(1);
    c.rayFile = std::string(name);
    long long setting = 0;
    std::uint64_t order = 0, bands = 0;
    w = Words(lines[2]);
    // The setting runs from -1 up to the int maximum and the order fits 31 bits, so both fit the
    // int and uint32_t fields.
    if (w.size() != 3 || w[0] != "CLUSTER_ORDER" || !SignedNumber(w[1], setting) || !Number(w[2], order) ||
        setting < -1 || setting > 0x7FFFFFFF || order > 0x7FFFFFFF)
        return damaged(2);
    w = Words(lines[3]);
    if (w.size() != 2 || w[0] != "BANDS" || !Number(w[1], bands) || bands == 0 || bands > 64) return damaged(3);
    c.clusterSetting = static_cast<int>(setting);
    c.clusterOrder = static_cast<std::uint32_t>(order);
    c.bands = static_cast<std::uint32_t>(bands);
    // The settings by name in their order, each value a number as the run wrote it.
    for (std::size_t k = 0; k < settings; ++k) {
        const std::string_view line = lines[4 + k], setting = kSettingNames[k];
        // The value is what follows the name and one blank; min keeps substr in range when the
        // line is shorter than that.
        const std::string_view value = line.substr(std::min(line.size(), setting.size() + 1));
        // The first kRunSettings values must look like numbers, the later ones like text values.
        if (line.substr(0, setting.size()) != setting || line.size() <= setting.size() || line[setting.size()] != ' ' ||
            !(k < kRunSettings ? SettingValue(value) : TextValue(value)))
            return damaged(4 + k);
        c.settings.emplace_back(std::string(setting), std::string(value));
    }
    const std::size_t late = 4 + settings;
    w = Words(lines[late]);
    if (w.size() != 4 || w[0] != "LATE" || !Number(w[1], c.lateBytes) || !Number(w[2], c.lateRecords) ||
        !Hex(w[3], c.lateHash))
        return damaged(late);
    w = Words(lines[late + 1]);
    if (w.size() != 4 || w[0] != "WHOLE" || !Number(w[1], c.bytes) || !Number(w[2], c.records) || !Hex(w[3], c.hash))
        return damaged(late + 1);
    // Figures no run writes together: a record is a line, and the late part is the file's start.
    if (c.lateBytes > c.bytes || c.lateRecords > c.records || c.records > c.bytes || c.lateRecords > c.lateBytes ||
        (c.clusterSetting >= 0 && c.clusterOrder != static_cast<std::uint32_t>(c.clusterSetting))) {
        // For example, 10 records in 5 bytes is refused, and so is a setting of 2 with an order of
        // 3.
        why = "its figures disagree with each other";
        return false;
    }
    return true;
}

// The late digest gets only the bytes still short of lateBytes_, measured by what the whole digest
// has taken. For example, with lateBytes_ 100, the whole digest at 90 and a piece of 30 bytes, the
// late digest gets 10 bytes and the whole digest all 30.
void RayFileDigests::Add(std::string_view piece)
{
    if (whole.Bytes() < lateBytes_)
        late.Add(piece.substr(
            0, static_cast<std::size_t>(std::min<std::uint64_t>(lateBytes_ - whole.Bytes(), piece.size()))));
    whole.Add(piece);
}

// Both digests are reset before the open, so a file that cannot be opened leaves them empty.
// Returns false on a failed open or a read error; the digests then hold what was read.
bool DigestRayFile(const std::string& path, std::uint64_t lateBytes, TextDigest& late, TextDigest& whole)
{
    RayFileDigests digests(lateBytes);
    CheckFile f(std::fopen(path.c_str(), "rb"));
    late = TextDigest();
    whole = TextDigest();
    if (!f) return false;
    std::vector<char> chunk(1 << 20);
    std::size_t got = 0;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), f.get())) > 0)
        digests.Add(std::string_view(chunk.data(), got));
    late = digests.late;
    whole = digests.whole;
    return std::ferror(f.get()) == 0;
}

// Digests the file with each CR that comes before an LF removed. Returns true only when at least
// one such pair was found and the result matches the check's record count, byte count and whole
// hash.
bool LineEndsChangedToCrlf(const std::string& path, const RayFileCheck& check)
{
    CheckFile f(std::fopen(path.c_str(), "rb"));
    if (!f) return false;
    // The file with every CR before an LF taken out, digested.
    TextDigest lf;
    std::uint64_t crlf = 0;
    bool pending = false;  // a CR ended the previous piece
    std::vector<char> chunk(1 << 20);
    std::string text;
    std::size_t got = 0;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), f.get())) > 0) {
        text.clear();
        // A CR that ended the last chunk is dropped when this chunk starts with LF; otherwise it
        // is put back before this chunk's text.
        if (pending) {
            if (chunk[0] == '\n')
                ++crlf;
            else
                text += '\r';
            pending = false;
        }
        for (std::size_t k = 0; k < got; ++k) {
            // Testing k + 1 == got first means chunk[k + 1] is read only within this chunk's data.
            if (chunk[k] == '\r' && k + 1 == got) {
                pending = true;
            } else if (chunk[k] == '\r' && chunk[k + 1] == '\n') {
                ++crlf;
            } else {
                text += chunk[k];
            }
        }
        lf.Add(text);
    }
    // A CR at the very end of the file had no LF after it, so it stays in the digest.
    if (pending) lf.Add("\r");
    return crlf > 0 && lf.Lines() == check.records && lf.Bytes() == check.bytes && lf.Hash() == check.hash;
}

// Tests the records, the bytes, the late part and then the whole hash, and reports the first
// difference found. An empty string means the digests agree with the check. The late part is the
// start of the file, so a change there is reported before any change in the records after it.
std::string RayFileDifference(const RayFileCheck& c, const TextDigest& late, const TextDigest& whole)
{
    auto count = [](std::uint64_t v) { return static_cast<unsigned long long>(v); };
    if (whole.Lines() != c.records)
        return utilFormat("it holds %llu records where the run wrote %llu", count(whole.Lines()), count(c.records));
    if (whole.Bytes() != c.bytes)
        return utilFormat("it holds %llu bytes where the run wrote %llu", count(whole.Bytes()), count(c.bytes));
    if (late.Lines() != c.lateRecords || late.Hash() != c.lateHash)
        return utilFormat("its first %llu records (the late arrivals, written while tracing) are not those the run "
                          "wrote there: records were moved, reordered or changed",
                          count(c.lateRecords));
    // lateRecords + 1 is the first record after the late part, counted from 1.
    if (whole.Hash() != c.hash)
        return utilFormat("its records from record %llu on (the clustered early arrivals) are not those the run "
                          "wrote there: records were moved, reordered or changed",
                          count(c.lateRecords + 1));
    return "";
}

// The check the run kept beside a pair's ray file, refused unless it is whole, of this version
// and written for that file.
RayFileCheck ReadRayFileCheck(const std::string& path, const std::string& rayFile, unsigned bands)
{
    constexpr std::uintmax_t kMostBytes = 4096;  // a check is a few hundred bytes
    // Each refusal goes through ShowErrorAndThrowExit with status 1, naming the path and the
    // reason.
    auto refuse = [&path](const std::string& why) {
        ShowErrorAndThrowExit(
            1, utilFormat("Ray file check %s: %s.\nIt cannot be trusted to rebuild from the ray files; run the "
                          "simulation again.\nNo results were changed.\n",
                          path.c_str(), why.c_str()));
    };
    std::error_code ec;
    // Passing ec keeps the filesystem calls from throwing; a failed test counts as not a regular
    // file.
    if (!fs::is_regular_file(path, ec)) refuse("it is not a regular file");
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) refuse("it cannot be read");
    // The size is tested before the read, so an oversized file is never loaded.
    if (size > kMostBytes) refuse("it is damaged (too long)");
    std::string text(static_cast<std::size_t>(size), '\0');
    CheckFile f(std::fopen(path.c_str(), "rb"));
    // A short read is refused too, for example when the file shrank after its size was taken.
    if (!f || std::fread(text.data(), 1, text.size(), f.get()) != text.size()) refuse("it cannot be read");
    RayFileCheck check;
    std::string why;
    if (!ParseRayFileCheck(text, check, why)) refuse(why);
    // A well-formed check must also name this ray file and this band count; a check written for 10
    // bands is refused for a run with 8.
    if (check.rayFile != rayFile) refuse("it was written for " + ShownText(check.rayFile) + ", not for " + rayFile);
    if (check.bands != bands) refuse(utilFormat("it was written for %u bands, not %u", check.bands, bands));
    return check;
}
