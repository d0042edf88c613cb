// The machine's identity records: the bytes as /etc/machine-id and as the kernel's card and driver records.
#include "Platform/Registry/Registry.h"
#include "Platform/Win32/Display.h"
#include "Runtime/SystemInfo/DeviceIdentifier.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {
std::string MakeRoot()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "orbel-identity-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    // The stored GUID of a fallback stays in memory, never in the user's files.
    UseMemoryRegistry();
    std::filesystem::create_directories(pattern + "/class/drm/card0/device");
    std::filesystem::create_directories(pattern + "/module/fuzzdrv");
    std::filesystem::create_directories(pattern + "/bus/fuzzdrv");
    std::error_code ignored;
    std::filesystem::create_symlink(pattern + "/bus/fuzzdrv", pattern + "/class/drm/card0/device/driver", ignored);
    return pattern;
}

void WriteBytes(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string root = MakeRoot();
    EngineString id;
    if (ParseMachineId(reinterpret_cast<const char*>(data), size, id) && id.size() != 32)
        std::abort();
    WriteBytes(root + "/machine-id", data, size);
    WriteBytes(root + "/class/drm/card0/device/mem_info_vram_total", data, size);
    WriteBytes(root + "/module/fuzzdrv/version", data, size);
    SetMachineIdPath((root + "/machine-id").c_str());
    ResetMachineDeviceIdentifier();
    if (GetMachineDeviceIdentifier().size() != 40)
        std::abort();
    SetDisplaySysfsRoot(root.c_str());
    ResetDisplayVideoMemory();
    const char* source = nullptr;
    if (GetVideoMemoryMB(nullptr, &source) < 1.0f || !source)
        std::abort();
    EngineString name;
    uint64_t version = 0;
    if (GetDisplayDriverInfo(name, version) && (name != "fuzzdrv" || (version >> 48) == 0))
        std::abort();
    return 0;
}
