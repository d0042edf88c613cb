#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Foundation/Utilities/TerrainColliderLink.h"
#include "Runtime/Serialize/MathSerializeTraits.h"

#include <cstdint>

class PxHeightField;
struct PxHeightFieldDesc;
class TerrainData;
class TerrainRenderer;

// The height field of a terrain data asset: a square grid of 16-bit samples (0 to 32766, a world height of
// sample x m_Scale.y / 32766), with an LOD error and a normalised minimum and maximum per patch of every level,
// and the physics height field its terrain colliders share. Sample (X, Y) lies at X x m_Height + Y; X runs along
// world x, Y along world z. A patch is 16 x 16 quads; level 0 is the finest, level m_Levels one patch over all.
class Heightmap
{
public:
    static constexpr float kMaxSample = 32766.0f;
    static constexpr int kPatchQuads = 16;
    static constexpr int kPatchSamples = 17;
    // A stored level count above this would ask for more than 8 GB of samples.
    static constexpr int kMaxLevels = 11;

    explicit Heightmap(TerrainData* owner);
    ~Heightmap();
    Heightmap(const Heightmap&) = delete;
    Heightmap& operator=(const Heightmap&) = delete;

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetLevels() const { return m_Levels; }
    float GetThickness() const { return m_Thickness; }
    const Vector3f& GetScale() const { return m_Scale; }
    const dynamic_array<int16_t>& GetRawHeights() const { return m_Heights; }
    const dynamic_array<float>& GetPrecomputedErrors() const { return m_PrecomputedError; }
    const dynamic_array<float>& GetMinMaxPatchHeights() const { return m_MinMaxPatchHeights; }

    Vector3f GetSize() const;
    // World height of the sample, both coordinates clamped into the heightmap.
    float GetHeight(int x, int y) const;
    // World height at normalised coordinates, interpolated over the cell's two triangles split along (0,0)-(1,1).
    float GetInterpolatedHeight(float u, float v) const;
    // Normalised heights of a rectangle, rows of width; sample indices past the array read its last sample.
    void GetHeights(int xBase, int yBase, int width, int height, float* out) const;
    Vector3f GetInterpolatedNormal(float u, float v) const;
    // Degrees between the interpolated normal and up.
    float GetSteepness(float u, float v) const;
    Vector3f ComputeSampleNormal(int x, int y) const;

    int GetPatchIndex(int x, int y, int level) const;
    int GetPatchCount() const { return GetPatchIndex(0, 0, m_Levels) + 1; }
    float GetPrecomputedError(int x, int y, int level) const;
    AABB GetPatchBounds(int x, int y, int level) const;
    AABB GetBounds() const { return GetPatchBounds(0, 0, m_Levels); }
    // The side length SetResolution would give for the request.
    // Sides past the largest heightmap give the largest.
    static int GetAdjustedSize(int requested);
    static int GetAdjustedLevels(int requested);

    void SetHeights(int xBase, int yBase, int width, int height, const float* in, bool delayLOD);
    void SetSize(const Vector3f& size);
    void SetThickness(float thickness);
    void SetResolution(int requested);
    // After loading: the side follows the levels; samples and tables of the wrong size are replaced.
    void CheckConsistency();
    void UpdateHeightFieldAndColliders();
    // Computes every error a delayed write left unknown; changedPatches lists those patches' indices.
    void ResolveDelayedPatches(dynamic_array<int>& changedPatches);

    // As GetHeight, but a sample past a border continues into the heightmap of the renderer's neighbour there
    // (left, right, then bottom, top, each from the one reached so far: a corner reaches the diagonal one).
    float GetHeightRespectingNeighbors(int x, int y, const TerrainRenderer* renderer) const;
    // The sample normal with every height read across the borders; this heightmap's steps divide.
    Vector3f ComputeNormalRespectingNeighbors(int x, int y, const TerrainRenderer* renderer) const;

    // The 17 x 17 vertices of patch (x, y) at the level, each output advancing by its own stride in bytes. With a
    // renderer the neighbouring terrains' heights join the normals at the borders.
    void FillPatchVertices(Vector3f* positions, size_t positionStride, Vector3f* normals, size_t normalStride,
                           Vector2f* uvs, size_t uvStride, int x, int y, int level,
                           const TerrainRenderer* renderer = nullptr) const;

    // Created on first request; null without 3D physics or when its samples could not be allocated.
    PxHeightField* GetHeightField();
    bool BuildHeightFieldDescription(PxHeightFieldDesc& desc);

    void LinkCollider(TerrainColliderLink& link);

    static const char* GetTypeString() { return "Heightmap"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

private:
    float SampleHeight(int x, int y) const
    {
        return float(m_Heights[size_t(x) * size_t(m_Height) + size_t(y)]) * m_Scale.y / kMaxSample;
    }
    // Coordinates from scripts may be anything: far-off and NaN positions are kept inside int before truncation.
    static float IndexRange(float f) { return f > -1e9f ? (f < 1e9f ? f : 1e9f) : -1e9f; }
    int ClampX(int x) const { return x < 0 ? 0 : (x >= m_Width ? m_Width - 1 : x); }
    int ClampY(int y) const { return y < 0 ? 0 : (y >= m_Height ? m_Height - 1 : y); }
    size_t LastSampleClamped(int64_t index) const;
    void ApplyLevels(int levels);
    void ResetFlat();
    void ReadPatchSamples(int x, int y, int level, float out[kPatchSamples * kPatchSamples]) const;
    float ComputeMaximumHeightError(int x, int y, int level) const;
    void RecalculatePatchMinMax(int x, int y, int level);
    void RecomputeErrorAndMinMax(int xBase, int yBase, int width, int height, bool delay);
    void RecomputeAll() { RecomputeErrorAndMinMax(0, 0, m_Width, m_Height, false); }
    void CreateHeightField();
    void RecreateHeightField();
    void ReleaseHeightField();
    void TellColliders();
    void NotifyOwner(int flags);

    TerrainData* m_Owner;
    dynamic_array<int16_t> m_Heights;
    dynamic_array<float> m_PrecomputedError;
    dynamic_array<float> m_MinMaxPatchHeights;
    OwnedListNode<TerrainColliderLink> m_Colliders;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Levels = 0;
    float m_Thickness = 1.0f;
    Vector3f m_Scale = Vector3f(1.0f, 1.0f, 1.0f);
    PxHeightField* m_HeightField = nullptr;
};

template <typename TransferFunction> void Heightmap::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Heights, "m_Heights");
    transfer.Align();
    transfer.Transfer(m_PrecomputedError, "m_PrecomputedError");
    transfer.Transfer(m_MinMaxPatchHeights, "m_MinMaxPatchHeights");
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_Thickness, "m_Thickness");
    transfer.Transfer(m_Levels, "m_Levels");
    transfer.Transfer(m_Scale, "m_Scale");
}

// Shared by the accessor and by callers that interpolate heights the same way.
inline float Heightmap::GetInterpolatedHeight(float u, float v) const
{
    if (m_Heights.empty())
        return 0.0f;
    const float fx = IndexRange(u * float(m_Width - 1));
    const float fy = IndexRange(v * float(m_Height - 1));
    const int ix = int(fx);
    const int iy = int(fy);
    const float tx = fx - float(ix);
    const float ty = fy - float(iy);
    const int x0 = ClampX(ix), x1 = ClampX(ix + 1);
    const int y0 = ClampY(iy), y1 = ClampY(iy + 1);
    const float h00 = SampleHeight(x0, y0);
    const float h10 = SampleHeight(x1, y0);
    const float h01 = SampleHeight(x0, y1);
    const float h11 = SampleHeight(x1, y1);
    if (tx > ty)
        return h00 + (h10 - h00) * tx + (h11 - h10) * ty;
    return h00 + (h01 - h00) * ty + (h11 - h01) * tx;
}
