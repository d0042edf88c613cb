#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Navigation/NavMeshData.h"

#include <map>
#include <utility>

// Places agents on the real ground: the highest height-mesh or terrain point below a point raised a little more
// than the climb height, over every loaded data set. The lists belong to the navigation data; the map refers to
// them.
class HeightQuery
{
public:
    using HeightMeshList = NavRecordVector<HeightMeshData>;
    using HeightmapList = dynamic_array<HeightmapData>;

    HeightQuery() = default;
    void Init(float climbOffset, float halfExtent);
    void AddSurface(int surfaceID, const HeightMeshList* heightMeshes, const HeightmapList* heightmaps);
    void RemoveSurface(int surfaceID);

    bool SampleHeightMeshes(const Vector3f& point, float& height) const;
    bool SampleTerrain(const Vector3f& point, float& height) const;
    bool SnapHeight(Vector3f& position) const;
    bool HasSurfaces() const { return !m_Surfaces.empty(); }

    float GetClimbOffset() const { return m_ClimbOffset; }
    float GetHalfExtent() const { return m_HalfExtent; }

private:
    float SampleHeightMesh(const HeightMeshData& mesh, const Vector3f& point, float best) const;

    float m_ClimbOffset = 0.0f;
    float m_HalfExtent = 0.0f;
    std::map<int, std::pair<const HeightMeshList*, const HeightmapList*>> m_Surfaces;
};
