#pragma once
// Checks the console makes before a run, a rebuild from ray files or a new auralization changes
// anything on disk. Each one that fails shows its message and ends with status 1, so that the
// results already in the project folder stay as they were.

#include <string>
#include <utility>

class TRoom;

// Two amounts of bytes as gigabytes, with two decimals or as many more as tell them apart: a need
// and what there is never read the same when they differ.
std::pair<std::string, std::string> DistinctGigabytes(double a, double b);

// The project argument is not a folder (which opens, but reads as an empty project); with
// writesReport, not the information report "SIM-INFO.txt" of the working directory either.
void CheckProjectFile(const std::string& path, bool writesReport);

// "-dxf2txt": the project file to write is not the drawing it is converted from.
void CheckConversionTarget(const std::string& drawing, const std::string& project);

// What a loaded project needs before its old results are deleted: a source and a receiver, a
// name that no result file of the run takes, a sample rate the band filters support (unless
// only stored responses are read again) and responses and ray directions that fit in memory.
void CheckRoomCanRun(TRoom& room, bool synthesises);

// The console's modes that work on a run's stored files.
enum class StoredFilesMode { RayFiles, Auralize };

// The same checks for "-rayfiles" (responses rebuilt from the ray files) or "-auralize" (stored
// responses read back), whose memory is weighed with what that mode allocates itself; what it
// needs is then said with any stop for memory (SetMemoryNeed).
void CheckRoomCanRun(TRoom& room, StoredFilesMode mode);

// "-rayfiles", on results created for the ray files (the response as long as the run's): the
// project stores late arrivals, and every pair's ray file "RAYS-Sxxx-Rxxx.txt" exists (empty
// only where its early ray file is empty too: the pair received nothing), ends with a complete
// line and holds arrival records of finite numbers only, each within what a run of the project
// writes (orders, ray numbers, distance factor, directions, sample, band energies).
void CheckStoredRayFiles(TRoom& room);

// Stored responses read back by "-auralize" or by opening a project in the window: what the run
// made them with, as the ray file checks beside them keep it, is what the project asks for; the
// first setting that differs is refused naming both values and what setting it back allows
// (`use`, by default auralizing them). A set of an earlier build, without checks, is not judged
// here.
void CheckResponsesFollowRun(TRoom& room, const char* use = "auralize these stored responses");

// "-auralize", on results created for reading: CheckResponsesFollowRun, then every pair's
// response file holds a full response of finite values and no more, and its parameter file the
// direct-sound lines, which the pair keeps (its onset and the stored lines) instead of the
// unknown direct sound of a response read back.
void CheckStoredResponses(TRoom& room);

// Before saving: every pair's response and parameters are finite numbers, so that no "nan" or
// "inf" reaches a file.
void CheckResultsFinite(TRoom& room);

// What a run needs that the loaded project may still lack, checked before any file is written:
// every plane triangulated and, with auralization, every dry sound file usable (a mono WAV
// file the reader takes, of finite samples), and every source and receiver within the room's
// enclosing surface (CheckPositionsInRoom, whose warning it prints). Also warns of receivers at a source: at its very
// position (no direct sound from it) or with the source inside their sphere (their direct sound
// is that of the rays leaving towards their centre).
// `positions` false leaves the positions out, for a caller that has just checked them.
void CheckRunInputs(TRoom& room, bool positions = true);

// "-rayfiles" and "-auralize": a pattern file the project names that could not be read (the
// loader put OMNI in its place) is refused, naming the file: the rebuild would apply another
// pattern than the run's. -auralize needs the sources' patterns only.
void CheckPatternFilesRead(TRoom& room, StoredFilesMode mode);

// "-rayfiles" and "-auralize" with auralization: a dry sound whose sample rate is not the
// project's is refused (a run shows it and goes on).
void CheckDrySoundRates(TRoom& room);
