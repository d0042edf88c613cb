#include "Runtime/Particles/ParticleArrays.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {
// Particle i carries values derived from i (and base) in every channel it has.
void FillParticles(ParticleArrays& arrays, uint32_t count, float base = 0.0f)
{
    ASSERT_TRUE(arrays.Resize(count));
    for (uint32_t i = 0; i < count; ++i) {
        float v = base + float(i);
        arrays.position[i] = Vector3f(v, v + 0.1f, v + 0.2f);
        arrays.velocity[i] = Vector3f(-v, 1.0f, 2.0f);
        arrays.animatedVelocity[i] = Vector3f(0.5f, v, 0.0f);
        arrays.rotation[i] = v * 0.01f;
        arrays.size[i] = 1.0f + v;
        arrays.color[i] = PackedColor32(uint8_t(i), 2, 3, 4);
        arrays.randomSeed[i] = 1000u + i;
        arrays.lifetimePercent[i] = v;
        arrays.invStartLifetime[i] = 0.5f;
        if (arrays.Has3DRotation()) {
            arrays.rotationX[i] = v + 10.0f;
            arrays.rotationY[i] = v + 20.0f;
        }
        if (arrays.HasAngularVelocity()) {
            arrays.angularVelocity[i] = v + 30.0f;
            if (arrays.Has3DRotation()) {
                arrays.angularVelocityX[i] = v + 40.0f;
                arrays.angularVelocityY[i] = v + 50.0f;
            }
        }
        if (arrays.HasAxisOfRotation())
            arrays.axisOfRotation[i] = Vector3f(v, 0.0f, 1.0f);
        if (arrays.HasEmitterVelocity())
            arrays.emitterVelocity[i] = Vector3f(0.0f, 0.0f, v);
        for (int k = 0; k < arrays.GetEmitAccumulatorCount(); ++k)
            arrays.emitAccumulator[k][i] = v + 60.0f + float(k);
    }
}

void EnableEverything(ParticleArrays& arrays)
{
    ASSERT_TRUE(arrays.EnableAxisOfRotation());
    ASSERT_TRUE(arrays.EnableAngularVelocity());
    ASSERT_TRUE(arrays.Enable3DRotation());
    ASSERT_TRUE(arrays.EnableEmitterVelocity());
    ASSERT_TRUE(arrays.SetEmitAccumulatorCount(2));
}

void ExpectConsistent(const ParticleArrays& a)
{
    EXPECT_TRUE(a.HasConsistentChannels()) << "count " << a.GetParticleCount();
}

void ExpectVector(const Vector3f& actual, const Vector3f& expected)
{
    EXPECT_FLOAT_EQ(actual.x, expected.x);
    EXPECT_FLOAT_EQ(actual.y, expected.y);
    EXPECT_FLOAT_EQ(actual.z, expected.z);
}
} // namespace

TEST(ParticleArraysTest, StartsEmptyWithOneReferenceAndNoOptionalChannel)
{
    ParticleArrays arrays;
    EXPECT_EQ(arrays.GetParticleCount(), 0u);
    EXPECT_FALSE(arrays.HasAxisOfRotation() || arrays.HasAngularVelocity() || arrays.Has3DRotation() ||
                 arrays.HasEmitterVelocity() || arrays.RecordsCollisionEvents());
    EXPECT_EQ(arrays.GetEmitAccumulatorCount(), 0);
    EXPECT_EQ(arrays.GetCollisionEventList(), 0);
    EXPECT_EQ(arrays.GetReferenceCount(), 1);
}

// Removal moves the last particle into the gap, through every present channel.
TEST(ParticleArraysTest, RemovingAParticleMovesTheLastOneIntoItsPlace)
{
    struct Case
    {
        uint32_t removed;
        uint32_t expectedAtRemoved; // the particle whose values end up at the removed index
    };
    for (Case c : {Case{4, 4}, Case{0, 4}, Case{2, 4}}) {
        SCOPED_TRACE(c.removed);
        ParticleArrays arrays;
        EnableEverything(arrays);
        FillParticles(arrays, 5);
        ASSERT_TRUE(arrays.RemoveParticle(c.removed));
        EXPECT_EQ(arrays.GetParticleCount(), 4u);
        ExpectConsistent(arrays);
        if (c.removed == 4)
            continue;
        float v = float(c.expectedAtRemoved);
        ExpectVector(arrays.position[c.removed], Vector3f(v, v + 0.1f, v + 0.2f));
        EXPECT_EQ(arrays.randomSeed[c.removed], 1000u + c.expectedAtRemoved);
        EXPECT_FLOAT_EQ(arrays.rotationX[c.removed], v + 10.0f);
        EXPECT_FLOAT_EQ(arrays.angularVelocityY[c.removed], v + 50.0f);
        ExpectVector(arrays.axisOfRotation[c.removed], Vector3f(v, 0.0f, 1.0f));
        ExpectVector(arrays.emitterVelocity[c.removed], Vector3f(0.0f, 0.0f, v));
        EXPECT_FLOAT_EQ(arrays.emitAccumulator[1][c.removed], v + 61.0f);
    }
    // Removing the last one leaves the others where they were.
    ParticleArrays arrays;
    FillParticles(arrays, 3);
    ASSERT_TRUE(arrays.RemoveParticle(2));
    EXPECT_EQ(arrays.randomSeed[0], 1000u);
    EXPECT_EQ(arrays.randomSeed[1], 1001u);
}

TEST(ParticleArraysTest, RemovingOutOfRangeChangesNothing)
{
    ParticleArrays empty;
    EXPECT_FALSE(empty.RemoveParticle(0));
    ParticleArrays arrays;
    FillParticles(arrays, 3);
    EXPECT_FALSE(arrays.RemoveParticle(3));
    EXPECT_EQ(arrays.GetParticleCount(), 3u);
}

TEST(ParticleArraysTest, SwapExchangesEveryPresentChannel)
{
    ParticleArrays arrays;
    EnableEverything(arrays);
    FillParticles(arrays, 3);
    arrays.SwapParticles(0, 2);
    EXPECT_EQ(arrays.randomSeed[0], 1002u);
    EXPECT_EQ(arrays.randomSeed[2], 1000u);
    EXPECT_FLOAT_EQ(arrays.angularVelocityX[0], 42.0f);
    EXPECT_FLOAT_EQ(arrays.emitAccumulator[0][2], 60.0f);
}

// Enabling 3D rotation with angular velocity present, or the other way round, ends in the same channels.
TEST(ParticleArraysTest, ThreeDRotationAndAngularVelocityInEitherOrderAddZeroFilledXAndYChannels)
{
    for (bool angularFirst : {true, false}) {
        SCOPED_TRACE(angularFirst ? "angular velocity first" : "3D rotation first");
        ParticleArrays arrays;
        FillParticles(arrays, 7);
        // Room the new channels may reuse holds markers, so only a real fill gives zeros.
        for (dynamic_array<float>* channel :
             {&arrays.angularVelocityX, &arrays.angularVelocityY, &arrays.rotationX, &arrays.rotationY}) {
            channel->resize_initialized(7, -1.0f);
            channel->clear();
        }
        if (angularFirst) {
            ASSERT_TRUE(arrays.EnableAngularVelocity());
            EXPECT_EQ(arrays.angularVelocityX.size(), 0u);
            arrays.angularVelocity[3] = 9.0f;
            ASSERT_TRUE(arrays.Enable3DRotation());
        } else {
            ASSERT_TRUE(arrays.Enable3DRotation());
            ASSERT_TRUE(arrays.EnableAngularVelocity());
        }
        ExpectConsistent(arrays);
        ASSERT_EQ(arrays.angularVelocityX.size(), 7u);
        ASSERT_EQ(arrays.angularVelocityY.size(), 7u);
        for (uint32_t i = 0; i < 7; ++i) {
            EXPECT_EQ(arrays.angularVelocityX[i], 0.0f);
            EXPECT_EQ(arrays.angularVelocityY[i], 0.0f);
            EXPECT_EQ(arrays.rotationX[i], 0.0f);
            EXPECT_EQ(arrays.rotationY[i], 0.0f);
        }
        // The z channel that existed keeps what the particles carried.
        EXPECT_EQ(arrays.angularVelocity[3], angularFirst ? 9.0f : 0.0f);
    }
}

// Channels are requested before every update: a second request keeps the values.
TEST(ParticleArraysTest, EnablingAChannelAgainKeepsItsValues)
{
    ParticleArrays arrays;
    EnableEverything(arrays);
    FillParticles(arrays, 4);
    EnableEverything(arrays);
    ExpectVector(arrays.axisOfRotation[2], Vector3f(2.0f, 0.0f, 1.0f));
    ExpectVector(arrays.emitterVelocity[3], Vector3f(0.0f, 0.0f, 3.0f));
    EXPECT_FLOAT_EQ(arrays.rotationY[1], 21.0f);
    EXPECT_FLOAT_EQ(arrays.angularVelocity[1], 31.0f);
    EXPECT_FLOAT_EQ(arrays.emitAccumulator[0][1], 61.0f);
}

TEST(ParticleArraysTest, NewChannelsStartWithTheirCreationValues)
{
    ParticleArrays arrays;
    FillParticles(arrays, 3);
    ASSERT_TRUE(arrays.EnableAxisOfRotation());
    ASSERT_TRUE(arrays.EnableEmitterVelocity());
    ExpectConsistent(arrays);
    for (uint32_t i = 0; i < 3; ++i) {
        ExpectVector(arrays.axisOfRotation[i], Vector3f(0.0f, 1.0f, 0.0f));
        ExpectVector(arrays.emitterVelocity[i], Vector3f(0.0f, 0.0f, 0.0f));
    }
    // Channels grow with the count once they exist.
    ASSERT_TRUE(arrays.Resize(40));
    ExpectConsistent(arrays);
}

TEST(ParticleArraysTest, AccumulatorCountIsClampedAndLoweringKeepsTheStorage)
{
    ParticleArrays arrays;
    FillParticles(arrays, 3);
    ASSERT_TRUE(arrays.SetEmitAccumulatorCount(5));
    EXPECT_EQ(arrays.GetEmitAccumulatorCount(), ParticleArrays::kMaxEmitAccumulators);
    arrays.emitAccumulator[1][2] = 7.0f;

    ASSERT_TRUE(arrays.SetEmitAccumulatorCount(1));
    EXPECT_EQ(arrays.GetEmitAccumulatorCount(), 1);
    EXPECT_EQ(arrays.emitAccumulator[1].size(), 3u); // kept, stale
    EXPECT_EQ(arrays.emitAccumulator[1][2], 7.0f);
    // An absent channel is not resized with the others.
    ASSERT_TRUE(arrays.Resize(5));
    EXPECT_EQ(arrays.emitAccumulator[1].size(), 3u);

    ASSERT_TRUE(arrays.SetEmitAccumulatorCount(2));
    ExpectConsistent(arrays);
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(arrays.emitAccumulator[1][i], 0.0f);

    ASSERT_TRUE(arrays.SetEmitAccumulatorCount(-3));
    EXPECT_EQ(arrays.GetEmitAccumulatorCount(), 0);
}

TEST(ParticleArraysTest, ResizeAboveTheCapIsRefusedAndChangesNothing)
{
    ParticleArrays arrays;
    EnableEverything(arrays);
    FillParticles(arrays, 10);
    EXPECT_FALSE(arrays.Resize(ParticleArrays::kMaxParticleCount + 1));
    EXPECT_FALSE(arrays.Resize(std::numeric_limits<uint32_t>::max()));
    EXPECT_EQ(arrays.GetParticleCount(), 10u);
    ExpectConsistent(arrays);
    // The check itself notices a channel out of step.
    arrays.angularVelocityY.resize_uninitialized(9);
    EXPECT_FALSE(arrays.HasConsistentChannels());
}

TEST(ParticleArraysTest, AppendFromCopiesTheAxisOfRotationOnlyWithTheOption)
{
    for (bool withAxis : {false, true}) {
        SCOPED_TRACE(withAxis ? "with axis option" : "without axis option");
        ParticleArrays source;
        ASSERT_TRUE(source.EnableAxisOfRotation());
        FillParticles(source, 3, 100.0f);
        ParticleArrays target;
        ASSERT_TRUE(target.EnableAxisOfRotation());
        FillParticles(target, 2);
        ASSERT_TRUE(target.Resize(5));
        for (uint32_t i = 2; i < 5; ++i)
            target.axisOfRotation[i] = Vector3f(-1.0f, -1.0f, -1.0f);

        ASSERT_TRUE(target.AppendFrom(source, 2, withAxis, false));
        for (uint32_t n = 0; n < 3; ++n) {
            float v = 100.0f + float(n);
            ExpectVector(target.position[2 + n], Vector3f(v, v + 0.1f, v + 0.2f));
            EXPECT_EQ(target.randomSeed[2 + n], 1000u + n);
            ExpectVector(target.axisOfRotation[2 + n], withAxis ? Vector3f(v, 0.0f, 1.0f) : Vector3f(-1, -1, -1));
        }
        EXPECT_EQ(target.randomSeed[1], 1001u); // elements before at stay
    }
}

TEST(ParticleArraysTest, AppendFromFollowsTheTargetsChannelsAndOptions)
{
    // The source lacks 3D rotation and has one accumulator; the target has both accumulators.
    ParticleArrays source;
    ASSERT_TRUE(source.EnableAngularVelocity());
    ASSERT_TRUE(source.SetEmitAccumulatorCount(1));
    FillParticles(source, 2, 50.0f);
    ParticleArrays target;
    EnableEverything(target);
    ASSERT_TRUE(target.Resize(2));
    target.emitAccumulator[0][0] = -5.0f;
    // Markers where the source has no channel: the merge writes their starting values over them.
    target.angularVelocityX[1] = -1.0f;
    target.rotationY[1] = -1.0f;
    target.emitterVelocity[0] = Vector3f(-1.0f, -1.0f, -1.0f);

    ASSERT_TRUE(target.AppendFrom(source, 0, false, false));
    EXPECT_EQ(target.emitAccumulator[0][0], -5.0f); // accumulators only with their option
    EXPECT_FLOAT_EQ(target.angularVelocity[1], 81.0f);
    EXPECT_EQ(target.angularVelocityX[1], 0.0f);
    EXPECT_EQ(target.rotationY[1], 0.0f);
    ExpectVector(target.emitterVelocity[0], Vector3f(0.0f, 0.0f, 0.0f));

    ASSERT_TRUE(target.AppendFrom(source, 0, false, true));
    EXPECT_FLOAT_EQ(target.emitAccumulator[0][1], 111.0f);
    EXPECT_EQ(target.emitAccumulator[1][1], 0.0f);

    // Particles that do not fit are refused; an empty source copies nothing.
    EXPECT_FALSE(target.AppendFrom(source, 1, true, true));
    EXPECT_FALSE(target.AppendFrom(source, std::numeric_limits<uint32_t>::max(), true, true));
    ParticleArrays empty;
    EXPECT_TRUE(target.AppendFrom(empty, 2, true, true));
    // Onto itself: only at 0 fits, and nothing moves.
    EXPECT_TRUE(target.AppendFrom(target, 0, true, true));
    EXPECT_FLOAT_EQ(target.emitAccumulator[0][1], 111.0f);
    EXPECT_FALSE(target.AppendFrom(target, 1, true, true));
}

TEST(ParticleArraysTest, WriteRecordsTurnsLifetimesIntoPercentAndInverse)
{
    struct Case
    {
        float remaining, start, percent, inverse;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f, inf}, {1.0f, 0.0f, 0.0f, inf}, {0.5f, 2.0f, 75.0f, 0.5f}, {4.0f, 4.0f, 0.0f, 0.25f}};
    ParticleArrays arrays;
    FillParticles(arrays, 4);
    std::vector<ParticleSystemParticle> records(4);
    for (size_t i = 0; i < 4; ++i) {
        records[i].remainingLifetime = cases[i].remaining;
        records[i].startLifetime = cases[i].start;
    }
    EXPECT_EQ(arrays.WriteRecords(records.data(), 4), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(arrays.lifetimePercent[i], cases[i].percent);
        EXPECT_EQ(arrays.invStartLifetime[i], cases[i].inverse);
    }
    // Reading back gives the lifetimes again.
    std::vector<ParticleSystemParticle> back(4);
    arrays.ReadRecords(back.data(), 4);
    EXPECT_FLOAT_EQ(back[2].remainingLifetime, 0.5f);
    EXPECT_FLOAT_EQ(back[2].startLifetime, 2.0f);
    EXPECT_EQ(back[0].startLifetime, 0.0f);
}

TEST(ParticleArraysTest, RecordsTouchOnlyPresentChannelsAndNeverPassTheCount)
{
    ParticleArrays arrays;
    FillParticles(arrays, 2);
    ParticleSystemParticle record;
    record.position = Vector3f(1, 2, 3);
    record.rotationX = 5.0f;
    record.angularVelocity = 6.0f;
    record.emitAccumulator[0] = 7.0f;
    record.startLifetime = 1.0f;
    std::vector<ParticleSystemParticle> records(5, record);

    // More records than particles: only the particles there are.
    EXPECT_EQ(arrays.WriteRecords(records.data(), 5), 2u);
    ExpectVector(arrays.position[1], Vector3f(1, 2, 3));
    EXPECT_EQ(arrays.rotationX.size(), 0u);
    EXPECT_EQ(arrays.angularVelocity.size(), 0u);
    EXPECT_EQ(arrays.emitAccumulator[0].size(), 0u);
    EXPECT_EQ(arrays.WriteRecords(nullptr, 5), 0u);

    // Absent channels read as zero; without angular velocity its three fields are left as they were.
    std::vector<ParticleSystemParticle> out(5);
    for (ParticleSystemParticle& r : out) {
        r.rotationX = 99.0f;
        r.angularVelocityX = 98.0f;
        r.angularVelocity = 97.0f;
        r.emitAccumulator[1] = 96.0f;
        r.emitterVelocity = Vector3f(9, 9, 9);
    }
    EXPECT_EQ(arrays.ReadRecords(out.data(), 5), 2u);
    EXPECT_EQ(out[0].rotationX, 0.0f);
    EXPECT_EQ(out[0].angularVelocityX, 98.0f);
    EXPECT_EQ(out[0].angularVelocity, 97.0f);
    EXPECT_EQ(out[0].emitAccumulator[1], 0.0f);
    ExpectVector(out[0].emitterVelocity, Vector3f(0, 0, 0));
    EXPECT_EQ(out[2].rotationX, 99.0f); // past the count nothing is written

    ASSERT_TRUE(arrays.EnableAngularVelocity());
    arrays.angularVelocity[0] = 4.0f;
    arrays.ReadRecords(out.data(), 1);
    EXPECT_EQ(out[0].angularVelocityX, 0.0f); // no 3D rotation
    EXPECT_EQ(out[0].angularVelocity, 4.0f);
}

TEST(ParticleArraysTest, AppendRecordsStartsParticlesFromRecordsAndTheEmitterVelocity)
{
    ParticleArrays arrays;
    ASSERT_TRUE(arrays.EnableEmitterVelocity());
    ASSERT_TRUE(arrays.Enable3DRotation());
    ASSERT_TRUE(arrays.SetEmitAccumulatorCount(2));
    FillParticles(arrays, 3);
    ParticleSystemParticle record;
    record.position = Vector3f(1, 2, 3);
    record.animatedVelocity = Vector3f(4, 4, 4);
    record.emitterVelocity = Vector3f(5, 5, 5);
    record.rotationY = 0.25f;
    record.remainingLifetime = 1.0f;
    record.startLifetime = 4.0f;
    record.emitAccumulator[0] = 8.0f;
    std::vector<ParticleSystemParticle> records(2, record);

    EXPECT_EQ(arrays.AppendRecords(records.data(), 2, Vector3f(0, 7, 0)), 2u);
    EXPECT_EQ(arrays.GetParticleCount(), 5u);
    ExpectConsistent(arrays);
    EXPECT_EQ(arrays.position.capacity() % 64, 0u);
    for (uint32_t i = 3; i < 5; ++i) {
        ExpectVector(arrays.position[i], Vector3f(1, 2, 3));
        ExpectVector(arrays.animatedVelocity[i], Vector3f(0, 0, 0));
        ExpectVector(arrays.emitterVelocity[i], Vector3f(0, 7, 0));
        EXPECT_EQ(arrays.rotationY[i], 0.25f);
        EXPECT_FLOAT_EQ(arrays.lifetimePercent[i], 75.0f);
        EXPECT_FLOAT_EQ(arrays.invStartLifetime[i], 0.25f);
        EXPECT_EQ(arrays.emitAccumulator[0][i], 0.0f);
    }
    EXPECT_EQ(arrays.randomSeed[2], 1002u); // earlier particles stay
    EXPECT_EQ(arrays.AppendRecords(nullptr, 9, Vector3f()), 0u);
    EXPECT_EQ(arrays.GetParticleCount(), 5u);
}

TEST(ParticleArraysTest, CollisionEventListsAlternateAndSwitchingOffEmptiesBoth)
{
    ParticleArrays arrays;
    arrays.SetRecordCollisionEvents(true);
    ParticleCollisionEvent event;
    event.colliderInstanceID = 11;
    arrays.AddCollisionEvent(event);
    EXPECT_EQ(arrays.GetReadableCollisionEvents().size(), 0u);

    arrays.SwapCollisionEventLists();
    EXPECT_EQ(arrays.GetCollisionEventList(), 1);
    ASSERT_EQ(arrays.GetReadableCollisionEvents().size(), 1u);
    EXPECT_EQ(arrays.GetReadableCollisionEvents()[0].colliderInstanceID, 11);
    event.colliderInstanceID = 12;
    arrays.AddCollisionEvent(event);

    // The list that receives events next is emptied, and its storage freed.
    arrays.SwapCollisionEventLists();
    EXPECT_EQ(arrays.GetCollisionEventList(), 0);
    EXPECT_EQ(arrays.GetRecordingCollisionEvents().size(), 0u);
    EXPECT_EQ(arrays.GetRecordingCollisionEvents().capacity(), 0u);
    ASSERT_EQ(arrays.GetReadableCollisionEvents().size(), 1u);
    EXPECT_EQ(arrays.GetReadableCollisionEvents()[0].colliderInstanceID, 12);

    arrays.AddCollisionEvent(event);
    arrays.SetRecordCollisionEvents(false);
    EXPECT_FALSE(arrays.RecordsCollisionEvents());
    EXPECT_EQ(arrays.GetReadableCollisionEvents().size(), 0u);
    EXPECT_EQ(arrays.GetRecordingCollisionEvents().size(), 0u);
}
