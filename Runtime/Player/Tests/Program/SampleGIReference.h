#pragma once

#include "Runtime/Files/Tests/Support/LocalFileSystemScope.h"
#include "Runtime/Foundation/Math/GammaConversion.h"
#include "Runtime/GI/Enlighten/GIDataStore.h"
#include "Runtime/GI/Enlighten/Tests/Support/PlainJacobi.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <array>
#include <filesystem>
#include <string>
#include <vector>

// The sample's light probes object (its probe set is the GI folder's one).
constexpr int64_t kCourtyardProbes = 187;

// The constant terms of the sample's probe set after the given number of plain steps over its own GI files in the
// copied data folder, under the default ambient sky (the sample has no render settings of its own) and bounce.
inline std::vector<std::array<float, 3>> SamplePlainProbeTerms(const std::filesystem::path& copied, int steps)
{
    rapidjson::Document scene = ReadSampleDescription("level0");
    if (scene.HasParseError()) {
        ADD_FAILURE() << "level0";
        return {};
    }
    const Hash128 system = StringToHash128(scene["gi"]["systems"][0]["hash"].GetString(), 32);
    const Hash128 probeSet = StringToHash128(scene["gi"]["probeSets"][0]["hash"].GetString(), 32);
    const std::string folder = (copied / "orbel-player_Data" / "Assets" / "Scenes" / "GI" / "Courtyard").string();
    LocalFileSystemScope<> files;
    GIDataStore store;
    if (!store.LoadSystemMaterialData(folder.c_str(), system) || !store.LoadSystemCore(folder.c_str(), system) ||
        !store.LoadProbeSetData(folder.c_str(), probeSet)) {
        ADD_FAILURE() << "the sample's GI files do not load from " << folder;
        return {};
    }
    const float gammaSky[3] = {0.212f, 0.227f, 0.259f};
    float sky[3];
    for (int c = 0; c < 3; ++c)
        sky[c] = GammaToLinearSpace(gammaSky[c]);
    PlainSystem plain;
    for (int step = 0; step < steps; ++step)
        PlainStep(*store.FindSystemData(system), sky, GISettings().m_BounceScale, plain);
    return PlainProbeConstantTerms(*store.FindProbeSetData(probeSet), sky, plain);
}
