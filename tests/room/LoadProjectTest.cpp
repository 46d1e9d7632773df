// LoadProject: the chains, and failures that leave nothing behind.

#include "room/LoadProject.h"

#include <gtest/gtest.h>

#include <string>

#include "support/ErrorCapture.h"
#include "support/ProjectFileSupport.h"

using namespace projtest;

namespace {

// The room layer loads the model.
using ProjectLoad = BasicProjectLoad<TRoomModel>;
using ProjectLoadSteps = BasicProjectLoadSteps<TRoomModel>;
// Fixes the model type to TRoomModel so each test passes only a path, a chain and optional steps;
// the default empty steps set no callbacks.
ProjectLoad LoadProject(const std::string& path, ProjectChain chain, const ProjectLoadSteps& steps = {})
{
    return LoadProjectAs<TRoomModel>(path, chain, steps);
}

}  // namespace

// Loads one file with every chain and checks which sections each chain fills. For example, Short
// reads no planes or materials but one source and one receiver, and Planes reads six planes and
// one material but no sources.
TEST_F(ProjectFiles, EachChainReadsItsSections)
{
    // A colour that differs from the default shows whether the colours were read.
    const std::string path = Write("shoebox.txt", Replace(Shoebox(), "Walls 200 200 200", "Walls 200 200 17"));
    // One row per chain: the counts expected after loading, and whether the changed wall colour
    // must be seen.
    const struct {
        ProjectChain chain;
        unsigned planes, materials, elements;
        bool colours;
    } cases[] = {
        {ProjectChain::Full, 6, 1, 1, true},
        {ProjectChain::Run, 6, 1, 1, false},
        {ProjectChain::Short, 0, 0, 1, false},
        {ProjectChain::Planes, 6, 1, 0, false},
    };
    for (const auto& c : cases) {
        // The chain's numeric value labels any failure inside this pass of the loop.
        SCOPED_TRACE(static_cast<int>(c.chain));
        ErrorCapture cap;
        ProjectLoad load;
        // The printed output is kept so the listing check below can search it for the setup
        // heading.
        const std::string printed = Quietly([&] { load = LoadProject(path, c.chain); });
        // This is an assertion rather than an expectation because the room is dereferenced below.
        ASSERT_TRUE(load) << load.error;
        EXPECT_EQ(load.status, 0);
        EXPECT_TRUE(load.error.empty());
        EXPECT_TRUE(cap.messages.empty()) << cap.Joined();
        TRoomModel& r = *load.room;
        EXPECT_EQ(r.NumPlanes, c.planes);
        EXPECT_EQ(r.NumMaterials, c.materials);
        EXPECT_EQ(r.NumSources, c.elements);
        EXPECT_EQ(r.NumReceivers, c.elements);
        // The settings and their listing come with the sources and receivers.
        EXPECT_EQ(r.ProjectName == "shoebox.txt", c.elements != 0);
        EXPECT_EQ(printed.find("ENVIRONMENT SETUP") != std::string::npos, c.elements != 0);
        if (c.planes) {
            // Guarded because planeLayer[0] exists only when planes were read; the blue component
            // 17 appears only where the chain reads colours.
            EXPECT_EQ(r.planeLayer[0].cor[2] == 17, c.colours);
        }
        // The room is released inside Quietly, so its teardown is kept quiet like the load.
        Quietly([&] { load.room.reset(); });
    }
}

// Each callback records counts at its point in the chain. After materials there is 1 material and
// 0 planes ("10"), after planes there are 6 planes and 0 directivities ("60"), and after
// directivities 0 sources, so each step runs after its reader and before the next reader.
TEST_F(ProjectFiles, StepsRunBetweenTheReaders)
{
    const std::string path = Write("shoebox.txt", Shoebox());
    std::string order;
    ProjectLoadSteps steps;
    steps.afterMaterials = [&](TRoomModel& r) {
        order += "materials:" + std::to_string(r.NumMaterials) + std::to_string(r.NumPlanes) + ' ';
    };
    steps.afterPlanes = [&](TRoomModel& r) {
        order += "planes:" + std::to_string(r.NumPlanes) + std::to_string(r.NumDirectivities) + ' ';
    };
    steps.afterDirectivities = [&](TRoomModel& r) { order += "patterns:" + std::to_string(r.NumSources); };
    ProjectLoad load;
    Quietly([&] { load = LoadProject(path, ProjectChain::Run, steps); });
    ASSERT_TRUE(load);
    EXPECT_EQ(order, "materials:10 planes:60 patterns:0");
    Quietly([&] { load.room.reset(); });
}

// A missing file and a layer naming an undefined material must both fail in the same way: status
// 1, no room, and exactly one captured message identical to load.error.
TEST_F(ProjectFiles, FailedLoadGivesTheShownMessageAndStatusAndNoRoom)
{
    const std::string missing = Path("missing.txt");
    const std::string unknownMaterial =
        Write("bad.txt", Replace(Shoebox(), "Concrete", "Concrete2"));  // a layer names an undefined material
    for (const std::string& path : {missing, unknownMaterial}) {
        SCOPED_TRACE(path);
        ErrorCapture cap;
        ProjectLoad load;
        Quietly([&] { load = LoadProject(path, ProjectChain::Full); });
        EXPECT_FALSE(load);
        EXPECT_EQ(load.room, nullptr);
        EXPECT_EQ(load.status, 1);
        ASSERT_EQ(cap.messages.size(), 1u) << cap.Joined();
        EXPECT_EQ(cap.messages[0], load.error);
    }
}
