#include "Runtime/Physics2D/Tests/Support/Physics2DFixture.h"

#include <thread>

namespace {
using Physics2DParticleJobsTest = Physics2DSceneTest;

// The particle collision jobs cast while both worlds are idle, two at once: each gets what a lone caller gets.
TEST_F(Physics2DParticleJobsTest, TwoJobsCastingAtOnceGetTheLoneCallersResults)
{
    for (int i = 0; i < 8; ++i)
        MakeObject("Wall", Vector3f(4.0f + 2.0f * i, 0, float(i)), "BoxCollider2D");
    dynamic_array<ParticleCollisionQuery2D> queries;
    for (uint32_t i = 0; i < 64; ++i) {
        const float y = -0.45f + 0.9f * float(i) / 64.0f;
        queries.push_back(ParticleCollisionQuery2D{i, Vector3f(0, y, 0), Vector3f(30, y + 0.1f, 1), 0.05f});
    }
    Physics2DManager& physics = *GetPhysics2DManager();
    ParticleCollisionHit2D expected[64];
    const int expectedCount = physics.CollideParticles(queries, expected, 64, ~0u, 63);
    ASSERT_EQ(expectedCount, 64);

    bool same[2] = {true, true};
    auto job = [&](int slot) {
        for (int round = 0; round < 50; ++round) {
            ParticleCollisionHit2D results[64];
            const int count = physics.CollideParticles(queries, results, 64, ~0u, 63);
            bool equal = count == expectedCount;
            for (int i = 0; equal && i < count; ++i)
                equal = results[i].particleIndex == expected[i].particleIndex &&
                        results[i].point == expected[i].point &&
                        results[i].colliderInstanceID == expected[i].colliderInstanceID;
            same[slot] = same[slot] && equal;
        }
    };
    std::thread first(job, 0);
    std::thread second(job, 1);
    first.join();
    second.join();
    EXPECT_TRUE(same[0]);
    EXPECT_TRUE(same[1]);
}
} // namespace
