#include "Runtime/Foundation/Tests/Geometry/GeometryTestSupport.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"

#include "Runtime/Foundation/Math/VertexWelding.h"
#include "Runtime/Foundation/Math/XorShiftRandom.h"

#include <cmath>
#include <limits>
#include <map>
#include <tuple>
#include <vector>

namespace {
dynamic_array<Vector3f> Positions(std::initializer_list<Vector3f> values)
{
    dynamic_array<Vector3f> positions;
    for (const Vector3f& v : values)
        positions.push_back(v);
    return positions;
}

dynamic_array<uint16_t> Indices(std::initializer_list<uint16_t> values)
{
    dynamic_array<uint16_t> indices;
    for (uint16_t v : values)
        indices.push_back(v);
    return indices;
}

std::vector<uint16_t> ToVector(const dynamic_array<uint16_t>& values)
{
    return std::vector<uint16_t>(values.begin(), values.end());
}

BoneInfluence Influence(float w0, float w1, int32_t bone0, int32_t bone1)
{
    return BoneInfluence{{w0, w1, 0, 0}, {bone0, bone1, 0, 0}};
}

TEST(VertexWelding, WithoutDuplicatesNothingChangesAndTheRemapIsTheIdentity)
{
    dynamic_array<Vector3f> positions = Positions({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)});
    dynamic_array<uint16_t> indices = Indices({2, 1, 0, 0, 2, 1});
    dynamic_array<uint16_t> remap;
    remap.push_back(77);
    EXPECT_FALSE(WeldVertexPositions(positions, indices, remap));
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2}), ToVector(remap));
    EXPECT_EQ((std::vector<uint16_t>{2, 1, 0, 0, 2, 1}), ToVector(indices));
    ASSERT_EQ(3u, positions.size());
    EXPECT_EQ(Vector3f(1, 0, 0), positions[1]);

    dynamic_array<Vector3f> empty;
    dynamic_array<uint16_t> noIndices;
    EXPECT_FALSE(WeldVertexPositions(empty, noIndices, remap));
    EXPECT_TRUE(remap.empty());
}

TEST(VertexWelding, FirstOccurrenceKeepsTheLowerIndexAndIndicesFollowTheRemap)
{
    const Vector3f a(1, 2, 3), b(-4, 5, 6), c(7, -8, 9);
    dynamic_array<Vector3f> positions = Positions({a, b, a, c, b, a});
    dynamic_array<uint16_t> indices = Indices({0, 1, 2, 3, 4, 5, 5, 2, 0});
    dynamic_array<uint16_t> remap;
    ASSERT_TRUE(WeldVertexPositions(positions, indices, remap));
    ASSERT_EQ(3u, positions.size());
    EXPECT_EQ(a, positions[0]);
    EXPECT_EQ(b, positions[1]);
    EXPECT_EQ(c, positions[2]);
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 0, 2, 1, 0}), ToVector(remap));
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 0, 2, 1, 0, 0, 0, 0}), ToVector(indices));
}

TEST(VertexWelding, PositionsMergeByFloatEqualitySoSignedZerosMergeAndNaNsNever)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        Vector3f first, second;
        bool merged;
    };
    const Case cases[] = {
        {"signed zeros", Vector3f(0, 0, 0), Vector3f(-0.0f, 0, 0), true},
        {"all signed zeros", Vector3f(-0.0f, 0, -0.0f), Vector3f(0, -0.0f, 0), true},
        {"NaN", Vector3f(nan, 0, 0), Vector3f(nan, 0, 0), false},
        {"NaN in z", Vector3f(1, 2, nan), Vector3f(1, 2, nan), false},
        {"one ulp apart", Vector3f(1, 2, 3), Vector3f(std::nextafter(1.0f, 2.0f), 2, 3), false},
    };
    for (const Case& c : cases) {
        dynamic_array<Vector3f> positions = Positions({c.first, Vector3f(5, 5, 5), c.second});
        dynamic_array<uint16_t> indices = Indices({2, 1, 0});
        dynamic_array<uint16_t> remap;
        EXPECT_EQ(c.merged, WeldVertexPositions(positions, indices, remap)) << c.name;
        EXPECT_EQ(c.merged ? 2u : 3u, positions.size()) << c.name;
        EXPECT_EQ(c.merged ? 0 : 2, remap[2]) << c.name;
    }
}

TEST(VertexWelding, AttributesMustMatchWithinAMillionthAndBoneIndicesExactly)
{
    struct Case
    {
        const char* name;
        BoneInfluence second;
        bool merged;
    };
    const BoneInfluence first = Influence(0.5f, 0.5f, 3, 4);
    const Case cases[] = {
        {"equal", Influence(0.5f, 0.5f, 3, 4), true},
        {"weights 5e-7 apart", Influence(0.5f + 5e-7f, 0.5f, 3, 4), true},
        {"weights 2e-6 apart", Influence(0.5f, 0.5f + 2e-6f, 3, 4), false},
        {"another bone", Influence(0.5f, 0.5f, 3, 5), false},
    };
    for (const Case& c : cases) {
        dynamic_array<Vector3f> positions = Positions({Vector3f(1, 1, 1), Vector3f(1, 1, 1)});
        dynamic_array<BoneInfluence> attributes;
        attributes.push_back(first);
        attributes.push_back(c.second);
        dynamic_array<uint16_t> indices = Indices({1, 0});
        dynamic_array<uint16_t> remap;
        EXPECT_EQ(c.merged, WeldVertices(positions, attributes, indices, remap)) << c.name;
        EXPECT_EQ(c.merged ? 1u : 2u, positions.size()) << c.name;
        EXPECT_EQ(positions.size(), attributes.size()) << c.name;
        EXPECT_EQ(c.merged ? 0 : 1, indices[0]) << c.name;
    }

    // Kept attribute records move with their positions.
    dynamic_array<Vector3f> positions = Positions({Vector3f(1, 1, 1), Vector3f(1, 1, 1), Vector3f(2, 2, 2)});
    dynamic_array<BoneInfluence> attributes;
    attributes.push_back(first);
    attributes.push_back(first);
    attributes.push_back(Influence(1, 0, 9, 0));
    dynamic_array<uint16_t> indices;
    dynamic_array<uint16_t> remap;
    ASSERT_TRUE(WeldVertices(positions, attributes, indices, remap));
    ASSERT_EQ(2u, attributes.size());
    EXPECT_EQ(9, attributes[1].boneIndex[0]);
    EXPECT_EQ(Vector3f(2, 2, 2), positions[1]);
}

TEST(VertexWelding, MatchesAMapOfFirstOccurrencesOnManyDuplicates)
{
    XorShiftRandom random(45);
    dynamic_array<Vector3f> positions;
    std::vector<Vector3f> input;
    for (int i = 0; i < 5000; ++i) {
        // Coordinates from a small set of values repeat positions often and land many in shared buckets.
        Vector3f p(static_cast<float>(random.Next() % 8), static_cast<float>(random.Next() % 8) * 0.5f,
                   -static_cast<float>(random.Next() % 8));
        positions.push_back(p);
        input.push_back(p);
    }
    dynamic_array<uint16_t> indices;
    for (uint16_t i = 0; i < 5000; ++i)
        indices.push_back(static_cast<uint16_t>(4999 - i));
    dynamic_array<uint16_t> remap;
    ASSERT_TRUE(WeldVertexPositions(positions, indices, remap));

    std::map<std::tuple<float, float, float>, uint16_t> firstIndex;
    std::vector<Vector3f> expectedPositions;
    for (size_t i = 0; i < input.size(); ++i) {
        auto key = std::make_tuple(input[i].x, input[i].y, input[i].z);
        auto [found, inserted] = firstIndex.emplace(key, static_cast<uint16_t>(expectedPositions.size()));
        if (inserted)
            expectedPositions.push_back(input[i]);
        ASSERT_EQ(found->second, remap[i]) << "vertex " << i;
        ASSERT_EQ(remap[4999 - i], indices[i]);
    }
    ASSERT_EQ(expectedPositions.size(), positions.size());
    for (size_t i = 0; i < positions.size(); ++i)
        EXPECT_EQ(expectedPositions[i], positions[i]);
}

TEST(VertexWelding, RefusesIndicesBeyondTheVerticesTooManyVerticesAndMismatchedAttributes)
{
    {
        dynamic_array<Vector3f> positions = Positions({Vector3f(1, 1, 1), Vector3f(1, 1, 1)});
        dynamic_array<uint16_t> indices = Indices({0, 1, 2});
        dynamic_array<uint16_t> remap;
        ReportCapture capture;
        EXPECT_FALSE(WeldVertexPositions(positions, indices, remap));
        EXPECT_TRUE(capture.Contains("an index lies beyond the vertices"));
        EXPECT_EQ(2u, positions.size()) << "nothing is welded";
        EXPECT_EQ(2, indices[2]);
    }
    {
        dynamic_array<Vector3f> positions = Positions({Vector3f(1, 1, 1), Vector3f(1, 1, 1)});
        dynamic_array<BoneInfluence> attributes;
        attributes.push_back(Influence(1, 0, 0, 0));
        dynamic_array<uint16_t> indices;
        dynamic_array<uint16_t> remap;
        ReportCapture capture;
        EXPECT_FALSE(WeldVertices(positions, attributes, indices, remap));
        EXPECT_TRUE(capture.Contains("the attribute count differs"));
        EXPECT_EQ(2u, positions.size());
    }

    // 65536 vertices still fit 16-bit indices; one more does not.
    dynamic_array<Vector3f> positions(kMaxWeldVertices, Vector3f(3, 3, 3));
    dynamic_array<uint16_t> indices = Indices({0, 65535});
    dynamic_array<uint16_t> remap;
    ASSERT_TRUE(WeldVertexPositions(positions, indices, remap));
    EXPECT_EQ(1u, positions.size());
    EXPECT_EQ(0, remap[65535]);
    EXPECT_EQ(0, indices[1]);

    dynamic_array<Vector3f> tooMany(kMaxWeldVertices + 1, Vector3f(3, 3, 3));
    dynamic_array<uint16_t> someIndices = Indices({0, 1});
    ReportCapture capture;
    EXPECT_FALSE(WeldVertexPositions(tooMany, someIndices, remap));
    EXPECT_TRUE(capture.Contains("more than 65536 vertices"));
    EXPECT_EQ(kMaxWeldVertices + 1, tooMany.size());
}
} // namespace
