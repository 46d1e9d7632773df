/*
 * Text helpers of the shared code: a printf-like formatter for error texts, line-based reading of
 * text files, key = value lookups, number parsing, and small numeric and printing helpers. The
 * error texts of ErrorMessage pass through FormatText, which cuts them at 511 characters, and then
 * through ShowErrorText, which sends them to the installed handler or the thread's held output.
 * The file readers share utilReadLine, which keeps each line's line feed and turns "\r\n" into
 * "\n". FindKeyValue, the key readers and utilReadFloatVector open files through utilOpenFile,
 * which shows an error and returns null when a file cannot be opened. Numbers are parsed by
 * utilAtoi and utilAtof on top of std::from_chars, so the locale plays no part.
 */
#include "geometry/util.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <system_error>
#include <unistd.h>

#include "geometry/ErrorHandler.h"
#include "geometry/ShownText.h"

namespace {

// The longest text the error box shows (its buffer holds 512 characters with the zero).
constexpr std::size_t kMaxMessage = 511;

// One conversion's flags, width and precision as FormatText parses them.
struct Spec {
    bool left = false;  // '-': pad on the right
    bool zero = false;  // '0': pad with zeros
    int width = 0;
    int precision = -1;  // -1: none given
};

// Appends text to out padded to spec.width: with '-' the spaces go after it ('-' wins over '0'),
// with '0' zeros go before it, else spaces go before it; a text as wide as the width or wider is
// appended unchanged.
void Pad(std::string& out, const std::string& text, const Spec& spec, bool signAware)
{
    const std::size_t width = static_cast<std::size_t>(spec.width);
    if (text.size() >= width) {
        out += text;
        return;
    }
    const std::size_t fill = width - text.size();
    if (spec.left) {
        out += text;
        out.append(fill, ' ');
    } else if (spec.zero) {
        // The sign stays in front of the zeros: "-007".
        std::size_t start = 0;
        if (signAware && !text.empty() && (text[0] == '-' || text[0] == '+')) {
            out += text[0];
            start = 1;
        }
        out.append(fill, '0');
        out.append(text, start, std::string::npos);
    } else {
        out.append(fill, ' ');
        out += text;
    }
}

// Writes the digits of magnitude in base 10 or 16, lowest first, and then applies the precision as
// a minimum digit count: 7 with %5.3d becomes "007" and then, padded with spaces, "  007"; zero
// with precision 0 gives no digits at all.
void FormatInteger(std::string& out, std::uintmax_t magnitude, bool negative, int base, bool upper, Spec spec)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    do {
        text.insert(text.begin(), digits[magnitude % base]);
        magnitude /= base;
    } while (magnitude != 0);
    if (spec.precision >= 0) {
        if (spec.precision == 0 && text == "0") text.clear();
        if (text.size() < static_cast<std::size_t>(spec.precision))
            text.insert(0, static_cast<std::size_t>(spec.precision) - text.size(), '0');
        spec.zero = false;  // a precision overrides zero padding, as in printf
    }
    // The minus goes before the precision's zeros: -7 with precision 3 is "-007" before any width
    // padding.
    if (negative) text.insert(text.begin(), '-');
    Pad(out, text, spec, true);
}

// Formats through std::to_chars with the conversion's notation and precision (6 when none is
// given, at most 400), after narrowing a long double to double; a conversion that fails prints
// "?".
void FormatFloating(std::string& out, long double value, char conv, Spec spec)
{
    const bool upper = conv == 'E' || conv == 'G';
    const char lower = static_cast<char>(upper ? conv - 'A' + 'a' : conv);
    const std::chars_format fmt = lower == 'f'   ? std::chars_format::fixed
                                  : lower == 'e' ? std::chars_format::scientific
                                                 : std::chars_format::general;
    const int precision = spec.precision < 0 ? 6 : std::min(spec.precision, 400);
    // Large enough for any double in fixed notation with the capped precision.
    std::vector<char> buf(static_cast<std::size_t>(precision) + 5000);
    const double v = static_cast<double>(value);
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), v, fmt, precision);
    std::string text = res.ec == std::errc() ? std::string(buf.data(), res.ptr) : std::string("?");
    // Upper-case conversions upper-case every letter, so "inf" and "1e+10" print as "INF" and
    // "1E+10".
    if (upper)
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Zeros in front of "inf" or "nan" would not read as a number, so those are padded with spaces
    // instead.
    if (!std::isfinite(v)) spec.zero = false;
    Pad(out, text, spec, true);
}

// printf-like formatting with the conversions the error box knows; see util.h.
std::string FormatText(const char* format, va_list args)
{
    std::string out;
    if (!format) return out;
    const char* p = format;
    // Reading stops once the output passes 511 characters, and the text is cut back to 511 at the
    // end, so arguments after that point are never taken.
    while (*p && out.size() <= kMaxMessage) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        ++p;
        if (*p == '\0') break;  // a lone '%' at the end produces nothing
        if (*p == '%') {
            out += '%';
            ++p;
            continue;
        }
        // Flags are read in one order only: a single '-', then any '0's; a '*' width is not read
        // and falls to the default case as an unknown conversion.
        Spec spec;
        if (*p == '-') {
            spec.left = true;
            ++p;
        }
        while (*p == '0') {
            spec.zero = true;
            ++p;
        }
        while (*p >= '0' && *p <= '9') {
            // The cap keeps a long run of digits from overflowing an int and bounds the padding.
            spec.width = std::min(spec.width * 10 + (*p - '0'), 10000);
            ++p;
        }
        if (*p == '.') {
            ++p;
            // A '.' with no digits after it means precision 0, as in printf.
            spec.precision = 0;
            while (*p >= '0' && *p <= '9') {
                spec.precision = std::min(spec.precision * 10 + (*p - '0'), 10000);
                ++p;
            }
        }
        // Length modifiers: they only choose how wide the argument is.
        enum { kInt, kChar, kShort, kLong, kLongLong, kSize, kMax, kLongDouble } len = kInt;
        if (*p == 'h') {
            ++p;
            len = kShort;
            if (*p == 'h') {
                ++p;
                len = kChar;
            }
        } else if (*p == 'l') {
            ++p;
            len = kLong;
            if (*p == 'l') {
                ++p;
                len = kLongLong;
            }
        } else if (*p == 'z') {
            ++p;
            len = kSize;
        } else if (*p == 'j') {
            ++p;
            len = kMax;
        } else if (*p == 'L') {
            ++p;
            len = kLongDouble;
        }
        const char conv = *p;
        // A format that ends inside a conversion, such as "%5", produces nothing for it.
        if (conv == '\0') break;
        ++p;
        switch (conv) {
        case 's': {
            const char* s = va_arg(args, const char*);
            // A null string prints as "(null)"; a precision cuts the text to that many bytes
            // before it is padded.
            std::string text = s ? s : "(null)";
            if (spec.precision >= 0 && text.size() > static_cast<std::size_t>(spec.precision))
                text.resize(static_cast<std::size_t>(spec.precision));
            Pad(out, text, spec, false);
            break;
        }
        case 'c': {
            // A char argument arrives promoted to int.
            const char c = static_cast<char>(va_arg(args, int));
            Pad(out, std::string(1, c), spec, false);
            break;
        }
        case 'd':
        case 'i': {
            std::intmax_t v;
            switch (len) {
            case kLong:
                v = va_arg(args, long);
                break;
            case kLongLong:
                v = va_arg(args, long long);
                break;
            case kSize:
                v = static_cast<std::intmax_t>(va_arg(args, std::size_t));
                break;
            case kMax:
                v = va_arg(args, std::intmax_t);
                break;
            // Short and char arguments arrive promoted to int and are narrowed back here, so %hhd
            // of 200 prints -56.
            case kShort:
                v = static_cast<short>(va_arg(args, int));
                break;
            case kChar:
                v = static_cast<signed char>(va_arg(args, int));
                break;
            default:
                v = va_arg(args, int);
                break;
            }
            const bool negative = v < 0;
            // Negate as unsigned so the most negative value survives.
            const std::uintmax_t mag =
                negative ? std::uintmax_t(0) - static_cast<std::uintmax_t>(v) : static_cast<std::uintmax_t>(v);
            FormatInteger(out, mag, negative, 10, false, spec);
            break;
        }
        case 'u':
        case 'x':
        case 'X': {
            std::uintmax_t v;
            switch (len) {
            case kLong:
                v = va_arg(args, unsigned long);
                break;
            case kLongLong:
                v = va_arg(args, unsigned long long);
                break;
            case kSize:
                v = va_arg(args, std::size_t);
                break;
            case kMax:
                v = va_arg(args, std::uintmax_t);
                break;
            case kShort:
                v = static_cast<unsigned short>(va_arg(args, unsigned int));
                break;
            case kChar:
                v = static_cast<unsigned char>(va_arg(args, unsigned int));
                break;
            default:
                v = va_arg(args, unsigned int);
                break;
            }
            // %x and %X print in base 16 with no prefix, %u in base 10; all three read unsigned
            // values.
            FormatInteger(out, v, false, conv == 'u' ? 10 : 16, conv == 'X', spec);
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G': {
            const long double v =
                len == kLongDouble ? va_arg(args, long double) : static_cast<long double>(va_arg(args, double));
            // %F is handled as %f; an 'L' conversion reads a long double argument, every other
            // floating conversion reads a double.
            FormatFloating(out, v, conv == 'F' ? 'f' : conv, spec);
            break;
        }
        default:
            // Unknown conversion: nothing is produced and no argument is taken.
            break;
        }
    }
    if (out.size() > kMaxMessage) out.resize(kMaxMessage);
    return out;
}

// A mode counts as writing only when it starts with 'w' or 'a'; "r+" counts as reading.
bool IsWriteMode(const char* modo)
{
    return modo && (modo[0] == 'w' || modo[0] == 'a');
}

// The runtime here knows no text mode: drop the 't' of "rt", "wt", "at".
std::string PosixMode(const char* modo)
{
    std::string m;
    for (const char* c = modo; c && *c; ++c)
        if (*c != 't') m += *c;
    // A null mode, or one made only of 't', becomes "r".
    return m.empty() ? std::string("r") : m;
}

// Value of the first "key = value" line: the token after the first '=', ended by a blank or a
// line feed. False when no usable line exists (no file, no key, no '=', no value).
bool FindKeyValue(const char* VarName, const char* FileName, std::string& value)
{
    FILE* fid = utilOpenFile(FileName, "rt");
    if (!fid) return false;
    std::string line;
    bool found = false;
    while (utilReadLine(fid, line)) {
        if (line.empty() || line[0] == '#') continue;
        // The key may sit anywhere in the line ("rays" also matches "max_rays = 5"), and a null
        // key matches every line that does not start with '#'.
        if (line.find(VarName ? VarName : "") == std::string::npos) continue;
        // The first line with the key decides, as the file's readers always did.
        const std::size_t eq = line.find('=');
        // A line that holds the key but no '=' or no value still ends the search, and the result
        // is false.
        if (eq != std::string::npos) {
            std::size_t b = line.find_first_not_of(" \n\t", eq + 1);
            if (b != std::string::npos) {
                // The value runs to the next blank, tab or line feed: "rays = 1000 # n" gives
                // "1000".
                std::size_t e = line.find_first_of(" \n\t", b);
                value = line.substr(b, e == std::string::npos ? std::string::npos : e - b);
                found = true;
            }
        }
        break;
    }
    std::fclose(fid);
    return found;
}

}  // namespace

// ---- Error box -------------------------------------------------------------------------------

int ErrorMessage(char* Msg)
{
    // A null text is shown as "(null)".
    return ShowErrorText(Msg ? std::string(Msg) : std::string("(null)"));
}

int ErrorMessage(const std::string& Msg)
{
    return ShowErrorText(Msg);
}

void ErrorMessage(const char* format, ...)
{
    // Formats with FormatText, not the C library's printf, so only its conversions work and the
    // text is already cut at 511 characters; the handler's answer is dropped.
    va_list args;
    va_start(args, format);
    std::string text = FormatText(format, args);
    va_end(args);
    ShowErrorText(text);
}

// ---- Text files ------------------------------------------------------------------------------

FILE* utilOpenFile(const char* arquivo, const char* modo)
{
    // The mode loses its 't' through PosixMode, and a null name opens nothing. On failure the
    // error box names the file, escaped by ShownText, with escrita for 'w' and 'a' modes and
    // leitura otherwise, and null is returned.
    FILE* fid = arquivo ? std::fopen(arquivo, PosixMode(modo).c_str()) : nullptr;
    if (!fid)
        ErrorMessage("\n O arquivo %s nao pode ser aberto para %s!\n", arquivo ? ShownText(arquivo).c_str() : "(null)",
                     IsWriteMode(modo) ? "escrita" : "leitura");
    return fid;
}

FILE* utilOpenFile(const std::string& arquivo, const char* modo)
{
    return utilOpenFile(arquivo.c_str(), modo);
}

bool utilFileExist(const char* arquivo)
{
    if (!arquivo) return false;
    std::error_code ec;
    // A folder counts as no file, since fopen can succeed on a folder on POSIX systems.
    if (std::filesystem::is_directory(arquivo, ec)) return false;
    FILE* fid = std::fopen(arquivo, "r");
    if (!fid) return false;
    std::fclose(fid);
    return true;
}

bool utilFileExist(const std::string& arquivo)
{
    return utilFileExist(arquivo.c_str());
}

bool utilReadLine(FILE* fid, std::string& line)
{
    // Reads bytes up to and including the next line feed, so every line but an unterminated last
    // one ends in '\n'. The line is cleared first, and the result is false only when nothing was
    // read, at end of file or on a read error.
    line.clear();
    if (!fid) return false;
    int c;
    while ((c = std::fgetc(fid)) != EOF) {
        line += static_cast<char>(c);
        if (c == '\n') break;
    }
    if (line.empty()) return false;
    // Files written on Windows: "...\r\n" reads as "...\n".
    if (line.back() == '\n') {
        if (line.size() >= 2 && line[line.size() - 2] == '\r') line.erase(line.size() - 2, 1);
    } else if (line.back() == '\r') {
        line.pop_back();
    }
    return true;
}

int utilBusca(FILE* fid, const char* texto, std::string& temp)
{
    const char* key = texto ? texto : "";
    // Scans forward from the current position for the first line that contains texto anywhere. On
    // success that line, with its line feed, stays in temp and the file stands just after it;
    // otherwise temp is empty and the file is at its end.
    while (utilReadLine(fid, temp))
        if (temp.find(key) != std::string::npos) return 1;
    return 0;
}

int utilBusca(FILE* fid, const char* texto)
{
    std::string temp;
    return utilBusca(fid, texto, temp);
}

int utilBuscaExata(FILE* fid, const char* texto, std::string& temp)
{
    const char* key = texto ? texto : "";
    while (utilReadLine(fid, temp)) {
        // The line without its line feed must equal texto whole: with texto "END", "END\n" matches
        // but "END 1\n" and "ENDS\n" do not.
        const std::size_t nl = temp.find('\n');
        if (temp.compare(0, nl, key) == 0) return 1;
    }
    return 0;
}

int utilGetNumLineItems(const std::string& line)
{
    // Counts blanks and line feeds: "1 2 3\n" gives 3, the item count of a line whose items are
    // parted by single blanks and that ends in a line feed; doubled blanks count twice and tabs
    // not at all.
    return static_cast<int>(std::count_if(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\n'; }));
}

long utilGetFileSize(const char* FileName)
{
    std::error_code ec;
    // Only a regular file whose size can be read and that opens for reading passes; anything else,
    // folders included, shows an error and throws SorviExit with status 1, so no caller gets a
    // size for a missing file.
    const bool regular = FileName && std::filesystem::is_regular_file(FileName, ec);
    const auto size = regular ? std::filesystem::file_size(FileName, ec) : 0;
    FILE* probe = regular && !ec ? std::fopen(FileName, "rb") : nullptr;
    if (!probe) {
        ShowErrorAndThrowExit(1, std::string("utilGetFileSize : Error Opening File ") +
                                     (FileName ? FileName : "(null)") + "\n");
    }
    std::fclose(probe);
    return static_cast<long>(size);
}

int utilReadIntValueData(const char* VarName, const char* FileName)
{
    std::string value;
    // A file that cannot be opened has already shown the open error from utilOpenFile; -1 is
    // returned both for a missing key and for a stored -1.
    if (!FindKeyValue(VarName, FileName, value)) {
        std::printf("utilReadIntValueData : Value '%s' not found in file '%s'\n RETURNING -1\n", VarName, FileName);
        return -1;
    }
    // A value that is not a number reads as 0, and one beyond the int range as INT_MIN or INT_MAX.
    return utilAtoi(value.c_str());
}

float utilReadFloatValueData(const char* VarName, const char* FileName)
{
    std::string value;
    if (!FindKeyValue(VarName, FileName, value)) {
        std::printf("utilReadFloatValueData : Value '%s' not found in file '%s'\n RETURNING -1\n", VarName, FileName);
        return -1.0f;
    }
    // A value that is not a number reads as 0.
    return static_cast<float>(utilAtof(value.c_str()));
}

void utilReadCharValueData(const char* VarName, const char* FileName, std::string& Value)
{
    if (!FindKeyValue(VarName, FileName, Value)) {
        std::printf("utilReadCharValueData : Value '%s' not found in file '%s'\n RETURNING NULL\n", VarName, FileName);
        // After a failure Value holds the text "NULL".
        Value = "NULL";
    }
}

unsigned int utilReadFloatVector(const char* FileName, std::vector<float>& data)
{
    data.clear();
    FILE* fid = utilOpenFile(FileName, "rt");
    if (!fid) return 0;
    std::string line;
    while (utilReadLine(fid, line)) {
        // One number per line: leading blanks and tabs are skipped, lines with nothing else are
        // skipped, only the first number of a line is read, and a line that does not start with a
        // number gives 0. A file that cannot be opened leaves data empty and returns 0.
        const char* s = line.c_str();
        while (*s == ' ' || *s == '\t') ++s;
        if (*s == '\n' || *s == '\0') continue;
        data.push_back(static_cast<float>(utilAtof(s)));
    }
    std::fclose(fid);
    return static_cast<unsigned int>(data.size());
}

int utilAtoi(const char* text)
{
    if (!text) return 0;
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r') ++text;
    // std::from_chars takes no leading '+', so it is stepped over here; "+-5" would then read as
    // -5, so it is refused and gives 0.
    if (*text == '+') {
        ++text;
        if (*text == '-') return 0;
    }
    long long v = 0;
    auto res = std::from_chars(text, text + std::strlen(text), v);
    // Out of range saturates by sign ("99999999999" gives INT_MAX); a value that fits a long long
    // is clamped to the int range the same way, and text after the digits is ignored ("12abc"
    // gives 12).
    if (res.ec == std::errc::result_out_of_range) return *text == '-' ? INT_MIN : INT_MAX;
    // Text with no digits gives 0.
    if (res.ec != std::errc()) return 0;
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

double utilAtof(const char* text)
{
    if (!text) return 0.0;
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r') ++text;
    if (*text == '+') {
        ++text;
        if (*text == '-') return 0.0;
    }
    double v = 0.0;
    auto res = std::from_chars(text, text + std::strlen(text), v);
    if (res.ec == std::errc::result_out_of_range) {
        // Overflow becomes infinity and underflow zero, as with strtod.
        const bool negative = *text == '-';
        // Underflow is told from the sign of the exponent: "1e-999" gives 0 and "-1e999" gives
        // minus infinity.
        const char* e = std::strpbrk(text, "eE");
        const bool tiny = e && e[1] == '-';
        v = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        return negative ? -v : v;
    }
    if (res.ec != std::errc()) return 0.0;
    return v;
}

// ---- Printing --------------------------------------------------------------------------------

void printData(const float* data, unsigned int N)
{
    // Each value with two decimals and a trailing blank, then one line feed: {1, 2.5} prints "1.00
    // 2.50 \n".
    for (unsigned int i = 0; i < N; ++i) std::printf("%1.2f ", data[i]);
    std::printf("\n");
}

void printData(const float* data, unsigned int N, const char* title)
{
    // A null title prints as empty, leaving ": " before the values.
    std::printf("%s: ", title ? title : "");
    printData(data, N);
}

void utilPlotFloat(const float*, unsigned int) {}

// ---- Numeric helpers -------------------------------------------------------------------------

float utilGetMaxAbs(const float* Data, unsigned long N)
{
    // Starts from 0, so an empty array gives 0; NaN elements never compare greater and are passed
    // over.
    float m = 0.0f;
    for (unsigned long i = 0; i < N; ++i)
        if (std::fabs(Data[i]) > m) m = std::fabs(Data[i]);
    return m;
}

float utilGetMax(const float* Data, unsigned long N)
{
    // An empty array gives minus infinity, and utilGetMin gives plus infinity; NaN elements are
    // passed over in both.
    float m = -std::numeric_limits<float>::infinity();
    for (unsigned long i = 0; i < N; ++i)
        if (Data[i] > m) m = Data[i];
    return m;
}

float utilGetMin(const float* Data, unsigned long N)
{
    float m = std::numeric_limits<float>::infinity();
    for (unsigned long i = 0; i < N; ++i)
        if (Data[i] < m) m = Data[i];
    return m;
}

float utilRandSign()
{
    // std::rand() % 2 picks 0 or 1, which map to -1 or +1; this uses the C library's shared
    // generator, seeded by srand.
    return static_cast<float>(2 * (std::rand() % 2) - 1);
}

void utilInt2BinaryString(unsigned int x, unsigned int NBins, char* outstring)
{
    for (unsigned int i = 0; i < NBins; ++i) {
        // Writes exactly NBins characters, the lowest bit last, and no terminating zero; bins past
        // 32 are '0', which keeps the shift in range: x = 5 with NBins = 4 gives "0101".
        const unsigned int bit = i < 32 ? (x >> i) & 1u : 0u;
        outstring[NBins - 1 - i] = bit ? '1' : '0';
    }
}

void utilInt2Binary(unsigned int x, unsigned int NBins, unsigned int* outstring)
{
    // The same digits as the numbers 0 and 1, most significant first.
    for (unsigned int i = 0; i < NBins; ++i) outstring[NBins - 1 - i] = i < 32 ? (x >> i) & 1u : 0u;
}

bool utilFloatCmp(float f1, float f2)
{
    // A strict less-than, usable as a sort comparator.
    return f1 < f2;
}

float utilSign(float x)
{
    // Zero and NaN count as positive and give 1.
    return x < 0 ? -1.0f : 1.0f;
}

short utilBigToLittleEndian(short x)
{
    // Swaps the two bytes whatever the machine's byte order: 0x1234 becomes 0x3412.
    const auto u = static_cast<unsigned short>(x);
    return static_cast<short>(static_cast<unsigned short>((u >> 8) | (u << 8)));
}

float utilRand(float MinVal, float MaxVal)
{
    // One generator per thread, seeded once from std::random_device, so threads never share its
    // state.
    thread_local std::mt19937 gen{std::random_device{}()};
    // The bounds may come in either order; equal bounds return that value without a draw.
    const float lo = std::min(MinVal, MaxVal);
    const float hi = std::max(MinVal, MaxVal);
    std::uniform_real_distribution<float> dist(lo, hi);
    const float v = lo == hi ? lo : dist(gen);
    // Keeps the draw at or below hi even when float rounding reaches it.
    return std::min(v, hi);
}

float utilPrecision(float num, int precision)
{
    // Cuts toward zero rather than rounding: 3.14159 with precision 2 becomes 314.159, then 314,
    // then 3.14 as near as a float holds it; a negative precision cuts whole digits, so 1234 with
    // -2 gives 1200.
    const double scale = std::pow(10.0, precision);
    return static_cast<float>(std::trunc(static_cast<double>(num) * scale) / scale);
}

long utilReadLongBuffer(int handle, int* buffer, long items)
{
    // Reads items ints' worth of bytes from the descriptor in chunks of at most 32767 bytes,
    // retrying reads cut short by a signal and stopping at end of file or on another error; it
    // returns how many whole ints arrived, so the bytes of a partial last int are not counted.
    if (!buffer || items <= 0) return 0;
    char* dst = reinterpret_cast<char*>(buffer);
    const std::size_t total = static_cast<std::size_t>(items) * sizeof(int);
    std::size_t done = 0;
    while (done < total) {
        const std::size_t chunk = std::min<std::size_t>(total - done, 32767);
        const ssize_t got = ::read(handle, dst + done, chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<long>(done / sizeof(int));
}

std::string utilFormat(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    va_list copy;
    va_copy(copy, args);
    // Measures the text with a first vsnprintf on a copy of the arguments, since one pass uses up
    // a va_list, then writes into a string of that size; the +1 leaves room for the zero that
    // vsnprintf writes into the string's own terminator slot. A formatting error (a negative
    // length) or an empty result gives an empty string.
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, fmt, args);
    va_end(args);
    return text;
}
