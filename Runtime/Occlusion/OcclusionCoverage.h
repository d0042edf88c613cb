#pragma once

#include "Runtime/Occlusion/OcclusionQueryContext.h"

#include <cstdint>

// Coverage of the 64 x 64 occlusion screen: one bit per pixel in 32-bit words of 8 x 4 pixels. Bits 0-15 are the
// left 4 x 4 pixels (a coverage block), bits 16-31 the right ones; inside a block bit 4 r + c is row r, column c.
// Rows and columns grow with clip y and x.

constexpr uint32_t kCoverageScreenWordsX = 8;
constexpr uint32_t kCoverageScreenWordsY = 16;
constexpr uint32_t kCoverageScreenWords = kCoverageScreenWordsX * kCoverageScreenWordsY;

// A rectangle of words (x in columns of 8 pixels, y in rows of 4; x1 and y1 exclusive) and its words row by row.
// A rectangle whose allocation failed points at the page's fallback buffer (every bit set, the whole screen): it is
// never grown, freed or written.
struct CoverageRect
{
    uint8_t x0, y0, x1, y1;
    uint32_t* words;
};

// A portal quad: four corners in homogeneous clip coordinates (one lane per corner) and the offset (x, y, z, w;
// z unused) added to both ends of every edge whose first corner lies on the positive side of the reference
// (three vectors: the lane-wise weights of x, y and w).
struct alignas(16) CoverageQuad
{
    float x[4];
    float y[4];
    float w[4];
    float offset[4];
};
struct alignas(16) CoverageReference
{
    float r0[4];
    float r1[4];
    float r2[4];
};

// The pixel (x, y) as a word index of the full screen and a bit.
inline uint32_t CoverageScreenWord(uint32_t x, uint32_t y)
{
    return (y / 4) * kCoverageScreenWordsX + x / 8;
}
inline uint32_t CoverageBit(uint32_t x, uint32_t y)
{
    return 1u << (((x % 8) / 4) * 16 + 4 * (y % 4) + x % 4);
}

// The quad's four edge functions over pixel columns p and rows q, a p + (b q + c), lowered by half a pixel's
// extent: a pixel is inside the quad where all four are below 0.
void PortalEdgeFunctions(const CoverageQuad* quad, const CoverageReference* reference, float a[4], float b[4],
                         float c[4]);
// The pixel rectangle clamped to the rectangle's words; false when nothing is left (or there are no words).
bool ClampToCoverage(const CoverageRect* rect, int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1);

// Words are clamped to the screen. False, with the rectangle on the fallback buffer, when the page had no room.
bool AllocateCoverage(OcclusionBlockPage* page, CoverageRect* rect, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1,
                      bool fromTop);
// Makes the rectangle cover the union of its bounds and the given ones, keeping its words in place.
bool GrowCoverage(OcclusionBlockPage* page, CoverageRect* rect, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1,
                  bool fromTop);
void FreeCoverage(OcclusionBlockPage* page, CoverageRect* rect);
// Writes from's words into to's layout and clears the rest; to and from may share memory.
void CopyCoverage(CoverageRect* to, const CoverageRect* from);
// ORs from's words into to; true when a bit was newly set.
bool MergeCoverage(CoverageRect* to, const CoverageRect* from);
// Whether any bit inside the pixel rectangle (x1, y1 exclusive) is set.
bool CoverageTest(const CoverageRect* rect, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// Adds to `to` the pixels of the pixel rectangle (rounded out to blocks) that the quad reaches and `from` covers;
// true when a bit of `to` was newly set.
bool RasterizePortal(CoverageRect* to, const int32_t pixelRect[4], const CoverageQuad* quad,
                     const CoverageReference* reference, const CoverageRect* from);

// The edge masks of a pixel rectangle inside a word, by the pixel coordinate mod 8 (x) or mod 4 (y).
extern const uint32_t kCoverageLeftMasks[8];
extern const uint32_t kCoverageRightMasks[8];
extern const uint32_t kCoverageTopMasks[4];
extern const uint32_t kCoverageBottomMasks[4];
