#pragma once

#include "Platform/GIKit/GIKitRecords.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"

#include <array>
#include <vector>

// The same Jacobi steps as the kit's, written plainly over the loaded file data of one system: no lights, a sky
// of one colour. I = sum F x B(last step) + sky x env; B = bounce x albedo x I; texels the weighted I.
struct PlainSystem
{
    std::vector<std::array<float, 3>> bounce, indirect;
};

inline void PlainStep(const RadiosityData& data, const float sky[3], float bounceScale, PlainSystem& state)
{
    using namespace Enlighten;
    const RadSystemCoreHeader header = ReadHeader<RadSystemCoreHeader>(*data.m_RadiosityCore);
    const size_t clusters = size_t(header.clusterCount);
    const auto* factors = static_cast<const FormFactorRecord*>(data.m_RadiosityCore->m_Blocks[kCoreFormFactors].m_Data);
    const auto* skyShare = static_cast<const float*>(data.m_RadiosityCore->m_Blocks[kCoreSkyVisibility].m_Data);
    const auto* albedo =
        static_cast<const ClusterAlbedoRecord*>(data.m_AlbedoMaterialData->m_Blocks[kMaterialAlbedo].m_Data);
    state.bounce.resize(clusters, {0, 0, 0});
    state.indirect.assign(clusters, {0, 0, 0});
    for (int32_t f = 0; f < header.formFactorCount; ++f)
        for (int c = 0; c < 3; ++c)
            state.indirect[size_t(factors[f].receiver)][c] +=
                factors[f].factor * state.bounce[size_t(factors[f].sender)][c];
    for (size_t i = 0; i < clusters; ++i)
        for (int c = 0; c < 3; ++c) {
            state.indirect[i][c] += skyShare[i] * sky[c];
            state.bounce[i][c] = bounceScale * albedo[i].albedo[c] * state.indirect[i][c];
        }
}

// The constant harmonic term of each probe of the set: its samples see the system's clusters (B / pi) or the sky.
inline std::vector<std::array<float, 3>> PlainProbeConstantTerms(const ProbeSetData& probes, const float sky[3],
                                                                 const PlainSystem& system)
{
    using namespace Enlighten;
    const RadProbeSetCoreHeader header = ReadHeader<RadProbeSetCoreHeader>(*probes.m_ProbeSetCore);
    const auto* samples = static_cast<const ProbeSampleRecord*>(probes.m_ProbeSetCore->m_Blocks[kProbeSamples].m_Data);
    std::vector<std::array<float, 3>> terms(size_t(header.probeCount), {0, 0, 0});
    for (int probe = 0; probe < header.probeCount; ++probe)
        for (int k = 0; k < header.samplesPerProbe; ++k) {
            const ProbeSampleRecord& sample = samples[probe * header.samplesPerProbe + k];
            for (int c = 0; c < 3; ++c) {
                const float radiance =
                    sample.cluster < 0 ? sky[c] : system.bounce[size_t(sample.cluster)][c] / 3.14159265f;
                terms[size_t(probe)][c] += sample.weight * radiance * 0.282095f;
            }
        }
    return terms;
}
