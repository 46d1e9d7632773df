#pragma once
// The window system's libraries (GTK, GDK, GLib) print their warnings and failed checks
// ("Gtk-CRITICAL") on stderr, past the toolkit's log: this hands them to the test's log as
// errors, so that a test that causes one fails.

#include "support/gui/RecordingLog.h"

// From now on, GLib messages at warning level or above go to `log`; the others are printed as
// before. False where GLib's log functions are not there.
bool CaptureToolkitMessages(RecordingLog& log);
