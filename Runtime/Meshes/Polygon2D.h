#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Serialize/MathSerializeTraits.h"

#include <cstddef>
#include <vector>

// A list of closed paths of 2D points (a 2D polygon collider's shape). No winding or closure rule is enforced.
class Polygon2D
{
public:
    using Path = dynamic_array<Vector2f>;

    Polygon2D() { Reset(); }

    // One path: (-1, -1), (-1, 1), (1, 1), (1, -1).
    void Reset();
    size_t GetPathCount() const { return m_Paths.size(); }
    const Path& GetPath(size_t index) const { return m_Paths[index]; }
    // Grows with empty paths or drops the paths past the count; negative counts are taken as 0.
    void SetPathCount(int count);
    // Index 0 on an empty list makes the first path; other indices outside the list are reported.
    void SetPath(int index, const Vector2f* points, size_t count);
    // Leaves exactly one path holding the points (which may be those of any of its paths).
    void SetPoints(const Vector2f* points, size_t count);
    // One path of sides points on an ellipse, the first at the top, clockwise for positive scales.
    void CreatePrimitive(int sides, const Vector2f& scale, const Vector2f& offset);

    // Stored as m_Paths: a vector of paths, each a vector of Vector2f, in list order.
    static const char* GetTypeString() { return "Polygon2D"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Paths, "m_Paths");
    }

private:
    std::vector<Path> m_Paths;
};
