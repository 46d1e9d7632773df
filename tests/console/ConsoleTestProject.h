#pragma once
// Scratch folders and files for the console tests; the projects come from support/ProjectText.h.

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "console/ConsoleModes.h"
#include "support/FileText.h"
#include "support/ProjectFileSupport.h"
#include "support/ProjectText.h"
#include "support/TempDir.h"

namespace console_test {

using testsupport::BoxOptions;
using testsupport::BoxProject;

// The text up to the first `before` (the whole text when it does not occur).
inline std::string Cut(const std::string& text, const std::string& before)
{
    return text.substr(0, text.find(before));
}

using ::ReadFile;

// Every regular file of the folder and its bytes, hidden ones included.
inline std::map<std::string, std::string> FolderFiles(const std::filesystem::path& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.is_regular_file()) files[e.path().filename().string()] = ReadFile(e.path());
    return files;
}

// The folder's files, without the report the console writes in the working directory.
inline std::map<std::string, std::string> Results(const std::filesystem::path& dir)
{
    std::map<std::string, std::string> files = FolderFiles(dir);
    files.erase("SIM-INFO.txt");
    return files;
}

// The text with the first `from` replaced by `to` (a failure when there is none).
inline std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    return projtest::Replace(std::move(text), from, to);
}

// The console program run in `dir` with `args` (the program's name is put first); its status,
// and its standard output in `out`.
inline int RunConsoleCapturing(const std::filesystem::path& dir, std::vector<std::string> args, std::string& out)
{
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    args.insert(args.begin(), "Sorvi");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    const int status = RunConsole(static_cast<int>(args.size()), argv.data(), {});
    out = testing::internal::GetCapturedStdout();
    std::filesystem::current_path(here);
    return status;
}

// The same with the standard output swallowed.
inline int RunConsoleIn(const std::filesystem::path& dir, std::vector<std::string> args)
{
    std::string out;
    return RunConsoleCapturing(dir, std::move(args), out);
}
using ::WriteFile;
// A fresh folder under the system's temporary folder, removed with the object.
using ScratchDir = TempDir;

}  // namespace console_test
