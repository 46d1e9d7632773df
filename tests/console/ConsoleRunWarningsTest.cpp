// What a run that produced its files says of them: sources no receiver hears, pairs at one point and
// decays that end before the fit ranges of T20 and T30.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "console/ConsoleTestProject.h"
#include "geometry/util.h"
#include "support/ErrorCapture.h"

using namespace console_test;

namespace {

std::string SectionReplaced(std::string text, const std::string& head, const std::string& body)
{
    const std::string open = "<" + head + ">\n", close = "</" + head + ">\n";
    const std::size_t a = text.find(open) + open.size(), b = text.find(close);
    return text.replace(a, b - a, body);
}

// The lines of `out` that start with "Warning" and the indented lines after them.
std::string Warnings(const std::string& out)
{
    std::string found;
    bool in = false;
    std::size_t at = 0;
    while (at < out.size()) {
        std::size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(at, end - at);
        in = line.rfind("Warning", 0) == 0 || (in && line.rfind("  ", 0) == 0);
        if (in) found += line + "\n";
        at = end + 1;
    }
    return found;
}

// A 10 x 8 x 4 m box of absorption 0.05 (T30 near 4 s at low frequencies).
std::string LiveBox(const char* maxTime)
{
    BoxOptions o;
    o.maxTime = maxTime;
    o.lateRays = 1;  // so that the responses can be rebuilt from the ray files
    std::string text = BoxProject(o);
    text = SectionReplaced(text, "SOURCES", "2.00 4.00 1.50 2000 0.0 0.0 94.0 Speaker NONE\n");
    text = SectionReplaced(text, "RECEIVERS", "7.00 5.00 1.20 0.5 0.0 Listener\n");
    text = SectionReplaced(text, "MATERIALS",
                           "Carpet 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.10\n"
                           "Plaster 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.10\n");
    return SectionReplaced(text, "PLANES",
                           "4 0 0 0 10 0 0 10 8 0 0 8 0 Floor\n"
                           "4 0 0 4 0 8 4 10 8 4 10 0 4 Walls\n"
                           "4 0 0 0 0 0 4 10 0 4 10 0 0 Walls\n"
                           "4 0 8 0 10 8 0 10 8 4 0 8 4 Walls\n"
                           "4 0 0 0 0 8 0 0 8 4 0 0 4 Walls\n"
                           "4 10 0 0 10 0 4 10 8 4 10 8 0 Walls\n");
}

// T30 of every octave band in a parameter file (its third line).
std::vector<double> T30Row(const std::string& params)
{
    std::vector<double> values;
    const std::size_t at = params.find("\nT30(s)");
    std::size_t from = params.find('\t', at);
    const std::size_t end = params.find('\n', at + 1);
    while (from < end) {
        values.push_back(std::stod(params.substr(from + 1)));
        from = params.find('\t', from + 1);
    }
    values.pop_back();  // the broadband value
    return values;
}

}  // namespace

// Cut at 2 s the low bands' decays end about 30 dB down: one warning, with the pairs and bands,
// the worst band named as the parameter file's header names it, and a MAX_TIME that reaches 45 dB
// (10 dB past T30's range); the responses read back and those rebuilt from the ray files say the
// same. Run again at that MAX_TIME: no warning, and every band's T30 within 5 % of a run twice
// as long.
TEST(ConsoleRunWarnings, DecayCutShortIsSaidOnceAndItsAdviceHolds)
{
    ScratchDir dir;
    const auto project = dir.path() / "p.txt";
    WriteFile(project, LiveBox("2.00"));
    std::string out;
    ErrorCapture errors;
    ASSERT_EQ(RunConsoleCapturing(dir.path(), {project.string()}, out), 0) << errors.Joined();
    const std::string run = Warnings(out);
    const std::string head = "Warning: the decay ends before 45 dB under its start (10 dB past the range of T30) in ";
    ASSERT_EQ(run.rfind(head, 0), 0u) << out;
    EXPECT_EQ(run.find(head, 1), std::string::npos) << run;  // once
    EXPECT_NE(run.find(" bands of 1 pair"), std::string::npos) << run;
    EXPECT_NE(run.find(": those figures come from a decay cut short. The worst, S001-R001 in band 0"),
              std::string::npos)
        << run;
    EXPECT_EQ(run.find(" 62 Hz"), std::string::npos) << run;
    const std::size_t at = run.find("; MAX_TIME = ");
    ASSERT_NE(at, std::string::npos) << run;
    const double maxTime = std::stod(run.substr(at + 13));
    EXPECT_GT(maxTime, 3.0);
    EXPECT_LT(maxTime, 6.0);
    EXPECT_NE(run.find(" would reach 45 dB in every band.\n"), std::string::npos) << run;

    // The parameters are as computed: the file is the run's, whatever the warning.
    const std::string params = ReadFile(dir.path() / "PARAMS-S001-R001.txt");
    for (const char* mode : {"-auralize", "-rayfiles"}) {
        std::string again;
        ASSERT_EQ(RunConsoleCapturing(dir.path(), {mode, project.string()}, again), 0) << mode << errors.Joined();
        EXPECT_EQ(Warnings(again), run) << mode;
        EXPECT_EQ(ReadFile(dir.path() / "PARAMS-S001-R001.txt"), params) << mode;
    }

    WriteFile(project, LiveBox(utilFormat("%1.2f", maxTime).c_str()));
    ASSERT_EQ(RunConsoleCapturing(dir.path(), {project.string()}, out), 0) << errors.Joined();
    EXPECT_EQ(Warnings(out).find("the decay ends"), std::string::npos) << Warnings(out);
    const std::vector<double> advised = T30Row(ReadFile(dir.path() / "PARAMS-S001-R001.txt"));
    WriteFile(project, LiveBox(utilFormat("%1.2f", 2.0 * maxTime).c_str()));
    ASSERT_EQ(RunConsoleCapturing(dir.path(), {project.string()}, out), 0) << errors.Joined();
    const std::vector<double> twice = T30Row(ReadFile(dir.path() / "PARAMS-S001-R001.txt"));
    ASSERT_EQ(advised.size(), twice.size());
    for (std::size_t b = 0; b < twice.size(); ++b) {
        if (!std::isfinite(twice[b]) || !(twice[b] > 0.0)) continue;
        EXPECT_NEAR(advised[b], twice[b], 0.05 * twice[b]) << "band " << b << " at MAX_TIME " << maxTime;
    }
}

// A source no receiver hears is named with its pairs, whatever became of its rays: left through
// an open room's top (lost), or kept inside a closed column or behind a full partition; so is a
// pair whose source and receiver stand at one point. In a free field every ray leaves: that says
// nothing of where the source stands (no "rays lost"). A ground plane alone keeps its sound.
TEST(ConsoleRunWarnings, SourceNobodyHearsIsNamed)
{
    const std::string openBox = "4 0 0 0 4 0 0 4 3 0 0 3 0 Floor\n"
                                "4 0 0 0 0 0 2.5 4 0 2.5 4 0 0 Walls\n"
                                "4 0 3 0 4 3 0 4 3 2.5 0 3 2.5 Walls\n"
                                "4 0 0 0 0 3 0 0 3 2.5 0 0 2.5 Walls\n"
                                "4 4 0 0 4 0 2.5 4 3 2.5 4 3 0 Walls\n";
    const std::string closedBox = openBox + "4 0 0 2.5 0 3 2.5 4 3 2.5 4 0 2.5 Walls\n";
    // A column from floor to ceiling, 1.0-2.0 x 1.0-2.0 m.
    const std::string column = "4 1 1 0 2 1 0 2 1 2.5 1 1 2.5 Walls\n"
                               "4 2 1 0 2 2 0 2 2 2.5 2 1 2.5 Walls\n"
                               "4 2 2 0 1 2 0 1 2 2.5 2 2 2.5 Walls\n"
                               "4 1 2 0 1 1 0 1 1 2.5 1 2 2.5 Walls\n";
    const std::string partition = "4 2 0 0 2 3 0 2 3 2.5 2 0 2.5 Walls\n";
    const std::string unheard = "Warning: no receiver hears this source: its pairs hold no sound:\n"
                                "  source 1 (layer Speaker) at ";
    struct Case {
        const char* name;
        std::string planes, source, receiver;
        std::vector<std::string> said, unsaid;
    } cases[] = {
        {"open top",
         openBox,
         "40.00 1.50 1.20",
         "3.00 1.50 1.20",
         {unheard + "(40.00, 1.50, 1.20), pair S001-R001: ", " rays lost (is it outside the room?)\n"},
         {}},
        {"column",
         closedBox + column,
         "1.50 1.50 1.20",
         "3.00 1.50 1.20",
         {unheard + "(1.50, 1.50, 1.20), pair S001-R001: its rays stayed among the planes and none reached a "
                    "receiver (is it walled in, or parted from the receivers?)\n"},
         {"rays lost"}},
        {"partition",
         closedBox + partition,
         "1.00 1.50 1.20",
         "3.00 1.50 1.20",
         {unheard + "(1.00, 1.50, 1.20), pair S001-R001: its rays stayed among the planes"},
         {}},
        {"one point",
         closedBox,
         "3.00 1.50 1.20",
         "3.00 1.50 1.20",
         {"Warning: this pair's source and receiver stand at one point: it has no direct sound:\n"
          "  pair S001-R001: source and receiver at (3.00, 1.50, 1.20)\n"},
         {"hears"}},
        {"free field, one point",
         "",
         "3.00 1.50 1.20",
         "3.00 1.50 1.20",
         {"Warning: no receiver hears this source: its pairs hold no sound; and this pair's source and receiver "
          "stand at one point: it has no direct sound:\n  source 1 (layer Speaker) at (3.00, 1.50, 1.20), pair "
          "S001-R001\n  pair S001-R001: source and receiver at (3.00, 1.50, 1.20)\n"},
         {"rays lost", "rays stayed"}},
        {"free field", "", "40.00 1.50 1.20", "3.00 1.50 1.20", {}, {"Warning: no receiver", "rays lost"}},
        {"ground plane",
         "4 -20 -20 0 20 -20 0 20 20 0 -20 20 0 Floor\n",
         "1.00 1.50 1.20",
         "3.00 1.50 1.20",
         {},
         {"Warning: no receiver", "rays lost"}},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        const auto project = dir.path() / "p.txt";
        std::string text = SectionReplaced(BoxProject(), "PLANES", c.planes);
        text = SectionReplaced(text, "RECEIVERS", c.receiver + " 0.5 0.0 Listener\n");
        WriteFile(project, SectionReplaced(text, "SOURCES", c.source + " 202 0.0 0.0 94.0 Speaker NONE\n"));
        std::string out;
        ErrorCapture errors;
        ASSERT_EQ(RunConsoleCapturing(dir.path(), {project.string()}, out), 0) << c.name << errors.Joined();
        const std::string said = Warnings(out);
        for (const std::string& part : c.said) EXPECT_NE(said.find(part), std::string::npos) << c.name << "\n" << said;
        for (const std::string& part : c.unsaid)
            EXPECT_EQ(said.find(part), std::string::npos) << c.name << "\n" << said;
        EXPECT_TRUE(std::filesystem::exists(dir.path() / "PARAMS-S001-R001.txt")) << c.name;
    }
}
