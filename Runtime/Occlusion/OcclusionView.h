#pragma once

#include <cstdint>

// The camera every occlusion query looks through and the view volume a query prepares from it. Matrices are 16
// floats row by row (element (i, j) at 4i + j); clip coordinate i = row i . (x, y, z, 1). A plane (a, b, c, d)
// holds the points with a x + b y + c z + d >= 0. Boxes are two corner vectors (x, y, z, 1).

constexpr uint32_t kOcclusionExtraPlanes = 16;
constexpr uint32_t kOcclusionViewPlanes = 22;
constexpr uint32_t kOcclusionMaxJobs = 16;
constexpr float kOcclusionUnbounded = 3.4028235e38f;

// The engine's description of a camera.
struct OcclusionCamera
{
    float matrix[16];
    float planes[kOcclusionExtraPlanes][4];
    float eye[3];
    int32_t planeCount;
    int32_t depthMode;  // 1: the matrix gave clip z from -w to w and was converted to 0..w
    int32_t parametric; // always cleared by the setters; the run time then uses the matrix
};

// A query's view volume: the camera's matrix and up to 22 planes (0 near, 1 far, 2-5 the sides restricted to the
// job's rectangle of the screen, 6 and up the camera's extra planes).
struct alignas(16) PreparedView
{
    float matrix[16];
    float transposed[16];
    float rawPlanes[kOcclusionViewPlanes][4];
    float testPlanes[kOcclusionViewPlanes][4];
    uint32_t signMasks[kOcclusionViewPlanes][4]; // all ones where the test plane's component is positive
    float margin[4];                             // (p, p, p, 0): the query Parts grow boxes by p
    float boundsMin[4];
    float boundsMax[4];
    float eyePlane[4];
    float eye[3];
    int32_t planeCount;
    int32_t depthMode;
    int32_t planeIndices[kOcclusionViewPlanes];
    int32_t jobRect[4]; // x0, y0, x1, y1 in screen pixels, x1 and y1 exclusive
    int32_t jobIndex;
    int32_t jobCount;
    int32_t columnCount;
    uint8_t mirrored;
    uint8_t marginFlag;
    uint8_t farValid;
    uint8_t orthographic;
};

// Clip coordinate `row` of the point p through the matrix.
inline float OcclusionClipRow(const float* matrix, int row, const float p[3])
{
    return matrix[4 * row] * p[0] + matrix[4 * row + 1] * p[1] + matrix[4 * row + 2] * p[2] + matrix[4 * row + 3];
}

void InitOcclusionCamera(OcclusionCamera* camera);
// rowOrder 0 takes the matrix transposed; depth mode 1 replaces row 2 by (row 2 + row 3) / 2.
void SetOcclusionCamera(OcclusionCamera* camera, const float matrix[16], const float eye[3], int32_t depthMode,
                        int32_t rowOrder);
// Copies up to 16 extra planes; a larger or negative count is clamped.
void SetOcclusionCameraPlanes(OcclusionCamera* camera, const float* planes, int32_t count);
void GetOcclusionCameraMatrix(const OcclusionCamera* camera, float out[16], int32_t rowOrder);

void InitPreparedView(PreparedView* view);
// The view of one job of a query split into jobCount jobs (clamped to 1-16) laid out in columnCount columns (0:
// chosen here). A job whose rectangle has no pixels gets side planes that nothing passes.
void BuildPreparedView(PreparedView* view, const OcclusionCamera* camera, float margin, int32_t jobIndex,
                       int32_t jobCount, int32_t columnCount);
// A view made of planes only (at most 22): no matrix, no near or far plane, unbounded.
void PreparedViewFromPlanes(PreparedView* view, const float* planes, int32_t count);
void CopyPreparedView(PreparedView* to, const PreparedView* from);
// The screen rectangle of one job, in pixels.
void OcclusionJobRectangle(int32_t jobIndex, int32_t jobCount, int32_t columnCount, int32_t rect[4]);

// The six frustum planes of a matrix, each normalised (a plane whose normal has no length is kept as it is);
// farValid is computed before the normalisation.
void FrustumPlanesFromMatrix(float out[6][4], const float matrix[16], bool* farValid);
// The point where three planes meet (Cramer's rule); false, out untouched, when they do not meet in one point.
bool PlanesCorner(const float p1[4], const float p2[4], const float p3[4], float out[3]);
// Corner i (0-7) of the volume: near (bit 2 clear) or far plane, side plane 2 + bit 1 and side plane 4 + bit 0.
// False, out untouched, when the three planes do not meet in one point.
bool CameraCorner(const PreparedView* view, int32_t corner, float out[3]);
// Corners 0, 1, 3, 2: a closed loop on the near plane; false when a corner does not exist.
bool NearRectangle(const PreparedView* view, float out[4][3]);

// Plane lists are a count followed by that many plane numbers; a null list means every plane of the view.
// Each plane is evaluated at the corner taking first's component where its sign mask is set, second's elsewhere.
// Writes to out (a plane list of room 1 + 22; it may be the in list) the listed planes whose value is <= 0, in the
// listed order; true when any was.
bool PlanesCrossedByBox(const PreparedView* view, const float first[4], const float second[4], int32_t* out,
                        const int32_t* list);
// True when no listed plane gives a value below 0.
bool BoxPassesPlanes(const PreparedView* view, const float first[4], const float second[4], const int32_t* list);
bool BoxInView(const PreparedView* view, const float minimum[4], const float maximum[4]);
// The bounding box of the part of the box inside the volume; an empty box (minimum 3.4e38, maximum -3.4e38) when
// no part is found inside.
void ClipBoxToView(const PreparedView* view, const float minimum[4], const float maximum[4], const int32_t* list,
                   float outMinimum[4], float outMaximum[4]);
