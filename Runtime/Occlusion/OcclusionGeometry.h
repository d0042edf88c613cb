#pragma once

#include <cstdint>

// The occlusion run time's own geometry in single precision. Matrices are 16 floats row by row (element (i, j) at
// 4i + j); boxes a minimum and a maximum corner; a quad four corners in order.

struct OcclusionBox
{
    float min[3];
    float max[3];
};

constexpr float kOcclusionFarDistance2 = 3.4028235e38f;

inline float OcclusionDot3(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
// out may be a or b.
inline void OcclusionCross3(float out[3], const float a[3], const float b[3])
{
    const float x = a[1] * b[2] - a[2] * b[1];
    const float y = a[2] * b[0] - a[0] * b[2];
    const float z = a[0] * b[1] - a[1] * b[0];
    out[0] = x, out[1] = y, out[2] = z;
}

// Normalises v in place; false (unchanged) for a zero or non-finite length.
bool OcclusionNormalise3(float v[3]);
float Determinant4(const float m[16]);
// The affine inverse when the last row is (0, 0, 0, 1), else the adjugate over the determinant; a determinant of
// exactly 1 is not divided by, and a zero one leaves the adjugate undivided.
void Inverse4(float out[16], const float m[16]);
// out = a . b; out may be a or b.
void Multiply4(float out[16], const float a[16], const float b[16]);
// Columns 0 and 1 perpendicular to d, column 2 d normalised; a zero d gives the identity.
void OrthonormalBasis(float out[16], const float d[3]);

// The bounds of a box moved by rows 0-2 of a matrix (12 floats).
void TransformBox(OcclusionBox& out, const float rows[12], const OcclusionBox& box);
// Six 16-bit values (minimum x, y, z, maximum x, y, z) against their parent box.
void DequantizeBox(OcclusionBox& out, const uint16_t quantized[6], const OcclusionBox& parent);
bool SegmentOverlapsBox(const OcclusionBox& box, const float start[3], const float end[3]);
bool SegmentCrossesQuad(const float start[3], const float end[3], const float quad[4][3]);
bool BoxOverlapsQuad(const OcclusionBox& box, const float quad[4][3]);
// Squared distance from the point to the triangle; kOcclusionFarDistance2 for a degenerate triangle.
float PointTriangleDistance2(const float point[3], const float triangle[3][3]);

// A ray of the ray traversal: from the eye along direction, with the reciprocal of each component, 1 / |direction|^2
// and the cone's spread per axis per unit of the ray parameter.
struct OcclusionRay
{
    float origin[3];
    float direction[3];
    float reciprocal[3];
    float inverseLength2;
    float spread[3];
};
// The slab test of the box grown by the cone's spread at its far corner: entry (in: the least entry) and exit
// parameters; true when exit >= entry.
bool RayConeBox(const OcclusionRay& ray, const OcclusionBox& box, float& entry, float& exit);

// The (columns, rows) grid for n jobs: columns 1-4, rows columns - 2 to columns, the least excess.
void FactorJobGrid(int32_t jobs, int32_t& columns, int32_t& rows);
// Start and count of part c of d items in b parts, in multiples of a where the items allow.
void SplitRange(int32_t alignment, int32_t parts, int32_t part, int32_t items, int32_t& start, int32_t& count);
