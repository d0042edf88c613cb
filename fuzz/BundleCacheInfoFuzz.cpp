// The bundle cache's information files from another process or an older run: the input as the content of a
// folder's "__info", read as a cache's and as an entry's. Whatever it holds, a valid entry lists exactly what
// it counts, and every name stays inside its folder.
#include "Runtime/AssetBundles/CacheFiles.h"
#include "Runtime/Files/FileAccessor.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/MemoryFolderFuzzSupport.h"

#include <cstdlib>
#include <string_view>

namespace {
constexpr const char* kFolder = "fuzzcache:/entry";
constexpr const char* kInfoPath = "fuzzcache:/entry/__info";

void Require(bool condition)
{
    if (!condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MountFuzzMemoryFolder("fuzzcache:/");
    {
        FileAccessor input;
        if (!input.Open(kInfoPath, kFileOpenWrite) || !input.WriteAll(size, data))
            return 0;
    }
    int64_t expiration = -7, oldest = -7;
    if (!ReadCacheInfo(kFolder, expiration, oldest))
        Require(expiration == -7 && oldest == -7);

    int64_t time = -7;
    CacheFileNames names;
    const bool valid = ReadEntryInfo(kFolder, &time, &names);
    Require(ReadEntryInfo(kFolder, nullptr, nullptr) == valid);
    Require(valid || time == -7);
    Require(size <= kMaxCacheInfoFileSize || !valid);
    Require(names.size() <= size);
    for (const EngineString& name : names) {
        std::string_view text(name.data(), name.size());
        Require(!text.empty() && text != "." && text != "..");
        Require(text.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos);
    }
    return 0;
}
