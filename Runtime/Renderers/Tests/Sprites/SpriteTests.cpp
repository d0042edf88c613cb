// The sprite asset: its quad mesh, bounds, texture coordinates, geometry overrides, and its stored form read as
// outside data.
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Renderers/Tests/Support/LegacySpriteLayouts.h"
#include "Runtime/Renderers/Tests/Support/SpriteFixture.h"
#include "Runtime/Serialize/Tests/Support/ByteBuilder.h"
#include "Runtime/Serialize/Tests/Support/StoredTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace sprite_tests {

using SpriteAssetTest = SpriteTest;

Vector3f Position(const SpriteVertex& vertex)
{
    return Vector3f(vertex.position[0], vertex.position[1], vertex.position[2]);
}

TEST_F(SpriteAssetTest, AQuadCoversTheRectangleAroundItsPivot)
{
    struct Case
    {
        const char* name;
        Rectf rect;
        Vector2f pivot;
        float pixelsToUnits;
        Vector3f topLeft, bottomRight;
        Vector3f boundsCenter, boundsExtent;
    };
    const Case cases[] = {
        {"centred", Rectf(0, 0, 100, 50), Vector2f(0.5f, 0.5f), 100, Vector3f(-0.5f, 0.25f, 0),
         Vector3f(0.5f, -0.25f, 0), Vector3f(0, 0, 0), Vector3f(0.5f, 0.25f, 0.1f)},
        {"pivot at the bottom left, 50 px/unit", Rectf(10, 20, 100, 50), Vector2f(0, 0), 50, Vector3f(0, 1, 0),
         Vector3f(2, 0, 0), Vector3f(1, 0.5f, 0), Vector3f(1, 0.5f, 0.1f)},
    };
    Texture2D* texture = NewTexture(128, 128);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sprite* sprite = NewSprite(texture, c.rect, c.pivot, c.pixelsToUnits);
        const SpriteGeometry& geometry = sprite->GetRenderData().GetGeometry();
        ASSERT_EQ(geometry.vertices.size(), 4u);
        EXPECT_EQ(Position(geometry.vertices[0]), c.topLeft);
        EXPECT_EQ(Position(geometry.vertices[3]), c.bottomRight);
        EXPECT_EQ(Position(geometry.vertices[1]), Vector3f(c.bottomRight.x, c.topLeft.y, 0));
        EXPECT_EQ(Position(geometry.vertices[2]), Vector3f(c.topLeft.x, c.bottomRight.y, 0));
        EXPECT_EQ(std::vector<uint16_t>(geometry.indices.begin(), geometry.indices.end()),
                  (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
        const AABB bounds = sprite->GetBounds();
        EXPECT_EQ(bounds.m_Center, c.boundsCenter);
        EXPECT_EQ(bounds.m_Extent, c.boundsExtent);
        EXPECT_EQ(sprite->GetRenderData().textureRect.x, c.rect.x);
        EXPECT_EQ(sprite->GetRenderData().textureRect.width, c.rect.width);
        EXPECT_EQ(sprite->GetRenderData().settingsRaw & kSpriteMeshTight, 0u);
    }
}

TEST_F(SpriteAssetTest, ATightRequestGetsTheQuadButMayBeOverridden)
{
    Sprite* sprite = NewSprite(NewTexture(16, 16), Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f), 100, 1);
    EXPECT_EQ(sprite->GetRenderData().GetGeometry().vertices.size(), 4u);
    EXPECT_EQ(sprite->GetRenderData().settingsRaw & kSpriteMeshTight, uint32_t(kSpriteMeshTight));
    EXPECT_TRUE(sprite->CanOverrideGeometry());
}

TEST_F(SpriteAssetTest, TextureCoordinatesFollowThePackingRotation)
{
    // A 100 x 50 rectangle at (20, 10) of a 200 x 100 texture: corner 0 (top left) sits at texel (20, 60).
    Texture2D* texture = NewTexture(200, 100);
    Sprite* sprite = NewSprite(texture, Rectf(20, 10, 100, 50));
    const SpriteGeometry& geometry = sprite->GetRenderData().GetGeometry();
    EXPECT_FLOAT_EQ(geometry.vertices[0].uv[0], 0.1f);
    EXPECT_FLOAT_EQ(geometry.vertices[0].uv[1], 0.6f);
    EXPECT_FLOAT_EQ(geometry.vertices[3].uv[0], 0.6f);
    EXPECT_FLOAT_EQ(geometry.vertices[3].uv[1], 0.1f);
    // Rotated by 90 degrees the roles of x and y swap: u from y, v from x.
    dynamic_array<SpriteVertex> vertices(geometry.vertices);
    const SpriteRenderData& data = sprite->GetRenderData();
    Sprite::GenerateUVs(vertices, *texture, sprite->GetTexturePivot(), sprite->GetRect(), data.uvTransform,
                        data.textureRect, data.textureRectOffset, kSpriteRotation90);
    const float x = vertices[0].position[0], y = vertices[0].position[1];
    EXPECT_FLOAT_EQ(vertices[0].uv[0], (y * data.uvTransform.x + data.uvTransform.y) / 200.0f);
    EXPECT_FLOAT_EQ(vertices[0].uv[1], (x * data.uvTransform.z + data.uvTransform.w) / 100.0f);
}

TEST_F(SpriteAssetTest, OverrideGeometryRefusesBadMeshesAndReplacesGoodOnes)
{
    Sprite* sprite = NewSprite(NewOpaqueTexture(100, 100), Rectf(0, 0, 100, 100), Vector2f(0.5f, 0.5f), 100, 1);
    struct Case
    {
        const char* name;
        std::vector<Vector2f> points;
        std::vector<uint16_t> indices;
        const char* message;
    };
    const std::vector<Vector2f> triangle = {Vector2f(0, 0), Vector2f(100, 0), Vector2f(0, 100)};
    const Case cases[] = {
        {"65536 vertices",
         std::vector<Vector2f>(65536, Vector2f(1, 1)),
         {0, 1, 2},
         "Vertex array is too large. A sprite mesh may not have more than 65535 vertices."},
        {"7 indices",
         triangle,
         {0, 1, 2, 0, 1, 2, 0},
         "Invalid triangle index count. The number of supplied triangle indices must be a multiple of 3."},
        {"index past the vertices",
         triangle,
         {0, 1, 3},
         "Invalid triangle index array. Some indices are referencing out of bounds vertices. IndexCount: 3, "
         "VertexCount: 3."},
        {"point outside the rectangle",
         {Vector2f(0, 0), Vector2f(101, 0), Vector2f(0, 100)},
         {0, 1, 2},
         "Invalid vertex array. Some vertices are outside of the Sprite rectangle: (100.000000, 100.000000)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportCapture log;
        EXPECT_FALSE(sprite->OverrideGeometry(c.points.data(), c.points.size(), c.indices.data(), c.indices.size()));
        EXPECT_TRUE(log.Contains(c.message)) << log.Finish();
        EXPECT_EQ(sprite->GetRenderData().GetGeometry().vertices.size(), 4u);
    }
    const uint16_t indices[] = {0, 1, 2};
    EXPECT_TRUE(sprite->OverrideGeometry(triangle.data(), triangle.size(), indices, 3));
    const SpriteGeometry& geometry = sprite->GetRenderData().GetGeometry();
    ASSERT_EQ(geometry.vertices.size(), 3u);
    EXPECT_EQ(Position(geometry.vertices[1]), Vector3f(0.5f, -0.5f, 0));
    EXPECT_FLOAT_EQ(geometry.vertices[1].uv[0], 1.0f);
    EXPECT_EQ(geometry.indices.size(), 3u);
}

TEST_F(SpriteAssetTest, DrawsInFlightKeepTheGeometryTheyTook)
{
    Sprite* sprite = NewSprite(NewOpaqueTexture(100, 100), Rectf(0, 0, 100, 100), Vector2f(0.5f, 0.5f), 100, 1);
    SpriteGeometry* held = sprite->GetRenderData().AcquireGeometry();
    const Vector2f points[] = {Vector2f(0, 0), Vector2f(100, 0), Vector2f(0, 100)};
    const uint16_t indices[] = {0, 1, 2};
    ASSERT_TRUE(sprite->OverrideGeometry(points, 3, indices, 3));
    EXPECT_EQ(held->vertices.size(), 4u);
    EXPECT_NE(held, &sprite->GetRenderData().GetGeometry());
    held->Release();
}

// Stored sprites are outside data: a mesh no sprite may keep is dropped with the override's message, a bad scale
// reads as 100 and an unknown packing rotation as none.
TEST_F(SpriteAssetTest, BadStoredSpritesAreMadeHarmless)
{
    struct Case
    {
        const char* name;
        std::vector<uint16_t> indices;
        float pixelsToUnits;
        uint32_t settings;
        const char* message;
        size_t vertices;
        float expectedPixelsToUnits;
        int rotation;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"as written", {0, 1, 2, 2, 1, 3}, 100, 0, nullptr, 4, 100, 0},
        {"index past the vertices",
         {0, 1, 9, 2, 1, 3},
         100,
         0,
         "Some indices are referencing out of bounds",
         0,
         100,
         0},
        {"indices not in threes", {0, 1, 2, 2}, 100, 0, "must be a multiple of 3", 0, 100, 0},
        {"pixels per unit 0", {0, 1, 2, 2, 1, 3}, 0, 0, "invalid pixels per unit", 4, 100, 0},
        {"pixels per unit NaN", {0, 1, 2, 2, 1, 3}, nan, 0, "invalid pixels per unit", 4, 100, 0},
        {"packing rotation 7", {0, 1, 2, 2, 1, 3}, 100, 7u << 2, nullptr, 4, 100, 0},
        {"packing rotation 4", {0, 1, 2, 2, 1, 3}, 100, 4u << 2, nullptr, 4, 100, 4},
    };
    Sprite* source = NewSprite(NewTexture(100, 100), Rectf(0, 0, 100, 50));
    TypeTree tree;
    GenerateTypeTree(*source, tree);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sprite* spoilt = NewSprite(NewTexture(100, 100), Rectf(0, 0, 100, 50));
        // The writer keeps whatever it is given: spoil the source's fields, write, read into a fresh sprite.
        spoilt->GetRenderData().GetGeometry().indices.assign(c.indices.data(), c.indices.data() + c.indices.size());
        spoilt->GetRenderData().settingsRaw = c.settings;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(WriteObjectToBuffer(*spoilt, bytes));
        if (c.pixelsToUnits != 100 || std::isnan(c.pixelsToUnits)) {
            // m_PixelsToUnits follows the name, rect, offset and border: 4-byte name "S" padded, 4 + 2 + 4 floats.
            const size_t at = 8 + 10 * sizeof(float);
            std::memcpy(bytes.data() + at, &c.pixelsToUnits, sizeof(float));
        }
        for (bool typeTree : {false, true}) {
            ReportCapture log;
            auto* read = Produce<Sprite>();
            read->Reset();
            ASSERT_TRUE(typeTree ? ReadObjectWithTypeTree(*read, tree, bytes) : ReadObjectFromBuffer(*read, bytes));
            const std::string printed = log.Finish();
            if (c.message)
                EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
            else
                EXPECT_EQ(printed.find("Sprite"), std::string::npos) << printed;
            EXPECT_EQ(read->GetRenderData().GetGeometry().vertices.size(), c.vertices);
            EXPECT_EQ(read->GetPixelsToUnits(), c.expectedPixelsToUnits);
            EXPECT_EQ(read->GetRenderData().GetPackingRotation(), c.rotation);
        }
    }
}

TEST_F(SpriteAssetTest, VersionOneVerticesHaveTheirStoredCoordinatesReplacedOnAwake)
{
    Texture2D* texture = NewTexture(100, 100);
    // The same layout with SpriteVertex at version 1, holding "uv" after "pos".
    const TypeTree tree = legacy_sprite_layouts::LegacySpriteTree();
    // Name "S", rect, offset, border, scale, extrude, flag; then the render data with one vertex at the top left
    // whose stored coordinate (7, 7) is not what the texture gives.
    ByteBuilder bytes;
    bytes.Put(int32_t(1)).Put(uint8_t('S')).Put(uint8_t(0)).Put(uint16_t(0));
    for (float value : {0.0f, 0.0f, 100.0f, 100.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 100.0f})
        bytes.Put(value);
    bytes.Put(uint32_t(0)).Put(uint8_t(0)).Put(uint8_t(0)).Put(uint16_t(0));
    bytes.Put(int32_t(0)).Put(int64_t(0)).Put(int32_t(0)).Put(int64_t(0));
    bytes.Put(int32_t(1));
    for (float value : {-0.5f, 0.5f, 0.0f, 7.0f, 7.0f})
        bytes.Put(value);
    bytes.Put(int32_t(0));
    for (float value : {0.0f, 0.0f, 100.0f, 100.0f, 0.0f, 0.0f})
        bytes.Put(value);
    bytes.Put(uint32_t(0));
    for (float value : {100.0f, 50.0f, 100.0f, 50.0f})
        bytes.Put(value);
    auto* read = Produce<Sprite>();
    read->Reset();
    ASSERT_TRUE(ReadObjectWithTypeTree(*read, tree, bytes.Array()));
    ASSERT_EQ(read->GetRenderData().GetGeometry().vertices.size(), 1u);
    EXPECT_EQ(read->GetRenderData().GetGeometry().vertices[0].uv[0], 7.0f);
    read->GetRenderData().texture = PPtr<Texture2D>(texture);
    read->AwakeAfterLoad(kAwakeAfterReset);
    EXPECT_FLOAT_EQ(read->GetRenderData().GetGeometry().vertices[0].uv[0], 0.0f);
    EXPECT_FLOAT_EQ(read->GetRenderData().GetGeometry().vertices[0].uv[1], 1.0f);
}
} // namespace sprite_tests
