#pragma once

#include "Runtime/Occlusion/OcclusionCoverage.h"
#include "Runtime/Occlusion/OcclusionQueryContext.h"
#include "Runtime/Occlusion/OcclusionView.h"

#include <cstdint>

// What a camera query leaves behind: its camera and, per pixel of the 64 x 64 screen, the farthest normalised
// depth (0 near, 1 far) at which it still saw open space. The page is 16 x 16 blocks of 4 x 4 pixels: block
// (bx, by) starts at float 16 (16 by + bx), pixel (x, y) of a block at 4 y + x.

constexpr uint32_t kDepthPageFloats = 64 * 64;

// Query option bits asking for debug drawing.
constexpr uint32_t kQueryFlagDrawDepthPage = 0x40;
constexpr uint32_t kQueryFlagDrawViewVolume = 0x200;

struct alignas(16) VisibleDepthBuffer
{
    PreparedView camera;
    float* page; // null, or inlinePage
    uint8_t valid;
    float farDepth;
    alignas(16) float inlinePage[kDepthPageFloats];

    // Box tests against what the camera saw: boxes are grown by the camera's margin and judged only on pixels
    // inside the buffer's screen rectangle (camera.jobRect). TestBox writes the box's screen-area fraction.
    bool TestBox(const float minimum[3], const float maximum[3], float* area) const;
    bool TestBoxFully(const float minimum[3], const float maximum[3]) const;
    // The page scans over a pixel rectangle (x0, y0, x1, y1; x1 and y1 exclusive), clamped to the screen first: some
    // pixel's value is at least depth; no pixel's value is below it. Both are false for an empty rectangle.
    bool AnyPixelReaches(const int32_t rect[4], float depth) const;
    bool AllPixelsReach(const int32_t rect[4], float depth) const;
};

// The float index of pixel (x, y) in a page.
inline uint32_t DepthPageIndex(uint32_t x, uint32_t y)
{
    return 16 * (16 * (y / 4) + x / 4) + 4 * (y % 4) + x % 4;
}

void InitVisibleDepthBuffer(VisibleDepthBuffer* buffer);
void CopyVisibleDepthBuffer(VisibleDepthBuffer* to, const VisibleDepthBuffer* from);

// One query's hold on the caller's result.
struct ResultWriter
{
    QueryScope* scope;
    OcclusionIndexList* objects;
    OcclusionIndexList* clusters;
    uint32_t* excludedObjects;  // scratch: objects the query must not report
    uint32_t* objectBits;       // the result's per-object visibility bits
    uint32_t* reportedClusters; // scratch
    uint32_t objectCount;
    uint32_t clusterCount;
    VisibleDepthBuffer* output;
    const float* inputPage;
    float inputFarDepth;
    float* distances;
    int32_t distanceRoom;
    int32_t distanceCount;
    float* areas;
    int32_t areaRoom;
    int32_t areaCount;
    uint32_t* firstScratch; // the earliest bit set taken from the arena: closing rewinds to it
};

// Prepares the result's lists, bit sets and buffers for one query over the scope's data; false with the scope's
// result code set (3: input and output buffer are one record; 2: no room for the bit sets).
bool BindResultWriter(ResultWriter* writer, QueryScope* scope, VisibilityResult* result, const PreparedView* camera,
                      bool keepPage);
// Returns the scratch bit sets; an output list that counted past its capacity sets result code 2.
void CloseResultWriter(ResultWriter* writer);

// Whether some pixel of the pixel rectangle is covered and sees at least as far as depth; a null page limits
// nothing.
bool CoverageDepthTest(const CoverageRect* rect, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const float* page,
                       float depth);

// Debug geometry for the engine's callback; nothing without one.
void DrawDepthPage(const VisibleDepthBuffer* buffer, OcclusionCallback* callback);
void DrawViewVolume(const PreparedView* camera, OcclusionCallback* callback);
