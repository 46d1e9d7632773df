#pragma once
// Text from outside the program (names of layers, materials, files and folders, text read from
// any file) as a message shows it.

#include <string>
#include <string_view>

// Every control character written as an escape ("\\r", "\\n", "\\t", "\\x1b"), so that nothing
// quoted in a message acts on the terminal or breaks the message's lines; other bytes as they are.
std::string ShownText(std::string_view text);
