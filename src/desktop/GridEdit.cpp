/*
 * Parses and formats cell texts independently of the locale and builds the refusal messages the
 * editing pages show. ParseNumber trims the text, strips one leading plus and lets std::from_chars
 * read the rest, so the process locale never changes what a number means. Fixed2 makes the reverse
 * trip with a comma-to-dot pass. The name helpers replace blanks and check a name against its
 * list. Each checker returns an empty string to accept a text and the message to show otherwise.
 */
#include "desktop/GridEdit.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace GridEdit {
namespace {

bool IsBlank(char c)
{
    // Cast to unsigned char because isspace is undefined for negative values, which bytes of UTF-8
    // text can be.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string Trimmed(const std::string& text)
{
    // Trims both ends by index; an all-blank text yields an empty string.
    size_t first = 0, last = text.size();
    while (first < last && IsBlank(text[first])) ++first;
    while (last > first && IsBlank(text[last - 1])) --last;
    return text.substr(first, last - first);
}

}  // namespace

std::optional<double> ParseNumber(const std::string& text)
{
    std::string t = Trimmed(text);
    // from_chars takes a leading minus only.
    if (!t.empty() && t[0] == '+') {
        // One plus is removed; a second sign after it, as in "+-1" or "++1", is refused.
        t.erase(0, 1);
        if (!t.empty() && (t[0] == '+' || t[0] == '-')) return std::nullopt;
    }
    // A text that was empty after trimming, or was only "+", is no number.
    if (t.empty()) return std::nullopt;
    double value = 0.0;
    // from_chars ignores the locale and never accepts a second sign.
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    // The whole text must be consumed, so "1.5x" is refused; an out-of-range value sets ec, and
    // "inf" or "nan" fail isfinite.
    if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

double Clamp01(double value)
{
    // A NaN fails both comparisons and is returned unchanged.
    return value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
}

int FittedColumnWidth(int width, int widestText)
{
    // A widest text of zero or less keeps the width as set; width 60 with text 70 gives max(60,
    // 82) = 82.
    return widestText > 0 ? std::max(width, widestText + kColumnPadding) : width;
}

std::string Fixed2(double value)
{
    char text[64];
    // Formatted in the thread's locale, so 0.5 may come out as "0,50" before the loop below makes
    // it "0.50".
    std::snprintf(text, sizeof text, "%1.2f", value);
    std::string s = text;
    for (char& c : s)
        if (c == ',') c = '.';  // the interface thread may run in a comma locale
    return s;
}

std::string NewName(const char* format, unsigned number)
{
    char text[64];
    // The number is passed as int to match a %d format; snprintf cuts any name longer than 63
    // characters.
    std::snprintf(text, sizeof text, format, static_cast<int>(number));
    return text;
}

std::string NameFromCell(const std::string& text)
{
    std::string name = text;
    // Each character isspace accepts becomes '_', so "Brick wall" gives "Brick_wall".
    for (char& c : name)
        if (IsBlank(c)) c = '_';
    return name;
}

std::string CheckName(const std::string& name, const std::vector<std::string>& names, int row, const std::string& kind)
{
    if (name.empty()) return "The " + kind + " needs a name.";
    // The limit counts bytes of the UTF-8 text, not characters as shown.
    if (name.size() > 511) return "The " + kind + " name is longer than 511 characters.";
    // Row `row` is skipped so that a row keeping its own name is not a duplicate; a row of -1 is
    // checked against every name.
    for (size_t i = 0; i < names.size(); ++i)
        if (static_cast<int>(i) != row && names[i] == name) return "Duplicated " + kind + ": " + name;
    return {};
}

std::string NumberRefusal(const std::string& text)
{
    if (ParseNumber(text)) return {};
    return "\"" + text + "\" is not a number.";
}

std::string CellRefusal(const std::string& cell, const std::string& range, const std::string& text)
{
    return cell + " takes " + range + ": \"" + text + "\" is refused.";
}

std::string SoundFileRefusal(const std::string& text)
{
    // Any character isspace accepts, tabs included, refuses the path.
    for (char c : text)
        if (IsBlank(c)) return "Sound file paths cannot contain blanks: " + text;
    return {};
}

}  // namespace GridEdit
