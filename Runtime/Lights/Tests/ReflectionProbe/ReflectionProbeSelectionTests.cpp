#include "Runtime/Lights/Tests/ReflectionProbe/ReflectionProbeFixture.h"
#include "Runtime/Objects/DestroyObject.h"

#include <cmath>
#include <vector>

namespace {
using ReflectionProbeSelection = ReflectionProbeTest;

struct ProbeSpec
{
    Vector3f position;
    Vector3f boxSize;
    int importance = 1;
    int type = kReflectionProbeCube;
};

struct SelectionCase
{
    const char* name;
    std::vector<ProbeSpec> probes;
    AABB bounds;
    int usage;
    // -1: the renderer's own object anchors it; otherwise the probe index that anchors it, or -2 for none.
    int anchor;
    // Expected: the probe index of entry 0 and 1 (-1 the default), the blend, the script weights by probe index.
    int first, second;
    float blend;
    std::vector<float> weights;
};

TEST_F(ReflectionProbeSelection, PicksTwoProbesAndTheirBlend)
{
    const AABB unit(Vector3f(), Vector3f(1.0f, 1.0f, 1.0f));
    const Vector3f ten(10.0f, 10.0f, 10.0f);
    const SelectionCase cases[] = {
        {"no probes", {}, unit, 1, -2, -1, -1, 0.0f, {}},
        {"touching a face", {{Vector3f(6.0f, 0, 0), ten}}, unit, 1, -2, 0, -1, 1.0f, {1.0f}},
        {"half covered, with the default", {{Vector3f(5.0f, 0, 0), ten}}, unit, 2, -2, 0, -1, 0.5f, {0.5f}},
        {"half covered", {{Vector3f(5.0f, 0, 0), ten}}, unit, 1, -2, 0, -1, 1.0f, {1.0f}},
        {"single probe usage", {{Vector3f(5.0f, 0, 0), ten}, {Vector3f(), ten}}, unit, 3, -2, 1, 0, 1.0f, {0.0f, 1.0f}},
        // Equal overlap: the nearer centre goes first and lies inside the other box: vol0 / V.
        {"nested, inner first",
         {{Vector3f(), Vector3f(2.0f, 2.0f, 1.0f)}, {Vector3f(1.0f, 0, 0), Vector3f(10.0f, 10.0f, 1.0f)}},
         unit,
         1,
         -2,
         0,
         1,
         0.5f,
         {0.5f, 0.5f}},
        // The larger overlap goes first and holds the inner box: 1 - vol1 / V.
        {"nested, outer first",
         {{Vector3f(), Vector3f(1.0f, 1.0f, 1.0f)}, {Vector3f(), ten}},
         unit,
         1,
         -2,
         1,
         0,
         0.875f,
         {0.125f, 0.875f}},
        {"overlapping share by volume, third gets 0",
         {{Vector3f(-1.0f, 0, 0), Vector3f(2.0f, 2.0f, 2.0f)},
          {Vector3f(1.5f, 0, 0), Vector3f(2.0f, 2.0f, 2.0f)},
          {Vector3f(0, 1.9f, 0), Vector3f(2.0f, 0.2f, 2.0f)}},
         unit,
         1,
         -2,
         0,
         1,
         4.0f / 6.0f,
         {4.0f / 6.0f, 2.0f / 6.0f, 0.0f}},
        {"higher importance wins with vol0 / V",
         {{Vector3f(), ten, 1}, {Vector3f(1.0f, 0, 0), Vector3f(1.0f, 2.0f, 2.0f), 2}},
         unit,
         1,
         -2,
         1,
         0,
         0.25f,
         {0.75f, 0.25f}},
        {"negative box size is its size",
         {{Vector3f(5.0f, 0, 0), Vector3f(-10.0f, -10.0f, -10.0f)}},
         unit,
         2,
         -2,
         0,
         -1,
         0.5f,
         {0.5f}},
        {"an anchor's cube probe wins alone",
         {{Vector3f(), ten}, {Vector3f(100.0f, 0, 0), Vector3f(1.0f, 1.0f, 1.0f)}},
         unit,
         1,
         1,
         1,
         -1,
         1.0f,
         {0.0f, 1.0f}},
        {"a card probe anchor moves the bounds",
         {{Vector3f(), ten}, {Vector3f(50.0f, 0, 0), ten}, {Vector3f(50.0f, 0, 0), ten, 1, kReflectionProbeCard}},
         unit,
         1,
         2,
         1,
         -1,
         1.0f,
         {0.0f, 1.0f, 0.0f}},
    };
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ReflectionProbe*> probes;
        for (const ProbeSpec& spec : c.probes) {
            ReflectionProbe* probe = MakeProbe(spec.position);
            ASSERT_NE(probe, nullptr);
            probe->m_BoxSize = spec.boxSize;
            probe->m_Importance = spec.importance;
            probe->m_Type = spec.type;
            probes.push_back(probe);
        }
        Registry().RebuildProbeData();
        Transform* anchor =
            c.anchor >= 0 ? probes[static_cast<size_t>(c.anchor)]->GetGameObjectPtr()->QueryTransform() : nullptr;
        ReflectionProbeBlendData data;
        Registry().ComputeBlendData(c.bounds, anchor ? anchor->GetInstanceID() : 0, c.usage, data);
        const ReflectionProbeBlendData fallback = Registry().GetDefaultBlendData();
        const auto expectEntry = [&](const ReflectionProbeShaderData& entry, int index) {
            if (index < 0) {
                EXPECT_TRUE(std::isinf(entry.boxExtent.x));
                EXPECT_EQ(entry.textureID, fallback.probes[0].textureID);
            } else {
                EXPECT_EQ(entry.boxCenter, probes[static_cast<size_t>(index)]->GetWorldBounds().m_Center);
                EXPECT_EQ(entry.probePosition, c.probes[static_cast<size_t>(index)].position);
            }
        };
        expectEntry(data.probes[0], c.first);
        expectEntry(data.probes[1], c.second);
        EXPECT_NEAR(data.probe0Weight, c.blend, 1e-5f);

        dynamic_array<ProbeWeight> weights;
        Registry().GetClosestProbes(c.bounds, anchor, c.usage, weights);
        std::vector<float> byProbe(probes.size(), 0.0f);
        for (const ProbeWeight& w : weights)
            for (size_t i = 0; i < probes.size(); ++i)
                if (probes[i] == w.probe)
                    byProbe[i] = w.weight;
        ASSERT_EQ(byProbe.size(), c.weights.size());
        for (size_t i = 0; i < byProbe.size(); ++i)
            EXPECT_NEAR(byProbe[i], c.weights[i], 1e-5f) << "probe " << i;
        for (ReflectionProbe* probe : probes)
            DestroyGameObjectHierarchy(*probe->GetGameObjectPtr());
    }
}

TEST_F(ReflectionProbeSelection, IntersectionVolumes)
{
    const AABB unit(Vector3f(), Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_FLOAT_EQ(ComputeBoundsIntersectionVolume(unit, AABB(Vector3f(2.0f, 0, 0), Vector3f(1.0f, 1.0f, 1.0f))),
                    0.00001f);
    EXPECT_EQ(ComputeBoundsIntersectionVolume(unit, AABB(Vector3f(2.5f, 0, 0), Vector3f(1.0f, 1.0f, 1.0f))), -1.0f);
    EXPECT_FLOAT_EQ(ComputeBoundsIntersectionVolume(unit, AABB(Vector3f(1.0f, 0, 0), Vector3f(1.0f, 1.0f, 1.0f))),
                    4.0f);
}

TEST_F(ReflectionProbeSelection, UsageZeroLeavesTheListAndBoxProjectionHoldsTheRenderer)
{
    ReflectionProbe* probe = MakeProbe();
    probe->m_BoxSize = Vector3f(2.0f, 2.0f, 2.0f);
    probe->m_BoxProjection = true;
    Registry().RebuildProbeData();
    dynamic_array<ProbeWeight> weights;
    weights.push_back({nullptr, 7.0f});
    const AABB bounds(Vector3f(1.0f, 0, 0), Vector3f(1.0f, 1.0f, 1.0f));
    Registry().GetClosestProbes(bounds, nullptr, 0, weights);
    ASSERT_EQ(weights.size(), 1u);
    EXPECT_EQ(weights[0].weight, 7.0f);

    ReflectionProbeBlendData data;
    Registry().ComputeBlendData(bounds, 0, 1, data);
    EXPECT_EQ(data.probes[0].boxCenter, Vector3f(0.5f, 0, 0));
    EXPECT_EQ(data.probes[0].boxExtent, Vector3f(1.5f, 1.0f, 1.0f));
    EXPECT_EQ(data.probes[0].boxProjection, 1.0f);
}
} // namespace
