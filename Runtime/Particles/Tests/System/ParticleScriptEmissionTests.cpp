#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Particles/Tests/Support/ParticleUpdateFixture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace particlescriptemissiontests {

// Size 0.5, 2 s start lifetime with 1 s left, at (1, 2, 3).
ParticleSystemParticle HalfLived()
{
    ParticleSystemParticle record;
    record.position = Vector3f(1, 2, 3);
    record.velocity = Vector3f(0, 1, 0);
    record.size = 0.5f;
    record.startLifetime = 2.0f;
    record.remainingLifetime = 1.0f;
    record.randomSeed = 42;
    return record;
}

using ParticleScriptEmissionTest = ParticleUpdateTest;

TEST_F(ParticleScriptEmissionTest, EmitParticleAddsALivingRecordAndMarksTheSystem)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        float remaining;
        float start;
        uint32_t added;
    };
    const Case cases[] = {{"half lived", 1.0f, 2.0f, 1},
                          {"no time left", 0.0f, 2.0f, 0},
                          {"NaN remaining", nan, 2.0f, 0},
                          {"infinite lifetimes", inf, inf, 0},
                          {"more left than its start", 5.0f, 2.0f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleSystem& system = MakeSystem(0.0f);
        ParticleSystemParticle record = HalfLived();
        record.remainingLifetime = c.remaining;
        record.startLifetime = c.start;
        record.size = 3.0f;
        system.EmitParticle(record);
        EXPECT_EQ(system.GetParticleCount(), c.added);
        EXPECT_TRUE(system.GetState().modifiedSincePlay);
        EXPECT_EQ(system.GetState().scriptMaxSize, 3.0f);
        if (c.added == 1) {
            const ParticleArrays& particles = *system.GetParticleArrays();
            EXPECT_EQ(particles.position[0], record.position);
            EXPECT_EQ(particles.randomSeed[0], 42u);
            // The remaining lifetime is held to the start: at most a fresh particle.
            EXPECT_GE(particles.lifetimePercent[0], 0.0f);
        }
    }
}

TEST_F(ParticleScriptEmissionTest, EmitParticleGivesBothBlocksTheChannelsItsRecordUses)
{
    ParticleSystem& system = MakeSystem(0.0f);
    ParticleSystemParticle record = HalfLived();
    record.angularVelocity = 1.0f;
    system.EmitParticle(record);
    EXPECT_TRUE(system.GetParticleArrays()->HasAngularVelocity());
    EXPECT_TRUE(system.GetIncomingParticles().HasAngularVelocity());
    EXPECT_FALSE(system.GetParticleArrays()->Has3DRotation());
    record.rotationX = 0.5f;
    system.EmitParticle(record);
    EXPECT_TRUE(system.GetParticleArrays()->Has3DRotation());
    EXPECT_TRUE(system.GetIncomingParticles().Has3DRotation());
    EXPECT_EQ(system.GetParticleArrays()->rotationX[1], 0.5f);
}

// Only the position is the script's: sizes, lifetimes and seeds come from the initial module, and the start
// speed scales the heading along z.
TEST_F(ParticleScriptEmissionTest, EmitWithParametersFillsWhatTheScriptLeftOpen)
{
    ParticleSystem& system = MakeSystem(0.0f, 1.5f);
    system.SetStartSize(0.25f);
    system.SetStartSpeed(3.0f);
    EmitOverrides overrides;
    overrides.position = true;
    ParticleSystemParticle record;
    record.position = Vector3f(4, 5, 6);
    system.EmitWithParameters(record, overrides, 100);
    ASSERT_EQ(system.GetParticleCount(), 100u);
    const ParticleArrays& particles = *system.GetParticleArrays();
    std::vector<uint32_t> seeds;
    for (uint32_t i = 0; i < 100; ++i) {
        EXPECT_EQ(particles.position[i], Vector3f(4, 5, 6));
        EXPECT_EQ(particles.size[i], 0.25f);
        EXPECT_NEAR(particles.velocity[i].z, 3.0f, 1e-5f);
        EXPECT_NEAR(1.0f / particles.invStartLifetime[i], 1.5f, 1e-5f);
        EXPECT_EQ(particles.lifetimePercent[i], 0.0f);
        seeds.push_back(particles.randomSeed[i]);
    }
    std::sort(seeds.begin(), seeds.end());
    EXPECT_EQ(std::unique(seeds.begin(), seeds.end()), seeds.end()) << "each copy draws its own seed";
    EXPECT_TRUE(system.GetState().modifiedSincePlay);

    // A velocity the script set is kept as it is.
    overrides.velocity = true;
    record.velocity = Vector3f(1, 0, 0);
    system.EmitWithParameters(record, overrides, 1);
    EXPECT_EQ(particles.velocity[100], Vector3f(1, 0, 0));
}

// Counts a script gives are capped by maxParticles and the storage's limit before anything is allocated.
TEST_F(ParticleScriptEmissionTest, HugeCopyCountsStopAtTheLimit)
{
    ParticleSystem& system = MakeSystem(0.0f);
    system.SetMaxParticles(1000);
    EmitOverrides overrides;
    system.EmitWithParameters(ParticleSystemParticle(), overrides, int64_t(1) << 31);
    EXPECT_EQ(system.GetParticleCount(), 1000u);
    EXPECT_LE(system.GetParticleArrays()->position.capacity(), 1024u);
    system.EmitWithParameters(ParticleSystemParticle(), overrides, int64_t(1) << 31);
    EXPECT_EQ(system.GetParticleCount(), 1000u);
    for (const int64_t count : {int64_t(0), int64_t(-5)}) {
        system.EmitWithParameters(ParticleSystemParticle(), overrides, count);
        EXPECT_EQ(system.GetParticleCount(), 1000u);
    }
}

TEST_F(ParticleScriptEmissionTest, SetParticlesReplacesTheParticlesAndKillsThoseThatCannotLive)
{
    GameObject& gameObject = MakePlacedGameObject("Spray", Vector3f(10, 0, 0), "ParticleSystem");
    ParticleSystem& system = *FindComponentOf<ParticleSystem>(gameObject);
    auto* renderer = FindComponentOf<ParticleSystemRenderer>(gameObject);
    ASSERT_NE(renderer, nullptr);
    system.Emit(7);
    std::vector<ParticleSystemParticle> records(6, HalfLived());
    for (size_t i = 0; i < records.size(); ++i)
        records[i].position = Vector3f(float(i), 0, 0);
    records[1].remainingLifetime = -1.0f;                                  // past its end
    records[2].startLifetime = std::numeric_limits<float>::quiet_NaN();    // would never die
    records[3].startLifetime = -2.0f;                                      // would age backwards
    records[4].remainingLifetime = std::numeric_limits<float>::infinity(); // held to its start
    records[5].startLifetime = 0.0f;                                       // ageless until its first step
    records[5].remainingLifetime = 0.0f;
    system.SetParticles(records.data(), 6);
    ASSERT_EQ(system.GetParticleCount(), 3u);
    const ParticleArrays& particles = *system.GetParticleArrays();
    std::vector<float> xs;
    for (uint32_t i = 0; i < 3; ++i)
        xs.push_back(particles.position[i].x);
    std::sort(xs.begin(), xs.end());
    EXPECT_EQ(xs, (std::vector<float>{0, 4, 5}));
    EXPECT_TRUE(system.GetState().modifiedSincePlay);
    EXPECT_TRUE(particles.HasAxisOfRotation());
    EXPECT_EQ(particles.GetEmitAccumulatorCount(), 2);
    // The renderer holds the new particles' bounds, in world space.
    const AABB& bounds = renderer->GetStoredWorldAABB();
    EXPECT_NEAR(bounds.m_Center.x, 12.5f, 1e-4f);
    EXPECT_GE(bounds.m_Extent.x, 2.5f);
    EXPECT_LT(bounds.m_Extent.x, 3.5f);

    system.SetMaxParticles(2);
    system.SetParticles(records.data(), 1);
    EXPECT_EQ(system.GetParticleCount(), 1u);
    system.SetParticles(records.data(), 6);
    EXPECT_LE(system.GetParticleCount(), 2u);
}

} // namespace particlescriptemissiontests
