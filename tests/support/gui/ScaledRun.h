#pragma once
// The GUI tests of this program run again in a child process whose toolkit draws at another
// scale (GDK_SCALE: device pixels per window unit), on an X server of the child's own. The
// toolkit reads the scale once, when it opens the display, so a second scale needs a second
// process.

#include <string>

struct ChildRun {
    bool passed = false;  // the child ran and every test it selected passed
    std::string output;   // what it wrote, for the failure message
};

// Runs the tests `filter` selects (a --gtest_filter pattern) at `scale`.
ChildRun RunAtScale(const std::string& filter, int scale);

// Runs the tests `filter` selects on a screen of `screen` pixels ("1024x600"), with a window
// manager when `windowManager` (support/gui/PrivateDisplay.h).
ChildRun RunOnScreen(const std::string& filter, const std::string& screen, bool windowManager);

// Whether the window manager that RunOnScreen starts (openbox) is installed.
bool WindowManagerInstalled();

// Runs the tests `filter` selects on a laptop's and a small screen (1366x768, 1024x600) under
// the window manager, each in a child of its own, and expects every child to pass and to have
// passed `mustPass` ("Suite.Test"), so that a filter that selects nothing fails. Skips in a child
// run and where the window manager is missing.
void ExpectPassOnLaptopAndSmallScreens(const std::string& filter, const std::string& mustPass);

// The scale the toolkit was started with: GDK_SCALE when set to a whole number, else 1.
int StartedScale();

// The screen size a child run was given ("1024x600"), empty in a run of its own.
std::string StartedScreen();
