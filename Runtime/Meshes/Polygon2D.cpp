#include "Runtime/Meshes/Polygon2D.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"

#include <cmath>

void Polygon2D::Reset()
{
    static const Vector2f kSquare[4] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    m_Paths.resize(1);
    m_Paths[0].clear();
    m_Paths[0].assign(kSquare, kSquare + 4);
}

void Polygon2D::SetPathCount(int count)
{
    if (count < 0)
        count = 0;
    // Beyond what the list can hold the standard length error would end the player: keep the paths instead.
    if (size_t(count) > m_Paths.max_size())
        return;
    m_Paths.resize(size_t(count));
}

void Polygon2D::SetPath(int index, const Vector2f* points, size_t count)
{
    if (index == 0 && m_Paths.empty())
        m_Paths.resize(1);
    if (index < 0 || size_t(index) >= m_Paths.size()) {
        ReportMessage("Failed setting path. Index is out of bounds.", 0, "", __LINE__, kReportError, 0);
        return;
    }
    Path& path = m_Paths[size_t(index)];
    if (count > 0 && points == path.data())
        return;
    path.assign(points, points + count);
}

void Polygon2D::SetPoints(const Vector2f* points, size_t count)
{
    // The points may lie in a path dropped here: they are copied before any path is released.
    Path kept(m_Paths.empty() ? kMemPhysics : m_Paths[0].get_memory_label());
    kept.assign(points, points + count);
    m_Paths.resize(1);
    m_Paths[0].swap(kept);
}

void Polygon2D::CreatePrimitive(int sides, const Vector2f& scale, const Vector2f& offset)
{
    m_Paths.clear();
    if (sides <= 0)
        return;
    Path& path = m_Paths.emplace_back();
    path.reserve(size_t(sides));
    const float step = 6.2831855f / float(sides);
    float angle = 0.0f;
    for (int i = 0; i < sides; ++i) {
        path.push_back(Vector2f(std::sin(angle) * scale.x + offset.x, std::cos(angle) * scale.y + offset.y));
        angle += step;
    }
}
