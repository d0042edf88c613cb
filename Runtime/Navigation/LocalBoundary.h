#pragma once

#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Navigation/NavMeshTypes.h"

class NavMeshQuery;
struct QueryFilter;

// The wall segments of the mesh nearest an agent, nearest first, gathered when the agent has moved far enough, so
// that velocity planning keeps off walls without asking the mesh every frame.
class LocalBoundary
{
public:
    static constexpr int kMaxSegments = 8;
    // Neighbourhood and walls per polygon gathered by an update.
    static constexpr int kMaxLocalPolys = 16;
    static constexpr int kMaxWallsPerPoly = 18;

    struct Segment
    {
        Vector3f start;
        Vector3f end;
        // Squared horizontal distance from the centre.
        float d;
    };

    LocalBoundary() { Reset(); }

    // Centre at the largest finite float, no segments.
    void Reset();
    // The walls within range of pos around ref; an edge to a polygon the filter excludes is a wall.
    void Update(PolyRef ref, const Vector3f& pos, float range, const NavMeshQuery& query, const QueryFilter& filter);
    // Keeps the 8 nearest; an equal distance goes before the segment it ties with, except at the end.
    void AddSegment(float d, const Vector3f& start, const Vector3f& end);

    const Vector3f& GetCenter() const { return m_Center; }
    int GetSegmentCount() const { return m_Count; }
    const Segment& GetSegment(int index) const { return m_Segments[index]; }

private:
    Vector3f m_Center;
    Segment m_Segments[kMaxSegments];
    int m_Count = 0;
};
