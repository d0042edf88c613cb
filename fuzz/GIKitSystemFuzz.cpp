// Arbitrary bytes as one file of a written GI system and probe set: the first byte picks the file (input workspace,
// visibility, material data, radiosity core, RGBX texture, value grid, probe-set core, probe positions) and the
// probe set's first probe, the rest replaces it. The run-time manager loads the folder, adds what loads to the kit,
// solves two steps on a worker thread, removes everything with unloading and leaks nothing.
#include "Platform/GIKit/GIKitStandIn.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/PrecomputedGIFiles.h"
#include "Tools/DataWriter/GIDataWriter.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/MemoryFolderFuzzSupport.h"

#include <cstring>
#include <string>

namespace {
constexpr const char* kFolder = "fuzzgisystem:/GI";
const char* const kTags[] = {"iws.sse", "vis", "caw", "rsc.sse", "rgb", "ecm", "rpc.sse", "pos"};
constexpr size_t kProbeCount = 4;

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

bool WriteFile(const Hash128& hash, const std::string& tag, const void* data, size_t size)
{
    FileAccessor file;
    const EngineString path = EngineString(kFolder) + "/" + GetGIFileName(hash, tag.c_str());
    return file.Open(path.c_str(), kFileOpenWrite) && file.WriteAll(size, data) && file.Close();
}

bool WriteGoodFiles(const Hash128& hash, int replaced, const uint8_t* data, size_t size)
{
    gidata::System system;
    std::memcpy(system.hash.data(), hash.hashData.bytes, 16);
    system.guid = {7, 7, 7, 7};
    system.outputWidth = 2;
    system.clusters.resize(2);
    system.clusters[0].outputRect = {0, 0, 1, 1};
    system.clusters[1].position = {0, 0, 2};
    system.clusters[1].normal = {0, 0, -1};
    system.clusters[1].outputRect = {1, 0, 1, 1};
    gidata::ProbeSet probes;
    probes.hash = system.hash;
    probes.guid = {8, 8, 8, 8};
    probes.positions = {{0, 1, 1}, {0, 0.5f, 1}};
    std::vector<gidata::File> files = gidata::WriteSystemFiles(system);
    for (gidata::File& file : gidata::WriteProbeSetFiles(probes, system))
        files.push_back(std::move(file));
    for (const gidata::File& file : files) {
        const std::string tag = file.name.substr(file.name.find('.') + 1);
        const bool mutated = tag == kTags[replaced];
        if (!WriteFile(hash, tag, mutated ? static_cast<const void*>(data) : file.bytes.data(),
                       mutated ? size : file.bytes.size()))
            return false;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    MountFuzzMemoryFolder("fuzzgisystem:/");
    const int replaced = data[0] % 8;
    const int firstProbe = (data[0] >> 3) % int(kProbeCount); // 3: the two probes pass the output's end
    Hash128 hash;
    hash.hashData.bytes[0] = 0x3c;
    if (!WriteGoodFiles(hash, replaced, data + 1, size - 1))
        return 0;
    const size_t live = CountLiveGIKitAllocations();
    {
        EnlightenRuntimeManager manager(2);
        EnlightenRuntimeManager::HashSet hashes;
        hashes.push_back(hash);
        manager.LoadMissingSystemData(kFolder, hashes);
        manager.LoadMissingProbeSetData(kFolder, hashes);
        manager.ResizeProbeOutput(kProbeCount, nullptr);
        manager.RecreateUpdateManager();
        Check(manager.GetUpdateManager() != nullptr);
        manager.SyncSystems(hashes, true);
        EnlightenRuntimeManager::ProbeSetIndex index{{hash, firstProbe}};
        manager.SyncProbeSets(hashes, true, index);
        Check(manager.GetActiveProbeSets().size() <= manager.GetActiveSystems().size());
        manager.GetUpdateManager()->Update(false);
        manager.GetUpdateManager()->Update(true);
        if (manager.GetActiveProbeSets().size() == 0)
            for (const SphericalHarmonicsL2& probe : manager.GetProbeOutput())
                for (float value : probe.sh)
                    Check(value == 0);
        manager.RemoveAll(true);
        Check(manager.GetActiveSystems().empty() && manager.GetActiveProbeSets().empty() &&
              manager.GetUpdateManager()->GetSystemCount() == 0);
    }
    Check(CountLiveGIKitAllocations() == live);
    return 0;
}
