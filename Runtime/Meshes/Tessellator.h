#pragma once

#include "Runtime/Foundation/Math/Vector2f.h"

#include <cstddef>
#include <vector>

// Which regions of overlapping contours are inside.
enum class TessellationWinding
{
    // Contours wound against the outer ones cut holes (sprite meshes).
    NonZero,
    // Every crossing toggles inside and outside whatever the orientation (2D polygon colliders).
    Odd,
};

// Triangulates closed 2D contours under a winding rule. Intersections add vertices after the given ones.
class Tessellator
{
public:
    void AddContour(const Vector2f* points, size_t count);
    // False when the library reports an error; the outputs are then empty.
    bool Tessellate(TessellationWinding winding);

    // The given points in contour order, then any vertices made at intersections.
    const std::vector<Vector2f>& GetVertices() const { return m_Vertices; }
    // Three per triangle, into GetVertices.
    const std::vector<int>& GetIndices() const { return m_Indices; }

private:
    friend struct TessellatorCallbacks;
    std::vector<Vector2f> m_Vertices;
    std::vector<size_t> m_ContourEnds;
    std::vector<int> m_Indices;
    bool m_Failed = false;
};
