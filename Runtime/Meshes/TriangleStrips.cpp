#include "Runtime/Meshes/TriangleStrips.h"

#include <utility>

namespace {
bool IsDegenerate(uint16_t a, uint16_t b, uint16_t c)
{
    return a == b || b == c || a == c;
}
} // namespace

size_t CountStripTriangles(const uint16_t* strip, size_t count)
{
    size_t triangles = 0;
    for (size_t i = 2; i < count; ++i)
        if (!IsDegenerate(strip[i - 2], strip[i - 1], strip[i]))
            ++triangles;
    return triangles;
}

void StripToTriangleList(const uint16_t* strip, size_t count, dynamic_array<uint16_t>& out)
{
    out.reserve(out.size() + CountStripTriangles(strip, count) * 3);
    for (size_t i = 2; i < count; ++i) {
        uint16_t a = strip[i - 2];
        uint16_t b = strip[i - 1];
        const uint16_t c = strip[i];
        if (IsDegenerate(a, b, c))
            continue;
        // The window's position, not the count of triangles kept, decides the winding.
        if (((i - 2) & 1) != 0)
            std::swap(a, b);
        out.push_back(a);
        out.push_back(b);
        out.push_back(c);
    }
}
