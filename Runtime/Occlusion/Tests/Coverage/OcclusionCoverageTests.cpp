#include "Runtime/Occlusion/OcclusionCoverage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {
// A block page with its all-set full-screen fallback buffer.
struct CoveragePage
{
    CoveragePage()
    {
        std::fill(std::begin(fallback), std::end(fallback), 0xFFFFFFFFu);
        InitBlockPage(&page, fallback);
    }
    OcclusionBlockPage page;
    uint32_t fallback[kCoverageScreenWords];
};

std::unique_ptr<CoveragePage> MakePage()
{
    return std::make_unique<CoveragePage>();
}

bool InRect(const CoverageRect& rect, uint32_t x, uint32_t y)
{
    return x / 8 >= rect.x0 && x / 8 < rect.x1 && y / 4 >= rect.y0 && y / 4 < rect.y1;
}

bool PixelSet(const CoverageRect& rect, uint32_t x, uint32_t y)
{
    if (!InRect(rect, x, y))
        return false;
    return rect.words[(y / 4 - rect.y0) * uint32_t(rect.x1 - rect.x0) + (x / 8 - rect.x0)] & CoverageBit(x, y);
}

void SetPixel(CoverageRect& rect, uint32_t x, uint32_t y)
{
    rect.words[(y / 4 - rect.y0) * uint32_t(rect.x1 - rect.x0) + (x / 8 - rect.x0)] |= CoverageBit(x, y);
}

// A quad of four corners (x, y) at w = 1, no offsets.
CoverageQuad FlatQuad(const float corners[4][2])
{
    CoverageQuad quad{};
    for (int at = 0; at < 4; ++at)
        quad.x[at] = corners[at][0], quad.y[at] = corners[at][1], quad.w[at] = 1;
    return quad;
}

const CoverageReference kNoOffsets{};

TEST(OcclusionCoverage, PixelRectangleTestMasksItsEdges)
{
    auto page = MakePage();
    CoverageRect rect{};
    ASSERT_TRUE(AllocateCoverage(&page->page, &rect, 0, 0, 8, 16, false));
    // From x 5 to 11 the rectangle touches two words, masked with 0xEEEE0000 and 0x00007777.
    std::fill(rect.words, rect.words + kCoverageScreenWords, 0u);
    rect.words[0] = ~0xEEEE0000u;
    rect.words[1] = ~0x00007777u;
    EXPECT_FALSE(CoverageTest(&rect, 5, 0, 11, 4));
    rect.words[1] |= 0x00000100u;
    EXPECT_TRUE(CoverageTest(&rect, 5, 0, 11, 4));

    // Every single pixel against a table of rectangles, clamped to the screen.
    const int32_t rects[][4] = {{5, 0, 11, 4}, {0, 0, 64, 64},     {3, 2, 4, 3}, {60, 61, 64, 64}, {13, 6, 30, 29},
                                {7, 7, 7, 9},  {-5, -5, 200, 200}, {9, 3, 8, 9}, {33, 1, 40, 2}};
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
            std::fill(rect.words, rect.words + kCoverageScreenWords, 0u);
            SetPixel(rect, x, y);
            for (const auto& r : rects) {
                const bool inside = int32_t(x) >= r[0] && int32_t(x) < r[2] && int32_t(y) >= r[1] && int32_t(y) < r[3];
                ASSERT_EQ(CoverageTest(&rect, r[0], r[1], r[2], r[3]), inside)
                    << "pixel " << x << "," << y << " rect " << r[0] << "," << r[1] << "-" << r[2] << "," << r[3];
            }
        }
    // A rectangle of part of the screen sees nothing outside its words.
    CoverageRect part{};
    ASSERT_TRUE(AllocateCoverage(&page->page, &part, 2, 3, 4, 5, false));
    std::fill(part.words, part.words + 4, 0xFFFFFFFFu);
    EXPECT_TRUE(CoverageTest(&part, 16, 12, 17, 13));
    EXPECT_FALSE(CoverageTest(&part, 0, 0, 16, 64));
    EXPECT_FALSE(CoverageTest(&part, 32, 12, 64, 20));
}

TEST(OcclusionCoverage, GrowCopyAndFree)
{
    auto page = MakePage();
    CoverageRect rect{};
    // Without a buffer: allocated at the bounds and cleared.
    uint32_t* junk = static_cast<uint32_t*>(AllocateBlocks(&page->page, 1, false));
    junk[0] = 0xDEADBEEF;
    FreeBlocks(&page->page, junk, 1);
    ASSERT_TRUE(GrowCoverage(&page->page, &rect, 2, 3, 3, 4, false));
    EXPECT_EQ(rect.words, junk);
    EXPECT_EQ(rect.words[0], 0u);
    rect.words[0] = 0xABCD1234;

    // (2, 3)-(3, 4) with (4, 3)-(5, 4): the old word in its place, two new zero words, the same block.
    uint32_t* before = rect.words;
    ASSERT_TRUE(GrowCoverage(&page->page, &rect, 4, 3, 5, 4, false));
    EXPECT_EQ((std::vector<int>{rect.x0, rect.y0, rect.x1, rect.y1}), (std::vector<int>{2, 3, 5, 4}));
    EXPECT_EQ(rect.words, before);
    EXPECT_EQ((std::vector<uint32_t>(rect.words, rect.words + 3)), (std::vector<uint32_t>{0xABCD1234, 0, 0}));
    // The union equal to the bounds changes nothing.
    EXPECT_TRUE(GrowCoverage(&page->page, &rect, 3, 3, 4, 4, false));
    EXPECT_EQ(rect.x1, 5);

    // Growing past the block: new blocks, the word moved to its place, the old block returned.
    ASSERT_TRUE(GrowCoverage(&page->page, &rect, 0, 0, 8, 16, false));
    EXPECT_NE(rect.words, before);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            EXPECT_EQ(rect.words[y * 8 + x], (x == 2 && y == 3) ? 0xABCD1234u : 0u) << x << "," << y;
    FreeCoverage(&page->page, &rect);
    EXPECT_EQ(rect.words, nullptr);
    EXPECT_EQ(rect.x1, 0);
    // Everything returned, the old block too: the whole page is free again.
    EXPECT_NE(AllocateBlocks(&page->page, kOcclusionPageBlocks, false), nullptr);

    // Copying within shared memory: from (2, 3)-(3, 5) into (1, 2)-(4, 6) over the same words.
    uint32_t shared[12] = {0xA, 0xB, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
    CoverageRect from{2, 3, 3, 5, shared};
    CoverageRect to{1, 2, 4, 6, shared};
    CopyCoverage(&to, &from);
    const uint32_t expected[12] = {0, 0, 0, 0, 0xA, 0, 0, 0xB, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint32_t>(shared, shared + 12), std::vector<uint32_t>(expected, expected + 12));

    // Merging reports newly set bits only.
    uint32_t a[2] = {1, 0}, b[1] = {3};
    CoverageRect into{0, 0, 2, 1, a}, add{1, 0, 2, 1, b};
    EXPECT_TRUE(MergeCoverage(&into, &add));
    EXPECT_EQ(a[1], 3u);
    EXPECT_FALSE(MergeCoverage(&into, &add));
}

TEST(OcclusionCoverage, WithoutRoomTheFallbackBufferCoversEverything)
{
    auto page = MakePage();
    CoverageRect rect{};
    ASSERT_TRUE(AllocateCoverage(&page->page, &rect, 0, 0, 1, 1, false));
    // Every other block taken: the grow moves to the fallback buffer.
    ASSERT_NE(AllocateBlocks(&page->page, kOcclusionPageBlocks - 1, false), nullptr);
    EXPECT_FALSE(GrowCoverage(&page->page, &rect, 0, 0, 8, 16, false));
    EXPECT_EQ(rect.words, page->fallback);
    EXPECT_TRUE(CoverageTest(&rect, 40, 40, 41, 41));
    // The old block was returned; the rectangle on the fallback buffer is never freed, grown or written.
    void* freed = AllocateBlocks(&page->page, 1, false);
    EXPECT_NE(freed, nullptr);
    CoverageRect other{};
    EXPECT_FALSE(AllocateCoverage(&page->page, &other, 0, 0, 2, 2, true));
    EXPECT_EQ(other.words, page->fallback);
    EXPECT_FALSE(GrowCoverage(&page->page, &other, 0, 0, 8, 16, false));
    EXPECT_EQ(other.x1, 8);
    EXPECT_EQ(other.words, page->fallback);
    uint32_t ones[kCoverageScreenWords];
    std::fill(std::begin(ones), std::end(ones), 0xFFFFFFFFu);
    CoverageRect full{0, 0, 8, 16, ones};
    EXPECT_FALSE(MergeCoverage(&rect, &full));
    const int32_t screen[4] = {0, 0, 64, 64};
    const float corners[4][2] = {{-2, -2}, {-2, 2}, {2, 2}, {2, -2}};
    const CoverageQuad quad = FlatQuad(corners);
    EXPECT_FALSE(RasterizePortal(&rect, screen, &quad, &kNoOffsets, &full));
    FreeCoverage(&page->page, &rect);
    EXPECT_EQ(AllocateBlocks(&page->page, 1, false), nullptr);
    EXPECT_TRUE(std::all_of(std::begin(page->fallback), std::end(page->fallback),
                            [](uint32_t word) { return word == 0xFFFFFFFFu; }));
}

TEST(OcclusionCoverage, FullScreenAndThinQuads)
{
    uint32_t source[kCoverageScreenWords], target[kCoverageScreenWords] = {};
    std::fill(std::begin(source), std::end(source), 0xFFFFFFFFu);
    CoverageRect from{0, 0, 8, 16, source}, to{0, 0, 8, 16, target};
    const int32_t screen[4] = {0, 0, 64, 64};
    const float corners[4][2] = {{-2, -2}, {-2, 2}, {2, 2}, {2, -2}};
    const CoverageQuad quad = FlatQuad(corners);
    EXPECT_TRUE(RasterizePortal(&to, screen, &quad, &kNoOffsets, &from));
    EXPECT_TRUE(std::all_of(std::begin(target), std::end(target), [](uint32_t word) { return word == 0xFFFFFFFFu; }));
    EXPECT_FALSE(RasterizePortal(&to, screen, &quad, &kNoOffsets, &from));

    // Thinner than a pixel, inside column 32 (x / w from 0 to 0.03125): that column only, in every mode.
    const float thin[4][2] = {{0.0001f, -2}, {0.0001f, 2}, {0.0005f, 2}, {0.0005f, -2}};
    const CoverageQuad sliver = FlatQuad(thin);
    const int32_t rects[][4] = {{28, 0, 36, 4}, {0, 0, 64, 64}, {24, 8, 44, 20}, {32, 0, 33, 64}};
    for (const auto& r : rects) {
        std::fill(std::begin(target), std::end(target), 0u);
        EXPECT_TRUE(RasterizePortal(&to, r, &sliver, &kNoOffsets, &from));
        for (uint32_t y = 0; y < 64; ++y)
            for (uint32_t x = 0; x < 64; ++x) {
                const bool inRect = int32_t(y) >= r[1] / 4 * 4 && int32_t(y) < (r[3] + 3) / 4 * 4;
                ASSERT_EQ(PixelSet(to, x, y), x == 32 && inRect) << x << "," << y << " rect " << r[2];
            }
    }

    // An offset applied where the reference is positive widens the edges it moves: here every edge shifts right by
    // one pixel (x + 1/32 at w = 1).
    CoverageQuad moved = sliver;
    moved.offset[0] = 1.0f / 32;
    CoverageReference always{};
    for (int lane = 0; lane < 4; ++lane)
        always.r2[lane] = 1;
    std::fill(std::begin(target), std::end(target), 0u);
    EXPECT_TRUE(RasterizePortal(&to, screen, &moved, &always, &from));
    EXPECT_TRUE(PixelSet(to, 33, 10));
    EXPECT_FALSE(PixelSet(to, 32, 10));
}

struct BruteForce
{
    int64_t ambiguous = 0, compared = 0;
};

// The inside rule evaluated per pixel in double precision from the same corners, the half-pixel widening and the
// source AND; pixels with an edge value within 1e-5 of 0 are left out (counted).
void CheckAgainstBruteForce(const CoverageRect& before, const CoverageRect& after, const CoverageRect& from,
                            const int32_t pixelRect[4], const CoverageQuad& quad, const CoverageReference& reference,
                            bool changed, BruteForce& tally)
{
    double a[4], b[4], c[4];
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) & 3;
        float xi = quad.x[i], yi = quad.y[i], wi = quad.w[i], xj = quad.x[j], yj = quad.y[j], wj = quad.w[j];
        if (reference.r0[i] * xi + reference.r1[i] * yi + reference.r2[i] * wi > 0) {
            xi += quad.offset[0], yi += quad.offset[1], wi += quad.offset[3];
            xj += quad.offset[0], yj += quad.offset[1], wj += quad.offset[3];
        }
        a[i] = (double(yi) * wj - double(wi) * yj) / 32;
        b[i] = (double(wi) * xj - double(xi) * wj) / 32;
        c[i] = double(xi) * yj - double(yi) * xj;
    }
    const int32_t x0 = std::clamp(pixelRect[0], 0, 64) / 4 * 4, x1 = (std::clamp(pixelRect[2], 0, 64) + 3) / 4 * 4;
    const int32_t y0 = std::clamp(pixelRect[1], 0, 64) / 4 * 4, y1 = (std::clamp(pixelRect[3], 0, 64) + 3) / 4 * 4;
    bool anyChange = false;
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            const bool was = PixelSet(before, uint32_t(x), uint32_t(y));
            const bool now = PixelSet(after, uint32_t(x), uint32_t(y));
            anyChange = anyChange || was != now;
            bool inside = x >= x0 && x < x1 && y >= y0 && y < y1 && InRect(after, uint32_t(x), uint32_t(y)) &&
                          PixelSet(from, uint32_t(x), uint32_t(y));
            bool unsure = false;
            for (int e = 0; e < 4 && inside; ++e) {
                const double value = a[e] * (x - 31.5) + b[e] * (y - 31.5) + c[e] -
                                     0.5 * std::max(std::fabs(a[e]) + std::fabs(b[e]), 1.1920929e-07);
                unsure = unsure || std::fabs(value) < 1e-5;
                inside = value < 0;
            }
            if (unsure) {
                ++tally.ambiguous;
                continue;
            }
            ++tally.compared;
            ASSERT_EQ(now, was || inside) << "pixel " << x << "," << y << " rect " << pixelRect[0] << ","
                                          << pixelRect[1] << "-" << pixelRect[2] << "," << pixelRect[3];
        }
    EXPECT_EQ(changed, anyChange);
}

TEST(OcclusionCoverage, RasterizerMatchesThePerPixelRuleInEveryWorkSize)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0, 1);
    // Under 11 blocks, one block high, 11-40 blocks, over 40 blocks, an unaligned rectangle over 40.
    const int32_t rects[][4] = {{8, 8, 20, 16}, {0, 20, 64, 24}, {8, 8, 32, 28}, {0, 0, 64, 64}, {5, 7, 50, 41}};
    BruteForce tally;
    for (int round = 0; round < 1000; ++round) {
        const int32_t* pixelRect = rects[round % 5];
        // Source and destination: full screen, or part of it every fourth round.
        const bool partial = round % 4 == 3;
        std::vector<uint32_t> source(kCoverageScreenWords), target(kCoverageScreenWords), before;
        for (uint32_t& word : source)
            word = unit(random) < 0.15f ? 0u : uint32_t(random()) | uint32_t(random());
        for (uint32_t& word : target)
            word = uint32_t(random()) & uint32_t(random()) & uint32_t(random());
        CoverageRect from =
            partial ? CoverageRect{0, 2, 8, 14, source.data()} : CoverageRect{0, 0, 8, 16, source.data()};
        CoverageRect to = partial ? CoverageRect{1, 1, 7, 15, target.data()} : CoverageRect{0, 0, 8, 16, target.data()};
        before = target;
        const CoverageRect old{to.x0, to.y0, to.x1, to.y1, before.data()};

        // A convex quad wound so that its inside is negative, at random depths, sometimes with offsets.
        CoverageQuad quad{};
        const float cx = unit(random) * 2.4f - 1.2f, cy = unit(random) * 2.4f - 1.2f;
        const float radius = 0.02f + unit(random) * (round % 3 == 0 ? 0.2f : 1.2f);
        float angles[4];
        for (float& angle : angles)
            angle = unit(random) * 6.2831853f;
        std::sort(std::begin(angles), std::end(angles), std::greater<float>());
        for (int at = 0; at < 4; ++at) {
            const float w = 0.5f + unit(random);
            quad.x[at] = (cx + radius * std::cos(angles[at])) * w;
            quad.y[at] = (cy + radius * std::sin(angles[at]) * (0.3f + unit(random))) * w;
            quad.w[at] = w;
        }
        CoverageReference reference{};
        if (round % 2) {
            for (int lane = 0; lane < 4; ++lane)
                reference.r0[lane] = unit(random) - 0.5f, reference.r2[lane] = unit(random) - 0.5f;
            quad.offset[0] = (unit(random) - 0.5f) * 0.05f;
            quad.offset[1] = (unit(random) - 0.5f) * 0.05f;
            quad.offset[3] = unit(random) * 0.05f;
        }
        const bool changed = RasterizePortal(&to, pixelRect, &quad, &reference, &from);
        CheckAgainstBruteForce(old, to, from, pixelRect, quad, reference, changed, tally);
        if (testing::Test::HasFatalFailure())
            return;
    }
    std::printf("rasteriser: %lld pixels compared, %lld within 1e-5 of an edge left out\n",
                static_cast<long long>(tally.compared), static_cast<long long>(tally.ambiguous));
    EXPECT_LT(tally.ambiguous * 1000, tally.compared);
}
} // namespace
