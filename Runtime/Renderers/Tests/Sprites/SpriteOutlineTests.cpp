// Sprite outlines: the pixel region and arguments handed to the tracer, tight meshes, and physics shapes.
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Meshes/Polygon2D.h"
#include "Runtime/Renderers/Sprites/SpriteOutline.h"
#include "Runtime/Renderers/Tests/Support/SpriteFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace sprite_outline_tests {

using SpriteOutlineTest = SpriteTest;

// An RGBA32 texture, opaque inside a centred disc of the given radius.
Texture2D* PaintDisc(Texture2D* texture, float radius)
{
    const int w = texture->GetWidth(), h = texture->GetHeight();
    std::vector<PackedColor32> pixels(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float dx = float(x) + 0.5f - float(w) / 2, dy = float(y) + 0.5f - float(h) / 2;
            pixels[size_t(x) + size_t(y) * w] =
                PackedColor32(255, 255, 255, dx * dx + dy * dy < radius * radius ? 255 : 0);
        }
    EXPECT_TRUE(texture->SetPixels32(0, pixels.data(), int(pixels.size())));
    return texture;
}

float MeshArea(const SpriteGeometry& geometry)
{
    float area = 0.0f;
    for (size_t i = 0; i + 2 < geometry.indices.size(); i += 3) {
        const float* a = geometry.vertices[geometry.indices[i]].position;
        const float* b = geometry.vertices[geometry.indices[i + 1]].position;
        const float* c = geometry.vertices[geometry.indices[i + 2]].position;
        area += std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) * 0.5f;
    }
    return area;
}

TEST(SpriteOutlineRegion, RectIsClampedToOnePixelBeyondTheTexture)
{
    struct Case
    {
        Rectf rect;
        bool accepted;
        int x1, y1;
    } cases[] = {
        {Rectf(0, 0, 65, 10), true, 64, 10}, {Rectf(0.5f, 0, 63.2f, 64.5f), true, 64, 64},
        {Rectf(0, 0, 66, 10), false, 0, 0},  {Rectf(-0.5f, 0, 10, 10), false, 0, 0},
        {Rectf(0, 0, 10, 66), false, 0, 0},  {Rectf(std::nanf(""), 0, 10, 10), false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.x << " " << c.rect.width << " " << c.rect.height);
        int x0 = -1, y0 = -1, x1 = 0, y1 = 0;
        ASSERT_EQ(ClampSpritePixelRegion(64, 64, c.rect, x0, y0, x1, y1), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(x1, c.x1);
            EXPECT_EQ(y1, c.y1);
        }
    }
}

TEST(SpriteOutlineRegion, DetailAndExtrudeAsTheTracerGetsThem)
{
    for (auto [detail, amount] : {std::pair{0.25f, 0.75f}, {3.0f, 0.0f}, {-1.0f, -1.0f}, {0.0f, 1.0f}})
        EXPECT_EQ(SpriteOutlineAmount(detail), amount) << detail;
    for (auto [extrude, clamped] : {std::pair{0u, 1}, {40u, 32}, {5u, 5}})
        EXPECT_EQ(SpriteOutlineExtrude(extrude), clamped) << extrude;
}

TEST_F(SpriteOutlineTest, UnreadablePixelsAreReportedAndNothingIsWritten)
{
    Texture2D* texture = PaintDisc(NewTexture(64, 64), 20.0f);
    texture->SetIsReadable(false);
    SpriteOutlinePaths paths{{Vector2f(1, 2)}};
    dynamic_array<SpriteVertex> vertices;
    vertices.resize_initialized(2);
    dynamic_array<uint16_t> indices;
    Rectf covered(5, 6, 7, 8);
    SpriteOutlineRequest request;
    request.texture = texture;
    request.rect = Rectf(0, 0, 64, 64);
    request.paths = &paths;
    request.vertices = &vertices;
    request.indices = &indices;
    request.coveredRect = &covered;
    ReportCapture log;
    GenerateSpriteOutline(request);
    EXPECT_TRUE(log.Contains("Sprite outline generation failed - could not read texture pixel data. Did you forget "
                             "to make the texture readable?"))
        << log.Finish();
    EXPECT_EQ(paths, (SpriteOutlinePaths{{Vector2f(1, 2)}}));
    EXPECT_EQ(vertices.size(), 2u);
    EXPECT_TRUE(indices.empty());
    EXPECT_EQ(covered, Rectf(5, 6, 7, 8));
}

TEST_F(SpriteOutlineTest, RectOnePixelPastTheTextureIsTracedTwoPixelsPastProducesNothing)
{
    Texture2D* texture = PaintDisc(NewTexture(64, 64), 30.0f);
    for (auto [width, traced] : {std::pair{65.0f, true}, {66.0f, false}}) {
        SCOPED_TRACE(width);
        SpriteOutlinePaths paths{{Vector2f(1, 2)}};
        Rectf covered(5, 6, 7, 8);
        SpriteOutlineRequest request;
        request.texture = texture;
        request.rect = Rectf(0, 0, width, 64);
        request.paths = &paths;
        request.coveredRect = &covered;
        ReportCapture log;
        GenerateSpriteOutline(request);
        EXPECT_EQ(log.Finish(), "");
        if (traced) {
            ASSERT_EQ(paths.size(), 1u);
            EXPECT_GT(paths[0].size(), 4u);
            EXPECT_LE(covered.width, 64.0f);
        } else {
            EXPECT_EQ(paths, (SpriteOutlinePaths{{Vector2f(1, 2)}}));
            EXPECT_EQ(covered, Rectf(5, 6, 7, 8));
        }
    }
}

TEST(SpriteMeshBoundary, BoundaryEdgesChainIntoOnePath)
{
    auto vertex = [](float x, float y) { return SpriteVertex{{x, y, 0}, {0, 0}}; };
    const std::vector<SpriteVertex> quad{vertex(0, 1), vertex(1, 1), vertex(0, 0), vertex(1, 0)};
    const std::vector<SpriteVertex> two{vertex(0, 0), vertex(1, 0), vertex(0, 1),
                                        vertex(5, 5), vertex(6, 5), vertex(5, 6)};
    struct Case
    {
        const std::vector<SpriteVertex>* vertices;
        std::vector<uint16_t> indices;
        size_t points;
    } cases[] = {
        {&quad, {0, 1, 2, 2, 1, 3}, 4},
        {&two, {0, 1, 2, 3, 4, 5}, 6},
        {&quad, {}, 0},
    };
    for (const Case& c : cases) {
        std::vector<Vector2f> path;
        TraceMeshBoundary(c.indices.data(), c.indices.size(), c.vertices->data(), c.vertices->size(), path);
        ASSERT_EQ(path.size(), c.points);
        // Every boundary vertex appears once.
        for (size_t i = 0; i < path.size(); ++i)
            for (size_t j = i + 1; j < path.size(); ++j)
                EXPECT_FALSE(path[i] == path[j]) << i << " " << j;
    }
}

TEST_F(SpriteOutlineTest, TightMeshFollowsTheOpaquePixels)
{
    Texture2D* texture = PaintDisc(NewTexture(64, 64), 30.0f);
    Sprite* tight = NewSprite(texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 100.0f, 1);
    const SpriteGeometry& geometry = tight->GetRenderData().GetGeometry();
    EXPECT_GT(geometry.vertices.size(), 4u);
    EXPECT_EQ(geometry.indices.size() % 3, 0u);
    const float quad = 0.64f * 0.64f;
    EXPECT_LT(MeshArea(geometry), quad);
    EXPECT_GT(MeshArea(geometry), quad * 0.6f);
    EXPECT_NE(tight->GetRenderData().settingsRaw & kSpriteMeshTight, 0u);
    const Rectf& covered = tight->GetRenderData().textureRect;
    EXPECT_LE(covered.width, 64.0f);
    EXPECT_GT(covered.width, 56.0f);

    // Below 32 x 32, or unreadable, a tight request still gets the quad.
    Texture2D* unreadable = PaintDisc(NewTexture(64, 64), 30.0f);
    unreadable->SetIsReadable(false);
    for (auto [source, rect] : {std::pair{texture, Rectf(0, 0, 31, 64)}, {unreadable, Rectf(0, 0, 64, 64)}}) {
        Sprite* sprite = NewSprite(source, rect, Vector2f(0.5f, 0.5f), 100.0f, 1);
        EXPECT_EQ(sprite->GetRenderData().GetGeometry().vertices.size(), 4u);
        EXPECT_NE(sprite->GetRenderData().settingsRaw & kSpriteMeshTight, 0u);
    }
}

TEST_F(SpriteOutlineTest, PhysicsShapes)
{
    Texture2D* texture = PaintDisc(NewTexture(64, 64), 30.0f);
    // A polygon sprite takes its shape from its own mesh.
    auto* polygon = Produce<Sprite>();
    polygon->Reset();
    const SpriteOutlinePaths given{{Vector2f(-20, -20), Vector2f(20, -20), Vector2f(20, 20), Vector2f(-20, 20)}};
    polygon->Initialize(texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 10.0f, 0, 1, Vector4f(0, 0, 0, 0), true,
                        &given);
    SpriteOutlinePaths shape;
    polygon->GetPhysicsShape(0.25f, 200, true, shape, -1);
    ASSERT_EQ(shape.size(), 1u);
    ASSERT_EQ(shape[0].size(), 4u);
    for (const Vector2f& point : shape[0]) {
        EXPECT_FLOAT_EQ(std::fabs(point.x), 2.0f);
        EXPECT_FLOAT_EQ(std::fabs(point.y), 2.0f);
    }

    // A traced sprite gives its outline in units; the container keeps it as it is without an offset.
    Sprite* traced = NewSprite(texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 100.0f, 0);
    SpriteOutlinePaths outline;
    traced->GetPhysicsShape(0.25f, 200, true, outline, 0);
    ASSERT_EQ(outline.size(), 1u);
    EXPECT_GT(outline[0].size(), 4u);
    // Clipped to the rect, and never cutting into the disc.
    for (const Vector2f& point : outline[0]) {
        EXPECT_LE(std::max(std::fabs(point.x), std::fabs(point.y)), 0.32f + 1e-6f);
        EXPECT_GE(std::hypot(point.x, point.y), 0.29f);
    }
    for (Vector2f offset : {Vector2f(0, 0), Vector2f(1, -2)}) {
        Polygon2D paths;
        GenerateFromSprite(paths, *traced, offset, 0.25f, 200, true);
        ASSERT_EQ(paths.GetPathCount(), 1u);
        ASSERT_EQ(paths.GetPath(0).size(), outline[0].size());
        for (size_t i = 0; i < outline[0].size(); ++i)
            EXPECT_EQ(paths.GetPath(0)[i], outline[0][i] + offset);
    }
}

} // namespace sprite_outline_tests
