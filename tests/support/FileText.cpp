/*
 * Whole-file byte I/O for tests, in binary mode so no newline is translated.
 */
#include "support/FileText.h"

#include <fstream>
#include <iterator>
#include <system_error>

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // A stream that failed to open yields no characters, so a missing file reads as an empty
    // string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::error_code ignored;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // False when opening or writing failed, for example because the parent directory could not be
    // made.
    return static_cast<bool>(out.flush());
}
