#include "Runtime/Occlusion/OcclusionCoverage.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

const uint32_t kCoverageLeftMasks[8] = {0xFFFFFFFF, 0xFFFFEEEE, 0xFFFFCCCC, 0xFFFF8888,
                                        0xFFFF0000, 0xEEEE0000, 0xCCCC0000, 0x88880000};
const uint32_t kCoverageRightMasks[8] = {0xFFFFFFFF, 0x00001111, 0x00003333, 0x00007777,
                                         0x0000FFFF, 0x1111FFFF, 0x3333FFFF, 0x7777FFFF};
const uint32_t kCoverageTopMasks[4] = {0xFFFFFFFF, 0xFFF0FFF0, 0xFF00FF00, 0xF000F000};
const uint32_t kCoverageBottomMasks[4] = {0xFFFFFFFF, 0x000F000F, 0x00FF00FF, 0x0FFF0FFF};

namespace {
uint32_t WordCount(const CoverageRect* rect)
{
    return uint32_t(rect->x1 - rect->x0) * uint32_t(rect->y1 - rect->y0);
}

// Four bits a word: at least one block, so that an empty rectangle still owns what it frees.
uint32_t BlocksFor(uint32_t words)
{
    return std::max<uint32_t>(1, (4 * words + 31) / 32);
}

bool OnFallback(const OcclusionBlockPage* page, const CoverageRect* rect)
{
    return rect->words && rect->words == page->fallback;
}

void SetBounds(CoverageRect* rect, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1)
{
    rect->x1 = uint8_t(std::min(x1, kCoverageScreenWordsX));
    rect->y1 = uint8_t(std::min(y1, kCoverageScreenWordsY));
    rect->x0 = uint8_t(std::min<uint32_t>(x0, rect->x1));
    rect->y0 = uint8_t(std::min<uint32_t>(y0, rect->y1));
}

// The word at screen word (x, y) of a rectangle that contains it.
inline uint32_t* WordAt(const CoverageRect* rect, uint32_t x, uint32_t y)
{
    return rect->words + (y - rect->y0) * uint32_t(rect->x1 - rect->x0) + (x - rect->x0);
}

struct Edges
{
    __m128 a, b, c;
};

Edges MakeEdges(const CoverageQuad* quad, const CoverageReference* reference)
{
    alignas(16) float a[4], b[4], c[4];
    PortalEdgeFunctions(quad, reference, a, b, c);
    return {_mm_load_ps(a), _mm_load_ps(b), _mm_load_ps(c)};
}

// One row of blocks: per edge, the row part b q + c of the four pixel rows.
struct BlockRow
{
    __m128 rows[4][4]; // [edge][row], each splatted
    __m128 low, high;  // per edge, the least and greatest row part
};

void MakeBlockRow(const Edges& edges, int32_t py, BlockRow& out)
{
    alignas(16) float parts[4][4];
    for (int row = 0; row < 4; ++row)
        _mm_store_ps(parts[row], _mm_add_ps(_mm_mul_ps(edges.b, _mm_set1_ps(float(py + row))), edges.c));
    for (int edge = 0; edge < 4; ++edge)
        for (int row = 0; row < 4; ++row)
            out.rows[edge][row] = _mm_set1_ps(parts[row][edge]);
    const __m128 top = _mm_load_ps(parts[0]), bottom = _mm_load_ps(parts[3]);
    out.low = _mm_min_ps(top, bottom);
    out.high = _mm_max_ps(top, bottom);
}

const __m128 kLanes = _mm_setr_ps(0, 1, 2, 3);

// The 16 inside bits of the block whose first pixel column is px, pixel by pixel.
uint32_t EvaluateBlock(const Edges& edges, const BlockRow& row, int32_t px)
{
    alignas(16) float a[4];
    _mm_store_ps(a, edges.a);
    const __m128 columns = _mm_add_ps(_mm_set1_ps(float(px)), kLanes);
    const __m128 zero = _mm_setzero_ps();
    __m128 x[4];
    for (int edge = 0; edge < 4; ++edge)
        x[edge] = _mm_mul_ps(_mm_set1_ps(a[edge]), columns);
    uint32_t bits = 0;
    for (int r = 0; r < 4; ++r) {
        __m128 inside = _mm_cmplt_ps(_mm_add_ps(x[0], row.rows[0][r]), zero);
        for (int edge = 1; edge < 4; ++edge)
            inside = _mm_and_ps(inside, _mm_cmplt_ps(_mm_add_ps(x[edge], row.rows[edge][r]), zero));
        bits |= uint32_t(_mm_movemask_ps(inside)) << (4 * r);
    }
    return bits;
}

// A block's inside bits from its corners first: 0 when it lies outside an edge, all 16 when inside every edge,
// else pixel by pixel. Values are monotone in p and q, so the corners bound every pixel's value exactly.
uint32_t ClassifyBlock(const Edges& edges, const BlockRow& row, int32_t px)
{
    const __m128 left = _mm_mul_ps(edges.a, _mm_set1_ps(float(px)));
    const __m128 right = _mm_mul_ps(edges.a, _mm_set1_ps(float(px + 3)));
    const __m128 least = _mm_add_ps(_mm_min_ps(left, right), row.low);
    const __m128 greatest = _mm_add_ps(_mm_max_ps(left, right), row.high);
    const __m128 zero = _mm_setzero_ps();
    if (_mm_movemask_ps(_mm_cmpge_ps(least, zero)))
        return 0;
    if (_mm_movemask_ps(_mm_cmplt_ps(greatest, zero)) == 0xF)
        return 0xFFFF;
    return EvaluateBlock(edges, row, px);
}
} // namespace

void PortalEdgeFunctions(const CoverageQuad* quad, const CoverageReference* reference, float a[4], float b[4],
                         float c[4])
{
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) & 3;
        float xi = quad->x[i], yi = quad->y[i], wi = quad->w[i];
        float xj = quad->x[j], yj = quad->y[j], wj = quad->w[j];
        if (reference->r0[i] * xi + reference->r1[i] * yi + reference->r2[i] * wi > 0) {
            xi += quad->offset[0], yi += quad->offset[1], wi += quad->offset[3];
            xj += quad->offset[0], yj += quad->offset[1], wj += quad->offset[3];
        }
        // Pixel p's centre is at (p - 31.5) / 32 in clip x / w (rows likewise).
        const float sa = (yi * wj - wi * yj) * (1.0f / 32);
        const float sb = (wi * xj - xi * wj) * (1.0f / 32);
        const float sc = (xi * yj - yi * xj) - 31.5f * (sa + sb);
        a[i] = sa, b[i] = sb;
        c[i] = sc - 0.5f * std::max(std::fabs(sa) + std::fabs(sb), 1.1920929e-07f);
    }
}

bool ClampToCoverage(const CoverageRect* rect, int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1)
{
    if (!rect->words)
        return false;
    x0 = std::clamp(x0, int32_t(rect->x0) * 8, int32_t(rect->x1) * 8);
    x1 = std::clamp(x1, x0, int32_t(rect->x1) * 8);
    y0 = std::clamp(y0, int32_t(rect->y0) * 4, int32_t(rect->y1) * 4);
    y1 = std::clamp(y1, y0, int32_t(rect->y1) * 4);
    return x0 < x1 && y0 < y1;
}

bool AllocateCoverage(OcclusionBlockPage* page, CoverageRect* rect, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1,
                      bool fromTop)
{
    SetBounds(rect, x0, y0, x1, y1);
    rect->words = static_cast<uint32_t*>(AllocateBlocks(page, BlocksFor(WordCount(rect)), fromTop));
    if (rect->words)
        return true;
    rect->words = static_cast<uint32_t*>(page->fallback);
    return false;
}

bool GrowCoverage(OcclusionBlockPage* page, CoverageRect* rect, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1,
                  bool fromTop)
{
    if (!rect->words) {
        if (!AllocateCoverage(page, rect, x0, y0, x1, y1, fromTop))
            return false;
        std::memset(rect->words, 0, size_t(WordCount(rect)) * 4);
        return true;
    }
    CoverageRect grown = *rect;
    SetBounds(&grown, std::min<uint32_t>(x0, rect->x0), std::min<uint32_t>(y0, rect->y0),
              std::max<uint32_t>(x1, rect->x1), std::max<uint32_t>(y1, rect->y1));
    if (grown.x0 == rect->x0 && grown.y0 == rect->y0 && grown.x1 == rect->x1 && grown.y1 == rect->y1)
        return true;
    if (OnFallback(page, rect)) {
        SetBounds(rect, grown.x0, grown.y0, grown.x1, grown.y1);
        return false;
    }
    const uint32_t oldBlocks = BlocksFor(WordCount(rect));
    if (BlocksFor(WordCount(&grown)) > oldBlocks) {
        grown.words = static_cast<uint32_t*>(AllocateBlocks(page, BlocksFor(WordCount(&grown)), fromTop));
        if (!grown.words) {
            FreeBlocks(page, rect->words, oldBlocks);
            grown.words = static_cast<uint32_t*>(page->fallback);
            *rect = grown;
            return false;
        }
        CopyCoverage(&grown, rect);
        FreeBlocks(page, rect->words, oldBlocks);
    } else {
        CopyCoverage(&grown, rect);
    }
    *rect = grown;
    return true;
}

void FreeCoverage(OcclusionBlockPage* page, CoverageRect* rect)
{
    if (rect->words && !OnFallback(page, rect))
        FreeBlocks(page, rect->words, BlocksFor(WordCount(rect)));
    *rect = {0, 0, 0, 0, nullptr};
}

void CopyCoverage(CoverageRect* to, const CoverageRect* from)
{
    if (!to->words)
        return;
    // From the last word backwards: a word never moves to a lower index, so shared memory is read before written.
    for (uint32_t y = to->y1; y-- > to->y0;)
        for (uint32_t x = to->x1; x-- > to->x0;) {
            const bool inside = from->words && x >= from->x0 && x < from->x1 && y >= from->y0 && y < from->y1;
            *WordAt(to, x, y) = inside ? *WordAt(from, x, y) : 0;
        }
}

bool MergeCoverage(CoverageRect* to, const CoverageRect* from)
{
    if (!to->words || !from->words)
        return false;
    const uint32_t x0 = std::max(to->x0, from->x0), x1 = std::min(to->x1, from->x1);
    const uint32_t y0 = std::max(to->y0, from->y0), y1 = std::min(to->y1, from->y1);
    bool changed = false;
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x) {
            uint32_t* word = WordAt(to, x, y);
            const uint32_t merged = *word | *WordAt(from, x, y);
            // Only changed words are stored, so the all-set fallback buffer is never written.
            if (merged != *word)
                *word = merged, changed = true;
        }
    return changed;
}

bool CoverageTest(const CoverageRect* rect, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    if (!ClampToCoverage(rect, x0, y0, x1, y1))
        return false;
    const uint32_t wx0 = uint32_t(x0) / 8, wx1 = uint32_t(x1 - 1) / 8;
    const uint32_t wy0 = uint32_t(y0) / 4, wy1 = uint32_t(y1 - 1) / 4;
    for (uint32_t y = wy0; y <= wy1; ++y) {
        uint32_t rowMask = 0xFFFFFFFF;
        if (y == wy0)
            rowMask &= kCoverageTopMasks[y0 % 4];
        if (y == wy1)
            rowMask &= kCoverageBottomMasks[y1 % 4];
        for (uint32_t x = wx0; x <= wx1; ++x) {
            uint32_t mask = rowMask;
            if (x == wx0)
                mask &= kCoverageLeftMasks[x0 % 8];
            if (x == wx1)
                mask &= kCoverageRightMasks[x1 % 8];
            if (*WordAt(rect, x, y) & mask)
                return true;
        }
    }
    return false;
}

bool RasterizePortal(CoverageRect* to, const int32_t pixelRect[4], const CoverageQuad* quad,
                     const CoverageReference* reference, const CoverageRect* from)
{
    if (!to->words || !from->words)
        return false;
    // The pixel rectangle rounded out to blocks, clamped to the screen and to both rectangles (in blocks).
    const int32_t bx0 = std::max({std::clamp(pixelRect[0], 0, 64) / 4, 2 * int32_t(to->x0), 2 * int32_t(from->x0)});
    const int32_t bx1 =
        std::min({(std::clamp(pixelRect[2], 0, 64) + 3) / 4, 2 * int32_t(to->x1), 2 * int32_t(from->x1)});
    const int32_t by0 = std::max({std::clamp(pixelRect[1], 0, 64) / 4, int32_t(to->y0), int32_t(from->y0)});
    const int32_t by1 = std::min({(std::clamp(pixelRect[3], 0, 64) + 3) / 4, int32_t(to->y1), int32_t(from->y1)});
    if (bx0 >= bx1 || by0 >= by1)
        return false;
    const Edges edges = MakeEdges(quad, reference);
    const int32_t wide = bx1 - bx0, high = by1 - by0;
    // Small or thin rectangles: every pixel is evaluated; larger ones reject and accept whole blocks first.
    const bool perPixel = wide * high < 11 || wide == 1 || high == 1;
    bool changed = false;
    BlockRow row;
    for (int32_t by = by0; by < by1; ++by) {
        MakeBlockRow(edges, 4 * by, row);
        for (int32_t wx = bx0 / 2; wx <= (bx1 - 1) / 2; ++wx) {
            const uint32_t source = *WordAt(from, uint32_t(wx), uint32_t(by));
            if (!source)
                continue;
            uint32_t inside = 0;
            for (int32_t half = 0; half < 2; ++half) {
                const int32_t bx = 2 * wx + half;
                if (bx < bx0 || bx >= bx1 || !((source >> (16 * half)) & 0xFFFF))
                    continue;
                const uint32_t bits = perPixel ? EvaluateBlock(edges, row, 4 * bx) : ClassifyBlock(edges, row, 4 * bx);
                inside |= bits << (16 * half);
            }
            uint32_t* word = WordAt(to, uint32_t(wx), uint32_t(by));
            const uint32_t merged = *word | (source & inside);
            if (merged != *word)
                *word = merged, changed = true;
        }
    }
    return changed;
}
