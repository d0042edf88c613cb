#include "Runtime/Renderers/GUI/GUITextureMesh.h"

#include <gtest/gtest.h>

namespace gui_texture_mesh_tests {

TEST(GUITextureMesh, RectanglesStartAtTheNearestWholePixel)
{
    struct Case
    {
        float x;
        float start;
    };
    const Case cases[] = {{10.5f, 11.0f}, {-0.5f, 0.0f}, {10.49f, 10.0f}, {-0.51f, -1.0f}};
    GUIVertex vertices[kGUIBorderedQuadVertices];
    uint16_t indices[kGUIBorderedQuadIndices];
    for (const Case& c : cases) {
        WriteGUITextureMesh(Rectf(0, 0, 1, 1), 4, 4, Rectf(c.x, 0, 20, 20), GUIBorders(), 0, vertices, indices);
        EXPECT_EQ(vertices[0].x, c.start) << c.x;
    }
}

TEST(GUITextureMesh, BordersOfEightOnAThirtyTwoTextureKeepEightPixelCornersOverAQuarterOfIt)
{
    GUIVertex v[kGUIBorderedQuadVertices];
    uint16_t indices[kGUIBorderedQuadIndices];
    const GUIBorders borders{8, 8, 8, 8};
    WriteGUITextureMesh(Rectf(0, 0, 1, 1), 32, 32, Rectf(0, 0, 100, 50), borders, 0, v, indices);
    const float xs[4] = {0, 8, 92, 100}, ys[4] = {0, 8, 42, 50}, ts[4] = {0, 0.25f, 0.75f, 1};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(v[4 * r + c].x, xs[c]);
            EXPECT_EQ(v[4 * r + c].y, ys[r]);
            EXPECT_FLOAT_EQ(v[4 * r + c].u, ts[c]);
            EXPECT_FLOAT_EQ(v[4 * r + c].v, ts[r]);
        }
    // Cell (1, 1) is the centre: corner vertex 5.
    EXPECT_EQ(indices[4 * 6 + 0], 5);
    EXPECT_EQ(indices[4 * 6 + 1], 9);
    EXPECT_EQ(indices[4 * 6 + 5], 10);
}

TEST(GUITextureMesh, TheDrawWritesAPlainQuadWithoutBordersAndSixteenVerticesWithOne)
{
    GUIVertex v[kGUIBorderedQuadVertices];
    uint16_t indices[kGUIBorderedQuadIndices];
    // y grows downwards: the source's lower edge lands on the rectangle's bottom edge.
    EXPECT_EQ(WriteDrawTextureMesh(Rectf(10, 20, 30, 40), Rectf(0, 0, 1, 1), 4, 4, GUIBorders(), 7, v, indices),
              kGUIPlainQuadVertices);
    EXPECT_EQ(v[0].y, 60.0f);
    EXPECT_EQ(v[0].v, 0.0f);
    EXPECT_EQ(v[3].y, 20.0f);
    EXPECT_EQ(v[3].v, 1.0f);
    const uint16_t plain[6] = {0, 2, 1, 1, 2, 3};
    for (int n = 0; n < 6; ++n)
        EXPECT_EQ(indices[n], plain[n]);
    GUIBorders one;
    one.top = 1;
    EXPECT_EQ(WriteDrawTextureMesh(Rectf(10, 20, 30, 40), Rectf(0, 0, 1, 1), 4, 4, one, 7, v, indices),
              kGUIBorderedQuadVertices);
    EXPECT_EQ(v[8].y, 21.0f) << "row 2 sits one pixel below the top edge";
    EXPECT_FLOAT_EQ(v[8].v, 0.75f);
    EXPECT_EQ(indices[53], 15);
}

} // namespace gui_texture_mesh_tests
