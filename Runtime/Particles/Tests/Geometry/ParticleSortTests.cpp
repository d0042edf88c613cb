#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace particle_sort_tests {

// Storage with every optional channel, each particle's channels all derived from its id (kept in randomSeed),
// so that a particle torn apart by the sort shows.
struct SortFixture
{
    explicit SortFixture(uint32_t count, uint32_t seed = 7)
    {
        (void)arrays.EnableAxisOfRotation();
        (void)arrays.EnableAngularVelocity();
        (void)arrays.Enable3DRotation();
        (void)arrays.EnableEmitterVelocity();
        (void)arrays.SetEmitAccumulatorCount(2);
        (void)arrays.Resize(count);
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> percent(0.0f, 100.0f);
        for (uint32_t i = 0; i < count; ++i) {
            Set(i, i);
            arrays.lifetimePercent[i] = percent(random);
        }
    }

    void Set(uint32_t i, uint32_t id)
    {
        const float f = float(id);
        arrays.position[i] = Vector3f(f, f + 0.5f, -f);
        arrays.velocity[i] = Vector3f(f + 1, 0, 0);
        arrays.animatedVelocity[i] = Vector3f(f + 2, 0, 0);
        arrays.emitterVelocity[i] = Vector3f(f + 3, 0, 0);
        arrays.axisOfRotation[i] = Vector3f(f + 4, 0, 0);
        arrays.rotationX[i] = f + 5;
        arrays.rotationY[i] = f + 6;
        arrays.rotation[i] = f + 7;
        arrays.angularVelocityX[i] = f + 8;
        arrays.angularVelocityY[i] = f + 9;
        arrays.angularVelocity[i] = f + 10;
        arrays.size[i] = f + 11;
        arrays.color[i] = PackedColor32::FromWord(id * 2654435761u);
        arrays.randomSeed[i] = id;
        arrays.invStartLifetime[i] = f + 12;
        arrays.emitAccumulator[0][i] = f + 13;
        arrays.emitAccumulator[1][i] = f + 14;
    }

    // Whether particle i still carries every channel of the particle its id names, lifetime included.
    bool Intact(uint32_t i, const std::vector<float>& lifetimeById) const
    {
        const uint32_t id = arrays.randomSeed[i];
        const float f = float(id);
        return arrays.position[i] == Vector3f(f, f + 0.5f, -f) && arrays.velocity[i].x == f + 1 &&
               arrays.animatedVelocity[i].x == f + 2 && arrays.emitterVelocity[i].x == f + 3 &&
               arrays.axisOfRotation[i].x == f + 4 && arrays.rotationX[i] == f + 5 && arrays.rotationY[i] == f + 6 &&
               arrays.rotation[i] == f + 7 && arrays.angularVelocityX[i] == f + 8 &&
               arrays.angularVelocityY[i] == f + 9 && arrays.angularVelocity[i] == f + 10 &&
               arrays.size[i] == f + 11 && arrays.color[i] == PackedColor32::FromWord(id * 2654435761u) &&
               arrays.invStartLifetime[i] == f + 12 && arrays.emitAccumulator[0][i] == f + 13 &&
               arrays.emitAccumulator[1][i] == f + 14 && arrays.lifetimePercent[i] == lifetimeById[id];
    }

    std::vector<float> LifetimeById() const
    {
        return std::vector<float>(arrays.lifetimePercent.begin(), arrays.lifetimePercent.end());
    }

    // Every particle intact and every id present once.
    void ExpectSamePopulation(const std::vector<float>& lifetimeById) const
    {
        const uint32_t count = arrays.GetParticleCount();
        std::vector<bool> seen(count, false);
        for (uint32_t i = 0; i < count; ++i) {
            ASSERT_LT(arrays.randomSeed[i], count);
            EXPECT_FALSE(seen[arrays.randomSeed[i]]) << "particle " << i;
            seen[arrays.randomSeed[i]] = true;
            EXPECT_TRUE(Intact(i, lifetimeById)) << "particle " << i;
        }
    }

    ParticleArrays arrays;
};

Matrix4x4f Identity()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}

// Sizes on both sides of the 2000-byte stack limit for the keys.
TEST(ParticleSort, OldestFirstOrdersByDescendingLifetimeAndKeepsEveryParticleWhole)
{
    for (uint32_t count : {1u, 2u, 249u, 250u, 1000u}) {
        SCOPED_TRACE(count);
        SortFixture fixture(count, count);
        const std::vector<float> lifetimeById = fixture.LifetimeById();
        ParticleSystemRenderer::SortParticles(Identity(), Identity(), fixture.arrays, 3);
        const auto& lifetime = fixture.arrays.lifetimePercent;
        EXPECT_TRUE(std::is_sorted(lifetime.begin(), lifetime.end(), std::greater<float>()));
        fixture.ExpectSamePopulation(lifetimeById);
    }
}

TEST(ParticleSort, YoungestFirstPutsTheMostRemainingLifetimeFirst)
{
    SortFixture fixture(300);
    const std::vector<float> lifetimeById = fixture.LifetimeById();
    ParticleSystemRenderer::SortParticles(Identity(), Identity(), fixture.arrays, 2);
    const auto& lifetime = fixture.arrays.lifetimePercent;
    EXPECT_TRUE(std::is_sorted(lifetime.begin(), lifetime.end()));
    fixture.ExpectSamePopulation(lifetimeById);
}

TEST(ParticleSort, UnknownModesLeaveTheOrder)
{
    for (int mode : {0, 4, 9, -1}) {
        SCOPED_TRACE(mode);
        SortFixture fixture(50);
        ParticleSystemRenderer::SortParticles(Identity(), Identity(), fixture.arrays, mode);
        for (uint32_t i = 0; i < 50; ++i)
            EXPECT_EQ(fixture.arrays.randomSeed[i], i);
    }
}

// Distance: back to front along the camera's depth axis; everything on or behind the camera plane comes last.
TEST(ParticleSort, ByDistanceSortsBackToFrontWithParticlesBehindTheCameraLast)
{
    // The camera sits at z = 10 looking down -z; simulation space is world space shifted by (0, 0, 3).
    Matrix4x4f worldToCamera = Identity();
    worldToCamera.SetTranslate(Vector3f(0.0f, 0.0f, -10.0f));
    Matrix4x4f simulationToWorld = Identity();
    simulationToWorld.SetTranslate(Vector3f(0.0f, 0.0f, 3.0f));
    Matrix4x4f simulationToCamera, cameraToSimulation;
    MultiplyMatrices3x4(worldToCamera, simulationToWorld, simulationToCamera);
    ASSERT_TRUE(InvertAffineMatrix(simulationToCamera, cameraToSimulation));

    // Simulation-space z of each id; the camera is at simulation z 7, so ids 4 and 5 lie behind it or on it.
    const float z[] = {5.0f, -20.0f, 0.0f, 6.5f, 9.0f, 7.0f, -3.0f};
    const uint32_t count = sizeof z / sizeof z[0];
    ParticleArrays arrays;
    (void)arrays.Resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        arrays.position[i] = Vector3f(float(i), -float(i), z[i]);
        arrays.randomSeed[i] = i;
    }
    ParticleSystemRenderer::SortParticles(simulationToCamera, cameraToSimulation, arrays, 1);

    const uint32_t expectedFront[] = {1, 6, 2, 0, 3};
    for (uint32_t k = 0; k < 5; ++k)
        EXPECT_EQ(arrays.randomSeed[k], expectedFront[k]) << "position " << k;
    std::vector<uint32_t> last = {arrays.randomSeed[5], arrays.randomSeed[6]};
    std::sort(last.begin(), last.end());
    EXPECT_EQ(last, (std::vector<uint32_t>{4, 5}));
    for (uint32_t k = 0; k < count; ++k)
        EXPECT_EQ(arrays.position[k], Vector3f(float(arrays.randomSeed[k]), -float(arrays.randomSeed[k]),
                                               z[arrays.randomSeed[k]]));
}
} // namespace particle_sort_tests
