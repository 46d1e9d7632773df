/*
 * A mutex guards the entry list on every call, since Record may be called from other threads while
 * the toolkit logs on the main one.
 */
#include "support/gui/RecordingLog.h"

std::vector<LogEntry> RecordingLog::Take()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<LogEntry> taken;
    taken.swap(entries_);
    return taken;
}

std::vector<LogEntry> RecordingLog::Problems() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<LogEntry> problems;
    for (const LogEntry& entry : entries_)
        if (entry.level <= wxLOG_Warning) problems.push_back(entry);
    return problems;
}

void RecordingLog::Clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
}

void RecordingLog::Record(wxLogLevel level, const wxString& text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back({level, text});
}

void RecordingLog::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&)
{
    // Debug and trace output is the toolkit's own chatter.
    if (level >= wxLOG_Debug) return;
    Record(level, msg);
}
