// Reads a light probes asset from arbitrary bytes in both byte orders, then walks from random hints to random
// points around its probes (and far off) with a live array lent and taken back: the walk stays inside its arrays,
// ends in a real cell within its step bound, and taking the live array back leaves none lent.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Foundation/Math/XorShiftRandom.h"
#include "Runtime/Lights/LightProbes.h"

#include <cmath>

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

uint32_t SeedOf(const uint8_t* data, size_t size)
{
    uint32_t seed = 2166136261u;
    for (size_t i = 0; i < size && i < 64; ++i)
        seed = (seed ^ data[i]) * 16777619u;
    return seed;
}

void Exercise(LightProbes& probes, uint32_t seed)
{
    XorShiftRandom random(seed);
    const int cellCount = probes.GetTetrahedronCount();
    const int probeCount = probes.GetPositionCount();
    dynamic_array<SphericalHarmonicsL2> live(kMemTempAlloc);
    live.resize_initialized(size_t(probeCount));
    probes.SetRealtimeCoefficients(live.data(), probeCount);
    probes.BuildProbeSetLookup();
    probes.FindProbeSetOffset(Hash128());
    int offset = 0, size = 0;
    probes.FindNonTetrahedralizedProbeSet(Hash128(), offset, size);
    for (int i = 0; i < 16; ++i) {
        Vector3f point(random.GetFloat() * 4.0f - 2.0f, random.GetFloat() * 4.0f - 2.0f,
                       random.GetFloat() * 4.0f - 2.0f);
        if (probeCount > 0 && i % 2)
            point += probes.GetData().m_Positions[random.Next() % uint32_t(probeCount)];
        if (i == 15)
            point *= 1e6f;
        int32_t hint = static_cast<int32_t>(random.Next() % uint32_t(cellCount + 3)) - 1;
        ProbeCellResult result;
        result.cell = hint;
        probes.FindCell(point, result);
        Check(cellCount == 0 ? result.cell == -1 : result.cell >= 0 && result.cell < cellCount);
        Check(result.steps >= 0 && result.steps <= cellCount);
        float weights[4], t = 0.0f;
        SphericalHarmonicsL2 out;
        probes.GetInterpolatedProbe(point, 0.5f, hint, weights, t, out);
        Check(hint >= -1 && hint < cellCount);
    }
    probes.SetRealtimeCoefficients(nullptr, 0);
    Check(probes.GetRealtimeCoefficients() == nullptr);
    dynamic_array<uint8_t> written(kMemTempAlloc);
    WriteObjectToBuffer(probes, written);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterLightProbesClassCallbacks);
    const uint32_t seed = SeedOf(data, size);
    ReadObjectInBothByteOrders<LightProbes>(LightProbes::kClassID, data, size,
                                            [seed](LightProbes& probes) { Exercise(probes, seed); });
    return 0;
}
