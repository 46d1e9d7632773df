/*
 * Looks up GLib's log functions among the loaded libraries at run time and installs Capture as
 * GLib's default handler, with the log as its data pointer. printDefault is shared file-level
 * state that Capture reads for the messages it does not keep.
 */
#include "support/gui/ToolkitMessages.h"

#include <dlfcn.h>

namespace {

// GLib's types, from its headers (not installed here): a log function and its level bits.
using LogFunc = void (*)(const char* domain, int level, const char* message, void* data);
using SetDefaultHandler = LogFunc (*)(LogFunc handler, void* data);
constexpr int LevelCritical = 1 << 3, LevelWarning = 1 << 4;
constexpr int LevelError = 1 << 2;

LogFunc printDefault = nullptr;

void Capture(const char* domain, int level, const char* message, void* data)
{
    // ERROR is tested first, so a message carrying several level bits takes its most severe name.
    const char* kind = level & LevelError      ? "ERROR"
                       : level & LevelCritical ? "CRITICAL"
                       : level & LevelWarning  ? "WARNING"
                                               : nullptr;
    if (!kind) {
        // Lower levels go to GLib's own printer if it was found; without it they are dropped.
        if (printDefault) printDefault(domain, level, message, nullptr);
        return;
    }
    wxString text = wxString::FromUTF8(domain ? domain : "GLib") + "-" + kind + ": " + wxString::FromUTF8(message);
    static_cast<RecordingLog*>(data)->Record(wxLOG_Error, text);
}

}  // namespace

bool CaptureToolkitMessages(RecordingLog& log)
{
    const auto setDefault = reinterpret_cast<SetDefaultHandler>(dlsym(RTLD_DEFAULT, "g_log_set_default_handler"));
    printDefault = reinterpret_cast<LogFunc>(dlsym(RTLD_DEFAULT, "g_log_default_handler"));
    if (!setDefault) return false;
    setDefault(&Capture, &log);
    return true;
}
