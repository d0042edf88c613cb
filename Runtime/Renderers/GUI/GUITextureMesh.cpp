#include "Runtime/Renderers/GUI/GUITextureMesh.h"

#include <cmath>

namespace {
// Texture coordinates of the columns (or rows) sliced by two borders over a side of the size.
void SliceCoordinates(float start, float extent, int lowBorder, int highBorder, int size, float out[4])
{
    const float texels = size > 0 ? float(size) : 1.0f;
    out[0] = start;
    out[1] = start + float(lowBorder) / texels;
    out[3] = start + extent;
    out[2] = out[3] - float(highBorder) / texels;
}

void WriteBorderedIndices(uint16_t* indices)
{
    int at = 0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const uint16_t k = uint16_t(4 * r + c);
            const uint16_t cell[6] = {
                k, uint16_t(k + 4), uint16_t(k + 1), uint16_t(k + 1), uint16_t(k + 4), uint16_t(k + 5)};
            for (uint16_t index : cell)
                indices[at++] = index;
        }
}

void WriteGrid(const float xs[4], const float ys[4], const float us[4], const float vs[4], uint32_t color,
               GUIVertex* vertices, uint16_t* indices)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            vertices[4 * r + c] = GUIVertex{xs[c], ys[r], 0.0f, color, us[c], vs[r]};
    WriteBorderedIndices(indices);
}
} // namespace

float GUIPixel(float a)
{
    return std::floor(a + 0.5f);
}

void WriteGUITextureMesh(const Rectf& source, int textureWidth, int textureHeight, const Rectf& pixels,
                         const GUIBorders& borders, uint32_t color, GUIVertex* vertices, uint16_t* indices)
{
    const float x0 = GUIPixel(pixels.x), x3 = GUIPixel(pixels.x + pixels.width);
    const float y0 = GUIPixel(pixels.y), y3 = GUIPixel(pixels.y + pixels.height);
    const float xs[4] = {x0, x0 + float(borders.left), x3 - float(borders.right), x3};
    const float ys[4] = {y0, y0 + float(borders.bottom), y3 - float(borders.top), y3};
    float us[4], vs[4];
    SliceCoordinates(source.x, source.width, borders.left, borders.right, textureWidth, us);
    SliceCoordinates(source.y, source.height, borders.bottom, borders.top, textureHeight, vs);
    WriteGrid(xs, ys, us, vs, color, vertices, indices);
}

int WriteDrawTextureMesh(const Rectf& pixels, const Rectf& source, int textureWidth, int textureHeight,
                         const GUIBorders& borders, uint32_t color, GUIVertex* vertices, uint16_t* indices)
{
    const float x0 = GUIPixel(pixels.x), x3 = GUIPixel(pixels.x + pixels.width);
    const float top = GUIPixel(pixels.y), bottom = GUIPixel(pixels.y + pixels.height);
    const float su = source.x, sv = source.y, sw = source.width, sh = source.height;
    if (!borders.Any()) {
        vertices[0] = GUIVertex{x0, bottom, 0.0f, color, su, sv};
        vertices[1] = GUIVertex{x3, bottom, 0.0f, color, su + sw, sv};
        vertices[2] = GUIVertex{x0, top, 0.0f, color, su, sv + sh};
        vertices[3] = GUIVertex{x3, top, 0.0f, color, su + sw, sv + sh};
        const uint16_t plain[kGUIPlainQuadIndices] = {0, 2, 1, 1, 2, 3};
        for (int n = 0; n < kGUIPlainQuadIndices; ++n)
            indices[n] = plain[n];
        return kGUIPlainQuadVertices;
    }
    const float xs[4] = {x0, x0 + float(borders.left), x3 - float(borders.right), x3};
    // Rows from the bottom edge upwards in downward-growing coordinates.
    const float ys[4] = {bottom, bottom - float(borders.bottom), top + float(borders.top), top};
    float us[4], vs[4];
    SliceCoordinates(su, sw, borders.left, borders.right, textureWidth, us);
    SliceCoordinates(sv, sh, borders.bottom, borders.top, textureHeight, vs);
    WriteGrid(xs, ys, us, vs, color, vertices, indices);
    return kGUIBorderedQuadVertices;
}
