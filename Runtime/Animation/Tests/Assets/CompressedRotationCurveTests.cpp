#include "Runtime/Animation/Assets/CompressedRotationCurves.h"
#include "Runtime/Animation/Evaluation/Tests/Support/BlobStreams.h"
#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {
QuaternionCurve MakeRotationCurve(const std::vector<float>& times, const char* path = "Hips/Spine")
{
    QuaternionCurve record;
    record.path = path;
    std::vector<Keyframe<Quaternionf>> keys;
    for (size_t i = 0; i < times.size(); ++i) {
        Keyframe<Quaternionf> key(times[i], Quaternionf(0.1f * float(i), -0.2f, 0.3f, 0.9f));
        key.inSlope = key.outSlope = Quaternionf(0.5f, -1.0f + float(i), 0.25f, 2.0f);
        keys.push_back(key);
    }
    record.curve.AssignKeys(keys.data(), keys.data() + keys.size());
    return record;
}

uint32_t FirstWord(const PackedQuatVector& vector)
{
    uint32_t word = 0;
    std::memcpy(&word, vector.m_Data.data(), sizeof(word));
    return word;
}

float StoredZero(uint32_t bits)
{
    const float mask = float((1u << bits) - 1);
    return std::trunc(0.5f * mask) / (mask * 0.5f) - 1.0f;
}
} // namespace

TEST(CompressedRotationCurves, EmptyCurveKeepsItsModesAndPath)
{
    QuaternionCurve empty = MakeRotationCurve({}, "Root/Arm");
    empty.curve.SetPreInfinity(kInfinityRepeat);
    empty.curve.SetPostInfinity(kInfinityPingPong);
    CompressedAnimationCurve compressed;
    CompressRotationCurve(empty, compressed);
    EXPECT_EQ(compressed.m_Path, "Root/Arm");
    EXPECT_EQ(compressed.m_Times.m_NumItems, 0u);
    EXPECT_EQ(compressed.m_Values.m_NumItems, 0u);
    EXPECT_EQ(compressed.m_Slopes.m_NumItems, 0u);
    EXPECT_TRUE(compressed.m_Times.m_Data.empty());
    EXPECT_TRUE(compressed.m_Values.m_Data.empty());
    EXPECT_TRUE(compressed.m_Slopes.m_Data.empty());

    QuaternionCurve read = MakeRotationCurve({0.0f, 1.0f}, "Other");
    ASSERT_TRUE(DecompressRotationCurve(compressed, read));
    EXPECT_EQ(read.curve.GetKeyCount(), 0);
    EXPECT_EQ(read.path, "Root/Arm");
    EXPECT_EQ(read.curve.GetPreInfinity(), kInfinityRepeat);
    EXPECT_EQ(read.curve.GetPostInfinity(), kInfinityPingPong);
}

TEST(CompressedRotationCurves, KeyTimesAreHundredthDifferencesFromTheEarlierOfZeroAndTheFirstKey)
{
    struct Case
    {
        std::vector<float> times;
        std::vector<uint32_t> stored;
        int bits;
        std::vector<float> decoded;
    };
    const Case cases[] = {
        {{0.0f, 0.5f, 1.0f}, {0, 50, 50}, 6, {0.0f, 0.5f, 1.0f}},
        {{0.01f, 0.37f, 1.23f, 10.0f}, {1, 36, 86, 877}, 10, {0.01f, 0.37f, 1.23f, 10.0f}},
        {{2.0f}, {200}, 8, {2.0f}},
        {{0.0f, 0.0049f, 0.5f}, {0, 0, 50}, 6, {0.0f, 0.0f, 0.5f}},
        // Keys from -0.5 s come back shifted to start at 0.
        {{-0.5f, 0.0f, 0.25f}, {0, 50, 25}, 6, {0.0f, 0.5f, 0.75f}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.times.front());
        CompressedAnimationCurve compressed;
        CompressRotationCurve(MakeRotationCurve(test.times), compressed);
        EXPECT_EQ(compressed.m_Times.m_BitSize, test.bits);
        std::vector<uint32_t> stored(compressed.m_Times.m_NumItems);
        compressed.m_Times.UnpackInts(stored.data());
        EXPECT_EQ(stored, test.stored);

        QuaternionCurve read;
        ASSERT_TRUE(DecompressRotationCurve(compressed, read));
        std::vector<float> decoded;
        for (const auto& key : read.curve.GetKeys())
            decoded.push_back(key.time);
        // Decoded keys of equal time are kept to the first, as any curve keeps them.
        std::vector<float> expected = test.decoded;
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        EXPECT_EQ(decoded, expected);
    }
}

TEST(CompressedRotationCurves, QuaternionsStoreTheLargestComponentsIndexAndSign)
{
    struct Case
    {
        Quaternionf value;
        uint32_t flag;
    };
    const Case cases[] = {
        {Quaternionf(0, 0, 0, 1), 3},
        {Quaternionf(0, 0, 0, -1), 7},
        {Quaternionf(0, -0.8f, 0.6f, 0), 5},
        // Ties go to the earlier component.
        {Quaternionf(0.5f, 0.5f, 0.5f, 0.5f), 0},
        {Quaternionf(-0.5f, 0.5f, -0.5f, 0.5f), 4},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.flag);
        PackedQuatVector vector;
        vector.PackQuats(&test.value, 1);
        ASSERT_EQ(vector.m_Data.size(), 4u);
        EXPECT_EQ(FirstWord(vector) & 7u, test.flag);
        Quaternionf decoded;
        vector.UnpackQuats(&decoded);
        // Stored components lose up to one step of their bits (truncated); the missing one follows from them.
        const int missing = int(test.flag & 3);
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(decoded[c], test.value[c], c == missing ? 0.01f : 2.0f / 511.0f) << c;
        EXPECT_EQ(std::signbit(decoded[missing]), (test.flag & 4) != 0);
    }

    // The identity: flag 3, then x in 9 bits and y, z in 10, each zero stored as its truncated midpoint.
    const Quaternionf identity(0, 0, 0, 1);
    PackedQuatVector vector;
    vector.PackQuats(&identity, 1);
    EXPECT_EQ(FirstWord(vector), 3u | (255u << 3) | (511u << 12) | (511u << 22));
    Quaternionf decoded;
    vector.UnpackQuats(&decoded);
    EXPECT_FLOAT_EQ(decoded.x, StoredZero(9));
    EXPECT_FLOAT_EQ(decoded.y, StoredZero(10));
    EXPECT_FLOAT_EQ(decoded.z, StoredZero(10));
    EXPECT_NE(decoded.x, 0.0f);
    EXPECT_GT(decoded.w, 0.999f);
}

TEST(CompressedRotationCurves, StoredComponentsAboveUnitLengthLeaveTheMissingOneAtZero)
{
    // Flag 3 (w missing) with x, y and z all at their largest field: their squares sum to 3.
    PackedQuatVector vector;
    vector.m_NumItems = 1;
    const uint32_t word = 3u | (511u << 3) | (1023u << 12) | (1023u << 22);
    vector.m_Data.resize_initialized(4, 0);
    std::memcpy(vector.m_Data.data(), &word, sizeof(word));
    Quaternionf decoded;
    vector.UnpackQuats(&decoded);
    EXPECT_FLOAT_EQ(decoded.x, 1.0f);
    EXPECT_EQ(decoded.w, 0.0f);
}

TEST(CompressedRotationCurves, SlopesStoreOutSlopesOnlyWhenTheyDiffer)
{
    QuaternionCurve record = MakeRotationCurve({0.0f, 0.5f, 1.0f});
    std::vector<Keyframe<Quaternionf>> keys(record.curve.GetKeys().begin(), record.curve.GetKeys().end());
    for (auto& key : keys)
        key.inSlope = key.outSlope = Quaternionf(0.25f, 0.25f, 0.25f, 0.25f);
    record.curve.AssignKeys(keys.data(), keys.data() + keys.size());

    CompressedAnimationCurve equal;
    CompressRotationCurve(record, equal);
    EXPECT_EQ(equal.m_Slopes.m_NumItems, 4u * 3u);
    EXPECT_EQ(equal.m_Slopes.m_BitSize, 0);
    EXPECT_TRUE(equal.m_Slopes.m_Data.empty());
    QuaternionCurve read;
    ASSERT_TRUE(DecompressRotationCurve(equal, read));
    for (const auto& key : read.curve.GetKeys())
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(key.inSlope[c], 0.25f);
            EXPECT_EQ(key.outSlope[c], 0.25f);
        }

    keys[1].outSlope.z = -0.75f;
    record.curve.AssignKeys(keys.data(), keys.data() + keys.size());
    CompressedAnimationCurve separate;
    CompressRotationCurve(record, separate);
    EXPECT_EQ(separate.m_Slopes.m_NumItems, 8u * 3u);
    EXPECT_EQ(separate.m_Slopes.m_BitSize, 6);
    EXPECT_EQ(separate.m_Slopes.m_Data.size(), PackedByteCount(8u * 3u, 6));
    ASSERT_TRUE(DecompressRotationCurve(separate, read));
    EXPECT_FLOAT_EQ(read.curve.GetKey(1).outSlope.z, -0.75f);
    EXPECT_FLOAT_EQ(read.curve.GetKey(1).inSlope.z, 0.25f);
    EXPECT_FLOAT_EQ(read.curve.GetKey(2).outSlope.z, 0.25f);
}

TEST(CompressedRotationCurves, BadDataIsRefusedWithItsReason)
{
    struct Case
    {
        const char* reason;
        std::function<void(CompressedAnimationCurve&)> breaker;
    };
    const Case cases[] = {
        {"key time data shorter than its items", [](auto& c) { c.m_Times.m_Data.resize_uninitialized(1); }},
        {"value data shorter than its items", [](auto& c) { c.m_Values.m_Data.resize_uninitialized(11); }},
        {"slope data shorter than its items", [](auto& c) { c.m_Slopes.m_Data.resize_uninitialized(8); }},
        {"bit size above 32", [](auto& c) { c.m_Times.m_BitSize = 33; }},
        {"bit size above 32", [](auto& c) { c.m_Slopes.m_BitSize = 40; }},
        {"key times and values differ in count", [](auto& c) { c.m_Values.m_NumItems = 2; }},
        {"slopes are neither 4 nor 8 per key", [](auto& c) { c.m_Slopes.m_NumItems = 13; }},
        {"too many keys",
         [](auto& c) {
             c.m_Times.m_NumItems = c.m_Values.m_NumItems = 0xFFFFFFFFu;
             c.m_Slopes.m_NumItems = 0;
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.reason);
        CompressedAnimationCurve compressed;
        CompressRotationCurve(MakeRotationCurve({0.0f, 0.5f, 1.0f}, "Hips/Leg"), compressed);
        ASSERT_EQ(compressed.FindFault(), nullptr);
        test.breaker(compressed);
        ASSERT_NE(compressed.FindFault(), nullptr);
        EXPECT_STREQ(compressed.FindFault(), test.reason);

        QuaternionCurve read = MakeRotationCurve({4.0f}, "Kept");
        ReportCapture capture;
        EXPECT_FALSE(DecompressRotationCurve(compressed, read));
        const std::string text = capture.Finish();
        EXPECT_NE(text.find("Hips/Leg"), std::string::npos) << text;
        EXPECT_NE(text.find(test.reason), std::string::npos) << text;
        EXPECT_EQ(read.path, "Kept");
        ASSERT_EQ(read.curve.GetKeyCount(), 1);
        EXPECT_EQ(read.curve.GetKey(0).time, 4.0f);
    }
}

TEST(CompressedRotationCurves, StoredFormReadsBackInBothByteOrders)
{
    QuaternionCurve record = MakeRotationCurve({0.0f, 0.25f, 3.5f}, "A/B/C");
    record.curve.SetPostInfinity(kInfinityRepeat);
    CompressedRotationCurves curves(2);
    CompressRotationCurve(record, curves[0]);
    CompressRotationCurve(MakeRotationCurve({}, "Empty"), curves[1]);
    for (BlobReader kind : kBlobReaders) {
        SCOPED_TRACE(int(kind));
        dynamic_array<uint8_t> bytes = WriteBlobRecord(curves, nullptr, kind == BlobReader::kSwapped);
        CompressedRotationCurves read;
        ReadBlobRecord(bytes, kind, read, nullptr);
        ASSERT_EQ(read.size(), 2u);
        for (size_t i = 0; i < read.size(); ++i) {
            const CompressedAnimationCurve& a = curves[i];
            const CompressedAnimationCurve& b = read[i];
            EXPECT_EQ(a.m_Path, b.m_Path);
            EXPECT_EQ(a.m_Times.m_NumItems, b.m_Times.m_NumItems);
            EXPECT_EQ(a.m_Times.m_BitSize, b.m_Times.m_BitSize);
            EXPECT_TRUE(std::equal(a.m_Times.m_Data.begin(), a.m_Times.m_Data.end(), b.m_Times.m_Data.begin(),
                                   b.m_Times.m_Data.end()));
            EXPECT_EQ(a.m_Values.m_NumItems, b.m_Values.m_NumItems);
            EXPECT_TRUE(std::equal(a.m_Values.m_Data.begin(), a.m_Values.m_Data.end(), b.m_Values.m_Data.begin(),
                                   b.m_Values.m_Data.end()));
            EXPECT_EQ(a.m_Slopes.m_NumItems, b.m_Slopes.m_NumItems);
            EXPECT_EQ(a.m_Slopes.m_Range, b.m_Slopes.m_Range);
            EXPECT_EQ(a.m_Slopes.m_Start, b.m_Slopes.m_Start);
            EXPECT_EQ(a.m_Slopes.m_BitSize, b.m_Slopes.m_BitSize);
            EXPECT_TRUE(std::equal(a.m_Slopes.m_Data.begin(), a.m_Slopes.m_Data.end(), b.m_Slopes.m_Data.begin(),
                                   b.m_Slopes.m_Data.end()));
            EXPECT_EQ(a.m_PreInfinity, b.m_PreInfinity);
            EXPECT_EQ(a.m_PostInfinity, b.m_PostInfinity);
        }
        QuaternionCurve decoded;
        ASSERT_TRUE(DecompressRotationCurve(read[0], decoded));
        EXPECT_EQ(decoded.path, "A/B/C");
        EXPECT_EQ(decoded.curve.GetKey(2).time, 3.5f);
        EXPECT_EQ(decoded.curve.GetPostInfinity(), kInfinityRepeat);
    }
}

// Seeds of the clip fuzz program: compressed curves (one with separate out-slopes, one empty) in both byte orders.
TEST(CompressedRotationCurves, WriteFuzzSeedsWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "set ORBEL_WRITE_FUZZ_SEEDS to a folder to write the seeds";
    QuaternionCurve record = MakeRotationCurve({-0.25f, 0.0f, 0.5f, 2.0f}, "Root/Hips");
    std::vector<Keyframe<Quaternionf>> keys(record.curve.GetKeys().begin(), record.curve.GetKeys().end());
    keys[2].outSlope = Quaternionf(3, -3, 0, 1);
    record.curve.AssignKeys(keys.data(), keys.data() + keys.size());
    CompressedRotationCurves curves(2);
    CompressRotationCurve(record, curves[0]);
    CompressRotationCurve(MakeRotationCurve({}, "Empty"), curves[1]);
    WriteFuzzSeed(folder, "compressed-curves-native", WriteBlobRecord(curves, nullptr, false));
    WriteFuzzSeed(folder, "compressed-curves-swapped", WriteBlobRecord(curves, nullptr, true));
}
