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

// The sample's default ambient sky (it has no render settings of its own) in linear space.
inline std::array<float, 3> SampleLinearSky()
{
    const float gammaSky[3] = {0.212f, 0.227f, 0.259f};
    std::array<float, 3> sky;
    for (int c = 0; c < 3; ++c)
        sky[size_t(c)] = GammaToLinearSpace(gammaSky[c]);
    return sky;
}

// The sample's system and probe set as loaded from the GI folder of a data folder, and the plain steps over them
// under the default sky and bounce.
class SamplePlainGI
{
public:
    SamplePlainGI(const std::filesystem::path& dataFolder, int steps)
    {
        rapidjson::Document scene = ReadSampleDescription("level0");
        if (scene.HasParseError()) {
            ADD_FAILURE() << "level0";
            return;
        }
        m_System = StringToHash128(scene["gi"]["systems"][0]["hash"].GetString(), 32);
        m_ProbeSet = StringToHash128(scene["gi"]["probeSets"][0]["hash"].GetString(), 32);
        const std::string folder = (dataFolder / "Assets" / "Scenes" / "GI" / "Courtyard").string();
        if (!m_Store.LoadSystemMaterialData(folder.c_str(), m_System) ||
            !m_Store.LoadSystemCore(folder.c_str(), m_System) ||
            !m_Store.LoadProbeSetData(folder.c_str(), m_ProbeSet)) {
            ADD_FAILURE() << "the sample's GI files do not load from " << folder;
            return;
        }
        for (int step = 0; step < steps; ++step)
            PlainStep(*m_Store.FindSystemData(m_System), m_Sky.data(), GISettings().m_BounceScale, m_Plain);
        m_Loaded = true;
    }

    // The constant harmonic terms of the probe set.
    std::vector<std::array<float, 3>> ProbeTerms()
    {
        return m_Loaded ? PlainProbeConstantTerms(*m_Store.FindProbeSetData(m_ProbeSet), m_Sky.data(), m_Plain)
                        : std::vector<std::array<float, 3>>();
    }

    // The linear irradiance the kit writes into the system's output texel: its clusters' weighted I (none: zero).
    std::array<float, 3> Texel(int x, int y)
    {
        using namespace Enlighten;
        std::array<float, 3> value{0, 0, 0};
        if (!m_Loaded)
            return value;
        const RadiosityData& data = *m_Store.FindSystemData(m_System);
        const RadSystemCoreHeader header = ReadHeader<RadSystemCoreHeader>(*data.m_RadiosityCore);
        if (x < 0 || y < 0 || x >= header.outputWidth || y >= header.outputHeight) {
            ADD_FAILURE() << "no texel " << x << ", " << y;
            return value;
        }
        const auto* texels =
            static_cast<const OutputTexelRecord*>(data.m_RadiosityCore->m_Blocks[kCoreOutputTexels].m_Data);
        const OutputTexelRecord& texel = texels[size_t(y) * size_t(header.outputWidth) + size_t(x)];
        for (int k = 0; k < 4; ++k)
            if (texel.cluster[k] >= 0)
                for (int c = 0; c < 3; ++c)
                    value[size_t(c)] += texel.weight[k] * m_Plain.indirect[size_t(texel.cluster[k])][size_t(c)];
        return value;
    }

private:
    LocalFileSystemScope<> m_Files;
    GIDataStore m_Store;
    Hash128 m_System, m_ProbeSet;
    std::array<float, 3> m_Sky = SampleLinearSky();
    PlainSystem m_Plain;
    bool m_Loaded = false;
};

// The constant terms of the sample's probe set after the given number of plain steps over its own GI files in the
// copied data folder.
inline std::vector<std::array<float, 3>> SamplePlainProbeTerms(const std::filesystem::path& copied, int steps)
{
    return SamplePlainGI(copied / "orbel-player_Data", steps).ProbeTerms();
}
