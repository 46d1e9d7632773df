// Feeds arbitrary bytes as a commit record left in a folder to the recovery: whatever it does,
// it never touches the project, a file of another kind than the results it was given, or a file
// outside the folder, and never crashes or hangs.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "FuzzSupport.h"
#include "files/StagedFiles.h"

namespace {

const std::string kTag = "4242.0000abcd";

std::string Read(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Put(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (SilenceForFuzzing(), true);
    (void)silenced;
    const std::filesystem::path root = FuzzTempPath("sorvi_fuzz_record");
    const std::filesystem::path folder = root / "project";
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    std::filesystem::create_directories(folder / "sub", ec);
    // The earlier set, the project, a note, a file outside, and what a killed commit leaves.
    Put(folder / "project.txt", "<PLANES>\n");
    Put(folder / "notes.txt", "notes\n");
    Put(folder / "sub" / "inner.txt", "inner\n");
    Put(root / "outside.txt", "outside\n");
    Put(folder / "S001-R001.txt", "earlier\n");
    Put(folder / (".sorvi-part-" + kTag + "-S001-R001.txt"), "new\n");
    Put(folder / (".sorvi-old-" + kTag + "-0"), "set aside\n");
    if (!WriteFuzzInput((folder / (".sorvi-commit-" + kTag)).string(), data, size)) return 0;

    RecoveryNames names;
    names.patterns = {"S?\?\?-R???.txt", "PARAMS-*.txt"};
    names.project = "project.txt";
    std::string said;
    StagedFiles::Recover(folder.string(), names, said);

    if (Read(folder / "project.txt") != "<PLANES>\n" || Read(folder / "notes.txt") != "notes\n" ||
        Read(folder / "sub" / "inner.txt") != "inner\n" || Read(root / "outside.txt") != "outside\n")
        __builtin_trap();
    RemoveFuzzFiles({root.string()});
    return 0;
}
