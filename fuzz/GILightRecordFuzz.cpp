// Reads arbitrary bytes as up to four light records with their falloff tables, the values a script or stored data
// can give an engine light: kind, position, direction, colour, range, cone angles and the sixteen falloff entries.
// Each is converted as the kit's solver takes it (no value that is not finite may pass, the falloff stays within
// 0..1), queued under its own GUID (some replace or remove an earlier one), and a good system and probe set are
// solved for two steps under them: every probe coefficient must stay finite.
#include "Platform/GIKit/GIKitRecords.h"
#include "Platform/GIKit/GIKitUpdateManager.h"
#include "Runtime/GI/Enlighten/PrecomputedGIFiles.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/GIFuzzSupport.h"
#include "fuzz/MemoryFolderFuzzSupport.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {
using namespace Enlighten;
constexpr const char* kFolder = "fuzzlights:/GI";
constexpr int kMaxLights = 4;
constexpr int kFloatsPerLight = 3 + 3 + 4 + 3 + kFalloffTableEntries;

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// The sample's kind of scene: a floor and a wall facing each other and one probe between them.
struct GoodScene
{
    InputWorkspace* workspace = nullptr;
    RadSystemCore* core = nullptr;
    VisibilityData* visibility = nullptr;
    ClusterAlbedoWorkspaceMaterialData* material = nullptr;
    RadProbeSetCore* probes = nullptr;
    bool loaded = false;
};

GoodScene& Scene()
{
    static GoodScene scene = [] {
        GoodScene made;
        MountFuzzMemoryFolder("fuzzlights:/");
        Hash128 hash;
        hash.hashData.bytes[0] = 0x1f;
        const std::vector<gidata::File> files = WriteFacingPanelsGIFiles(hash);
        for (const gidata::File& file : files) {
            const std::string tag = file.name.substr(file.name.find('.') + 1);
            if (!WriteGIFileInFolder(kFolder, hash, tag.c_str(), file.bytes.data(), file.bytes.size()))
                return made;
        }
        made.loaded = LoadInputWorkspace(made.workspace, kFolder, hash, -1, false) &&
                      LoadRadSystemCore(made.core, kFolder, hash, -1, false) &&
                      LoadVisibilityData(made.visibility, kFolder, hash, false) &&
                      LoadAlbedoMaterialData(made.material, kFolder, hash, false) &&
                      LoadRadProbeSetCore(made.probes, kFolder, hash, -1, false);
        return made;
    }();
    return scene;
}

float TakeFloat(FuzzInput& input)
{
    float value = 0;
    const size_t count = input.RestSize() < sizeof(value) ? input.RestSize() : sizeof(value);
    std::memcpy(&value, input.Rest(), count);
    input.Skip(count);
    return value;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    GoodScene& scene = Scene();
    Check(scene.loaded);
    FuzzInput input(data, size);
    const int lights = 1 + int(input.TakeSize(kMaxLights - 1));
    const RadSystemCoreHeader header = ReadHeader<RadSystemCoreHeader>(*scene.core);
    std::vector<uint8_t> lightmap(size_t(header.outputWidth) * size_t(header.outputHeight) * 4);
    const RadProbeSetCoreHeader probeHeader = ReadHeader<RadProbeSetCoreHeader>(*scene.probes);
    std::vector<float> coefficients(size_t(probeHeader.probeCount) * kProbeCoefficientFloats);
    MultithreadCpuUpdateManager manager(nullptr);
    Check(manager.AddSystem(SystemDesc{scene.core, scene.workspace, scene.visibility->data, scene.visibility->length,
                                       scene.material, lightmap.data()}));
    Check(manager.AddProbeSet(ProbeSetDesc{scene.probes, header.guid, coefficients.data()}));
    size_t queued = 0;
    for (int index = 0; index < lights; ++index) {
        const size_t choice = input.TakeSize(7);
        LightFalloffTable table = MakeDefaultLightFalloffTable();
        LightCommand command;
        LightRecord& record = command.copy;
        record.code = int32_t(choice % 4); // 3: no kind the kit knows
        float values[kFloatsPerLight];
        for (float& value : values)
            value = TakeFloat(input);
        std::memcpy(record.position, values, 3 * sizeof(float));
        std::memcpy(record.direction, values + 3, 3 * sizeof(float));
        std::memcpy(record.colour, values + 6, 4 * sizeof(float));
        record.range = values[10];
        record.outerAngle = values[11];
        record.innerAngle = values[12];
        std::memcpy(table.entries, values + 13, sizeof(table.entries));
        record.falloff = (choice & 4) ? nullptr : &table;
        Check(ValidateInputLight(ConvertLightRecord(record, record.falloff)));
        // GUIDs 1 and 2 only: a third light replaces the first one's.
        command.guid.A = uint32_t(1 + index % 2);
        command.record = &command.copy;
        manager.QueueLightCommand(command);
        queued = std::min<size_t>(2, size_t(index) + 1);
    }
    if (input.TakeFlag()) {
        Geo::GeoGuid gone{};
        gone.A = 1;
        manager.RemoveLight(gone);
        --queued;
    }
    Check(manager.GetQueuedLights().size() == queued);
    manager.Update();
    manager.Update();
    for (const float value : coefficients)
        Check(std::isfinite(value));
    return 0;
}
