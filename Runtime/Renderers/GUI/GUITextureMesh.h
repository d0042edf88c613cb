#pragma once

#include "Runtime/Foundation/Math/Rectf.h"

#include <cstdint>

// The geometry of a texture put on the screen: a plain quad (4 vertices, 6 indices) or a bordered quad of 16
// vertices in 4 rows of 4 and 54 indices, whose corners keep their pixel size when the rectangle stretches.
struct GUIVertex
{
    float x, y, z;
    uint32_t color; // bytes red, green, blue, alpha in memory (or blue, green, red, alpha where the device asks)
    float u, v;
};
static_assert(sizeof(GUIVertex) == 24, "GUI vertices are 24 bytes");

constexpr int kGUIPlainQuadVertices = 4;
constexpr int kGUIPlainQuadIndices = 6;
constexpr int kGUIBorderedQuadVertices = 16;
constexpr int kGUIBorderedQuadIndices = 54;

// Borders in texels and pixels.
struct GUIBorders
{
    int left = 0, right = 0, top = 0, bottom = 0;
    bool Any() const { return left != 0 || right != 0 || top != 0 || bottom != 0; }
};

// The largest integer not above a + 0.5: pixel edges land on whole pixels.
float GUIPixel(float a);

// A bordered quad with y upwards over the pixel rectangle (rows from its bottom edge), the source rectangle's
// texture coordinates sliced by the borders over a texture of the size. Always 16 vertices and 54 indices.
void WriteGUITextureMesh(const Rectf& source, int textureWidth, int textureHeight, const Rectf& pixels,
                         const GUIBorders& borders, uint32_t color, GUIVertex* vertices, uint16_t* indices);

// The immediate draw's geometry, y downwards: the plain quad without borders, else the bordered one with rows from
// the rectangle's bottom edge upwards. Returns the vertex count written (4 or 16); the index count follows.
int WriteDrawTextureMesh(const Rectf& pixels, const Rectf& source, int textureWidth, int textureHeight,
                         const GUIBorders& borders, uint32_t color, GUIVertex* vertices, uint16_t* indices);
