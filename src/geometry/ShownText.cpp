/*
 * Copies the text byte by byte, writing carriage return, line feed and tab as two-character
 * escapes and every other byte below 0x20, and 0x7f, as a lower-case \x escape; bytes from 0x80
 * up, such as UTF-8 sequences, pass unchanged.
 */
#include "geometry/ShownText.h"

#include <cstdio>
#include <string>
#include <string_view>

std::string ShownText(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    for (const char ch : text) {
        const auto u = static_cast<unsigned char>(ch);
        if (ch == '\r')
            shown += "\\r";
        else if (ch == '\n')
            shown += "\\n";
        else if (ch == '\t')
            shown += "\\t";
        else if (u < 0x20 || u == 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", u);
            shown += escape;
        } else
            shown += ch;
    }
    return shown;
}
