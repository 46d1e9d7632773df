// What a run keeps beside a ray file: reading arbitrary text never crashes, and whatever reads
// as a check is written back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "simulation/RayFileCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    RayFileCheck check;
    std::string why;
    if (ParseRayFileCheck(text, check, why)) {
        if (FormatRayFileCheck(check) != text) std::abort();
    } else if (why.empty()) {
        std::abort();
    }
    TextDigest d;
    d.Add(text);
    if (d.Bytes() != size) std::abort();
    return 0;
}
