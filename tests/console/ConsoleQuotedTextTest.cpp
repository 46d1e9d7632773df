// Names from a project or its folder are quoted with their control characters escaped: an
// ESC [2J in a layer or folder name is shown as "\x1b[2J" and does not clear the terminal.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "console/ConsoleTestProject.h"
#include "support/ErrorCapture.h"

using namespace console_test;
namespace fs = std::filesystem;

namespace {

const std::string kClear = "\x1b[2J";

std::string EveryReplaced(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

// A source and a receiver outside the room, their layers named with an escape: the refusal names
// both layers with the escape shown, and nothing raw reaches the message.
TEST(ConsoleQuotedText, LayerNamesInTheRefusal)
{
    ScratchDir dir;
    std::string text = BoxProject();
    text = EveryReplaced(text, "Speaker", "Spk" + kClear);
    text = EveryReplaced(text, "Listener", "Lst" + kClear);
    text = EveryReplaced(text, "1.00 1.50 1.20 202", "40.00 1.50 1.20 202");
    text = EveryReplaced(text, "3.00 1.50 1.20 0.5", "3.00 9.00 1.20 0.5");
    WriteFile(dir / "p.txt", text);
    ErrorCapture errors;
    std::string out;
    EXPECT_EQ(RunConsoleCapturing(dir.path(), {"p.txt"}, out), 1);
    const std::string said = errors.Joined() + out;
    EXPECT_NE(said.find("Source 1 (layer Spk\\x1b[2J) at (40.00, 1.50, 1.20) lies outside the room."),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("Receiver 1 (layer Lst\\x1b[2J) at (3.00, 9.00, 1.20) lies outside the room."),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find('\x1b'), std::string::npos) << said;
}

// A folder named with an escape: its run, then one pair's ray-file check removed; the rebuild's
// refusal names the missing check with the folder's escape shown.
TEST(ConsoleQuotedText, FolderNameInTheMissingCheck)
{
    ScratchDir scratch;
    const fs::path dir = scratch / ("rays" + kClear + "here");
    fs::create_directory(dir);
    std::string two = BoxProject({.rays = 202, .lateRays = 1});
    two.replace(two.find("</RECEIVERS>"), 12, "2.20 2.40 0.70 0.3 0.0 Listener\n</RECEIVERS>");
    WriteFile(dir / "box.txt", two);
    ErrorCapture errors;
    ASSERT_EQ(RunConsoleIn(dir, {"box.txt"}), 0) << errors.Joined();
    ASSERT_TRUE(fs::remove(dir / "RAYS-S001-R002-CHECK.txt"));
    std::string out;
    EXPECT_EQ(RunConsoleCapturing(dir, {"-rayfiles", "box.txt"}, out), 1);
    const std::string said = errors.Joined() + out;
    const std::string shownDir = EveryReplaced(dir.string(), kClear, "\\x1b[2J");
    EXPECT_NE(said.find("Ray file check " + (fs::path(shownDir) / "RAYS-S001-R002-CHECK.txt").string() + " is missing"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find('\x1b'), std::string::npos) << said;
}
