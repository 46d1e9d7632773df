#include "geometry/ShownText.h"

#include <gtest/gtest.h>

#include <string>

// Text from outside: control characters escaped, the rest (UTF-8 included) as it is.
TEST(ShownText, EscapesControlCharacters)
{
    EXPECT_EQ(ShownText("SORVI-RAY-CHECK 1\r"), "SORVI-RAY-CHECK 1\\r");
    EXPECT_EQ(ShownText(std::string("a\x1b[2J\t\n\x7f\x01 z\xc3\xa9", 13)), "a\\x1b[2J\\t\\n\\x7f\\x01 z\xc3\xa9");
    EXPECT_EQ(ShownText(std::string("\0b", 2)), "\\x00b");
}
