#include "Runtime/Navigation/LocalBoundary.h"

#include "Runtime/Navigation/NavMeshGeometry.h"
#include "Runtime/Navigation/NavMeshQuery.h"

#include <limits>

void LocalBoundary::Reset()
{
    const float far = std::numeric_limits<float>::max();
    m_Center = Vector3f(far, far, far);
    m_Count = 0;
}

void LocalBoundary::AddSegment(float d, const Vector3f& start, const Vector3f& end)
{
    int at;
    if (m_Count == 0) {
        at = 0;
    } else if (d >= m_Segments[m_Count - 1].d) {
        if (m_Count >= kMaxSegments)
            return;
        at = m_Count;
    } else {
        at = 0;
        while (at < m_Count && d > m_Segments[at].d)
            ++at;
        const int moved = (m_Count < kMaxSegments ? m_Count : kMaxSegments - 1) - at;
        for (int i = at + moved; i > at; --i)
            m_Segments[i] = m_Segments[i - 1];
    }
    m_Segments[at] = Segment{start, end, d};
    if (m_Count < kMaxSegments)
        ++m_Count;
}

void LocalBoundary::Update(PolyRef ref, const Vector3f& pos, float range, const NavMeshQuery& query,
                           const QueryFilter& filter)
{
    if (!ref) {
        Reset();
        return;
    }
    m_Center = pos;
    m_Count = 0;
    PolyRef polys[kMaxLocalPolys];
    int polyCount = 0;
    query.FindLocalNeighbourhood(ref, pos, range, filter, polys, nullptr, &polyCount, kMaxLocalPolys);
    const TiledNavMesh& mesh = *query.GetMesh();
    const float rangeSqr = range * range;
    for (int p = 0; p < polyCount; ++p) {
        Vector3f walls[kMaxWallsPerPoly * 2];
        PolyRef neighbours[kMaxWallsPerPoly];
        int wallCount = 0;
        query.GetPolyWallSegments(polys[p], filter, walls, neighbours, &wallCount, kMaxWallsPerPoly);
        for (int k = 0; k < wallCount; ++k) {
            if (neighbours[k] && (mesh.GetPolyFlags(neighbours[k]) & filter.includeFlags) != 0)
                continue;
            float t;
            const float d = DistancePtSegSqr2D(pos, walls[k * 2], walls[k * 2 + 1], t);
            if (d > rangeSqr)
                continue;
            AddSegment(d, walls[k * 2], walls[k * 2 + 1]);
        }
    }
}
