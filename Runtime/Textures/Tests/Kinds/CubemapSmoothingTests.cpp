#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Tests/Support/TextureFixture.h"

#include <algorithm>

namespace {
using CubemapSmoothingTest = TextureTest;

constexpr int kCubeSize = 8;

// Face f is (40f, 240 - 40f, 0, 255), so every blend of two faces lands on whole bytes.
PackedColor32 FaceColor(int face)
{
    return PackedColor32(uint8_t(40 * face), uint8_t(240 - 40 * face), 0, 255);
}

PackedColor32 Blend(int face, int neighbour, int percentOfNeighbour)
{
    const auto mix = [percentOfNeighbour](int a, int b) {
        return uint8_t((a * (100 - percentOfNeighbour) + b * percentOfNeighbour) / 100);
    };
    const PackedColor32 a = FaceColor(face), b = FaceColor(neighbour);
    return PackedColor32(mix(a.r, b.r), mix(a.g, b.g), 0, 255);
}

Cubemap* MakeFacedCube()
{
    Cubemap* cube = Cubemap::Create(kCubeSize, kTexFormatRGBA32, false);
    if (!cube)
        return nullptr;
    for (int face = 0; face < 6; ++face) {
        TextureImageView view;
        if (!cube->GetWritableImage(face, 0, view))
            return nullptr;
        auto* texels = reinterpret_cast<PackedColor32*>(view.data);
        std::fill(texels, texels + kCubeSize * kCubeSize, FaceColor(face));
    }
    return cube;
}

PackedColor32 TexelOf(Cubemap& cube, int face, int x, int y)
{
    TextureImageView view;
    EXPECT_TRUE(cube.GetWritableImage(face, 0, view));
    return reinterpret_cast<const PackedColor32*>(view.data)[y * kCubeSize + x];
}

TEST_F(CubemapSmoothingTest, BorderTexelsBlendWithTheFaceAcrossTheEdgeAndInnerOnesStay)
{
    Cubemap* cube = MakeFacedCube();
    ASSERT_NE(cube, nullptr);
    cube->SmoothEdges(2);

    // Faces: 0 +X, 1 -X, 2 +Y, 3 -Y, 4 +Z, 5 -Z.
    struct Case
    {
        int face, x, y, neighbour, percent;
    };
    const Case cases[] = {
        {0, 7, 3, 5, 50}, {0, 6, 3, 5, 25}, {0, 5, 3, 0, 0},  {0, 0, 4, 4, 50}, {0, 3, 0, 2, 50}, {5, 0, 3, 0, 50},
        {2, 3, 0, 5, 50}, {3, 4, 7, 5, 50}, {4, 7, 2, 0, 50}, {1, 0, 5, 5, 50}, {1, 3, 3, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TexelOf(*cube, c.face, c.x, c.y), Blend(c.face, c.neighbour, c.percent))
            << "face " << c.face << " at " << c.x << "," << c.y;
}

TEST_F(CubemapSmoothingTest, EdgeTexelsMeetTheirOwnPartnerAcrossTheSeam)
{
    Cubemap* cube = MakeFacedCube();
    ASSERT_NE(cube, nullptr);
    // The top edge of +X runs along the right column of +Y in the opposite direction.
    TextureImageView up;
    ASSERT_TRUE(cube->GetWritableImage(2, 0, up));
    auto* texels = reinterpret_cast<PackedColor32*>(up.data);
    for (int y = 0; y < kCubeSize; ++y)
        texels[y * kCubeSize + kCubeSize - 1].b = uint8_t(20 * y);
    cube->SmoothEdges(1);

    for (int x = 1; x < kCubeSize - 1; ++x)
        EXPECT_EQ(TexelOf(*cube, 0, x, 0).b, 10 * (kCubeSize - 1 - x)) << x;
}

TEST_F(CubemapSmoothingTest, NothingChangesForZeroWidthOrUnreadableFormats)
{
    Cubemap* cube = MakeFacedCube();
    ASSERT_NE(cube, nullptr);
    cube->SmoothEdges(0);
    EXPECT_EQ(TexelOf(*cube, 0, 7, 3), FaceColor(0));

    Cubemap* compressed = Cubemap::Create(kCubeSize, kTexFormatDXT1, false);
    ASSERT_NE(compressed, nullptr);
    compressed->SmoothEdges(2);
    Cubemap* empty = Produce<Cubemap>();
    empty->SmoothEdges(2);
}
} // namespace
