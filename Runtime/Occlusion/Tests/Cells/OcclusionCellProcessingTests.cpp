#include "Runtime/Occlusion/OcclusionDataLayout.h"
#include "Runtime/Occlusion/OcclusionTraversal.h"
#include "Runtime/Occlusion/Tests/Support/OcclusionTestTraversal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {
const float kCellEye[3] = {2, 2, 0.5f};
const float kCellForward[3] = {0, 0, 1};
// In front of the eye, centred on the view axis: its near face at distance 2 spans [-0.25, 0.25] of the screen,
// an area fraction of 0.0625; its box is 2.5 away from the eye.
const OcclusionBakeBox kAhead = {{1.5f, 1.5f, 3}, {2.5f, 2.5f, 4}};
const OcclusionBakeBox kNear = {{1.5f, 1.5f, 2.5f}, {2.5f, 2.5f, 3.5f}};

OcclusionBakeObject ObjectIn(const OcclusionBakeBox& box, uint32_t cell = 0)
{
    OcclusionBakeObject object;
    object.box = box;
    object.cells = {{0, cell}};
    object.reference = {(box.min[0] + box.max[0]) / 2, (box.min[1] + box.max[1]) / 2, (box.min[2] + box.max[2]) / 2};
    return object;
}

// A traversal in the first tile of the input with a bound result writer: a visible-object list, distance and area
// lists, a cluster list and an output depth buffer.
struct CellBench
{
    explicit CellBench(const OcclusionBakeInput& input, const OcclusionQueryParameters* parameters = nullptr,
                       bool staticCulling = false, const float* eye = kCellEye)
        : bench(input, LookCamera(eye, kCellForward)), depth(new VisibleDepthBuffer)
    {
        InitVisibleDepthBuffer(depth.get());
        objects = {objectData, 8, 0};
        clusters = {clusterData, 8, 0};
        result = {};
        result.objects = &objects;
        result.clusters = &clusters;
        result.outputBuffer = depth.get();
        result.distances = distances;
        result.areas = areas;
        EXPECT_TRUE(BindResultWriter(&writer, &bench.scope, &result, &bench.view, true));
        traversal = bench.Build(-1, parameters);
        EXPECT_NE(traversal, nullptr);
        traversal->writer = &writer;
        traversal->depthPage = depth->page;
        std::memset(depth->page, 0, sizeof(depth->inlinePage));
        traversal->staticCullingSwitch = staticCulling;
        EnterTile(traversal, 1, 0);
    }

    // A slot of the cell over the whole screen, under the given coverage (null: the full-screen coverage).
    uint16_t Slot(uint16_t cell, uint32_t* words = nullptr)
    {
        const uint16_t slot = AllocateSlot(traversal, cell);
        traversal->slots[slot].rect = traversal->fullScreen;
        if (words)
            traversal->slots[slot].rect.words = words;
        return slot;
    }
    std::vector<int32_t> Visible() const { return {objectData, objectData + IndexListValidCount(&objects)}; }
    std::vector<int32_t> Clusters() const { return {clusterData, clusterData + IndexListValidCount(&clusters)}; }
    int32_t Counter(int32_t counter) const { return GetStatistic(&bench.scope, QueryStatistic(counter)); }

    TraversalBench bench;
    std::unique_ptr<VisibleDepthBuffer> depth;
    int32_t objectData[8] = {}, clusterData[8] = {};
    float distances[8] = {}, areas[8] = {};
    OcclusionIndexList objects{}, clusters{};
    VisibilityResult result{};
    ResultWriter writer{};
    PortalTraversal* traversal = nullptr;
};

OcclusionBakeInput OneObject(const OcclusionBakeObject& object, bool distanceRecords = false)
{
    OcclusionBakeInput input = OneCellWorld();
    input.objects.push_back(object);
    input.distanceRecords = distanceRecords;
    return input;
}
} // namespace

TEST(OcclusionCellProcessing, DistanceRangeIncludesTheMinimumAndExcludesTheMaximum)
{
    struct Case
    {
        float minimum, maximum, scale;
        bool visible;
    };
    // The box lies 2.5 from the eye; a scale of 2 puts it at 5.
    for (const Case& c :
         {Case{0, 2.5f, 1, false}, Case{2.5f, 10, 1, true}, Case{0, 2.6f, 1, true}, Case{2.6f, 10, 1, false},
          Case{0, 4, 2, false}, Case{0, 4, 0, true}, Case{0, 2, 0.5f, true}}) {
        SCOPED_TRACE(c.minimum * 100 + c.maximum + c.scale / 10);
        OcclusionBakeObject object = ObjectIn(kAhead);
        object.minDistance = c.minimum, object.maxDistance = c.maximum;
        OcclusionQueryParameters parameters{{0, 0, 0}, c.scale, 0, 0};
        CellBench cells(OneObject(object, true), &parameters);
        ProcessCell(cells.traversal, cells.Slot(0));
        EXPECT_EQ(cells.Visible(), c.visible ? std::vector<int32_t>{0} : std::vector<int32_t>{});
        EXPECT_EQ(cells.Counter(7), 1);
        EXPECT_EQ(cells.Counter(10), c.visible ? -1 : 1);
        EXPECT_EQ(cells.Counter(8), c.visible ? 1 : -1);
        if (c.visible) {
            EXPECT_FLOAT_EQ(cells.distances[0], 6.25f);
        }
        // A rejected object is processed: a later cell does not test it again.
        ProcessCell(cells.traversal, cells.Slot(0));
        EXPECT_EQ(cells.Counter(7), 1);
    }
}

TEST(OcclusionCellProcessing, BoxesOutsideACrossedPlaneAreRejected)
{
    struct Case
    {
        OcclusionBakeBox box;
        bool visible;
    };
    // Behind the near plane, beside the right plane, straddling the view, ahead.
    for (const Case& c : {Case{{{1, 1, 0}, {3, 3, 0.55f}}, false}, Case{{{3.7f, 1.9f, 0.6f}, {4, 2.1f, 0.8f}}, false},
                          Case{{{3, 1.9f, 0.6f}, {4, 2.1f, 2.0f}}, true}, Case{kAhead, true}}) {
        SCOPED_TRACE(c.box.min[0] * 10 + c.box.min[2]);
        CellBench cells(OneObject(ObjectIn(c.box)));
        ASSERT_GT(cells.traversal->crossedPlanes[0], 0);
        ProcessCell(cells.traversal, cells.Slot(0));
        EXPECT_EQ(cells.Visible().size(), c.visible ? 1u : 0u);
        EXPECT_EQ(cells.Counter(9), c.visible ? -1 : 1);
    }
}

TEST(OcclusionCellProcessing, StaticVisibilityComparesTheStoredDistance)
{
    struct Case
    {
        uint16_t everywhere; // the upper half of the stored distance on every texel
        int face, u, v;      // one texel that holds 1.0 instead (face -1: none)
        OcclusionBakePoint reference;
        bool culling;
        bool visible;
    };
    const std::vector<Case> cases = {
        {0x7F7F, -1, 0, 0, {2, 2, 3.5f}, true, true},
        // 1.0 everywhere: the reference 3 away is hidden, unless static culling is off.
        {0x3F80, -1, 0, 0, {2, 2, 3.5f}, true, false},
        {0x3F80, -1, 0, 0, {2, 2, 3.5f}, false, true},
        // 4.0 against a distance of 3.
        {0x4080, -1, 0, 0, {2, 2, 3.5f}, true, true},
        // The eye on the reference point passes.
        {0x3F80, -1, 0, 0, {2, 2, 0.5f}, true, true},
        // From the reference the eye is along -z (face 4) at texel (8, 8).
        {0x7F7F, 4, 8, 8, {2, 2, 3.5f}, true, false},
        {0x7F7F, 4, 8, 9, {2, 2, 3.5f}, true, true},
        // The eye at (-3, 3, 0) from the reference (x wins the tie, face 0): u of 16 reads texel 15, not the
        // first texel of the next row.
        {0x7F7F, 0, 15, 8, {5, -1, 0.5f}, true, false},
        {0x7F7F, 0, 0, 9, {5, -1, 0.5f}, true, true},
    };
    for (size_t at = 0; at < cases.size(); ++at) {
        const Case& c = cases[at];
        SCOPED_TRACE(at);
        OcclusionBakeObject object = ObjectIn(kAhead);
        object.reference = c.reference;
        object.staticDistances.assign(kStaticDirections, c.everywhere);
        if (c.face >= 0)
            object.staticDistances[size_t(c.face) * 256 + size_t(c.v) * 16 + size_t(c.u)] = 0x3F80;
        OcclusionBakeInput input = OneObject(object);
        input.staticTables = OcclusionBakeStatic::CubeTables;
        CellBench cells(input, nullptr, c.culling);
        ProcessCell(cells.traversal, cells.Slot(0));
        EXPECT_EQ(cells.Visible().size(), c.visible ? 1u : 0u);
        EXPECT_EQ(cells.Counter(11), c.visible ? -1 : 1);
    }
}

TEST(OcclusionCellProcessing, AnAreaEqualToTheMinimumPasses)
{
    for (const float minimum : {0.0625f, 0.0626f}) {
        SCOPED_TRACE(minimum);
        OcclusionQueryParameters parameters{{0, 0, 0}, 1, 0, minimum};
        CellBench cells(OneObject(ObjectIn(kNear)), &parameters);
        ProcessCell(cells.traversal, cells.Slot(0));
        const bool visible = minimum == 0.0625f;
        EXPECT_EQ(cells.Visible().size(), visible ? 1u : 0u);
        EXPECT_EQ(cells.Counter(12), visible ? -1 : 1);
        if (visible) {
            EXPECT_FLOAT_EQ(cells.areas[0], 0.0625f);
        }
    }
}

TEST(OcclusionCellProcessing, AnObjectHiddenFromOneCellIsListedOnceByTheCellThatSeesIt)
{
    OcclusionBakeInput input = OneCellWorld();
    input.tiles[0].cells.push_back({input.world, {}, {}});
    OcclusionBakeObject object = ObjectIn(kNear);
    object.cells = {{0, 0}, {0, 1}};
    input.objects.push_back(object);
    CellBench cells(input);
    // The object covers pixels 24-40 on both axes: coverage of the left half of the screen misses none of them,
    // coverage of the top-left corner (pixels 0-15) misses all.
    std::vector<uint32_t> corner(kCoverageScreenWords, 0);
    for (uint32_t y = 0; y < 4; ++y)
        corner[y * 8] = corner[y * 8 + 1] = 0xFFFFFFFF;
    ProcessCell(cells.traversal, cells.Slot(0, corner.data()));
    EXPECT_TRUE(cells.Visible().empty());
    EXPECT_EQ(cells.Counter(7), 1);
    ProcessCell(cells.traversal, cells.Slot(1));
    ProcessCell(cells.traversal, cells.Slot(0));
    EXPECT_EQ(cells.Visible(), std::vector<int32_t>{0});
    EXPECT_EQ(cells.Counter(7), 2);
    EXPECT_EQ(cells.Counter(8), 1);
}

TEST(OcclusionCellProcessing, CellDepthIsTheFarthestCornerUnderTheCoverage)
{
    // Cell 0 lies wholly behind the eye at z = 2; cell 1 holds it and reaches z = 4.
    OcclusionBakeInput input = OneCellWorld();
    input.tiles[0].cells = {{{{0, 0, 0}, {4, 4, 1}}, {}, {}}, {{{0, 0, 1}, {4, 4, 4}}, {}, {}}};
    const float eye[3] = {2, 2, 2};
    CellBench cells(input, nullptr, false, eye);
    ProcessCell(cells.traversal, cells.Slot(0));
    EXPECT_EQ(cells.traversal->farDepth, 0.0f);
    for (float value : cells.depth->inlinePage)
        ASSERT_EQ(value, 0.0f);

    std::vector<uint32_t> half(kCoverageScreenWords, 0);
    half[0] = 0x0000FFFF;
    ProcessCell(cells.traversal, cells.Slot(1, half.data()));
    const float far = cells.traversal->farDepth;
    // Depth of the corner at z = 4 (2 ahead) with near 0.1 and far 100, clip z mapped to 0..w.
    const float expected = (100.0f / 99.9f * 2 - 100.0f * 0.1f / 99.9f) / 2;
    EXPECT_NEAR(far, expected, 1e-4);
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            ASSERT_EQ(cells.depth->inlinePage[DepthPageIndex(x, y)], x < 4 && y < 4 ? far : 0.0f) << x << "," << y;
}

TEST(OcclusionCellProcessing, WriteCellDepthHandlesEmptyFullAndMixedWords)
{
    std::vector<float> page(kDepthPageFloats, 0.0f);
    // Pixels (9, 1) outside the rectangle, (17, 9) under the full word and (24, 8) under a set bit of the mixed
    // word already see farther than the written depth.
    for (const uint32_t at : {DepthPageIndex(9, 1), DepthPageIndex(17, 9), DepthPageIndex(24, 8)})
        page[at] = 0.9f;
    // Words of the rectangle x 1-3, y 2-3: empty, full, then bits 0, 5, 17 and 31.
    uint32_t words[3] = {0, 0xFFFFFFFF, (1u << 0) | (1u << 5) | (1u << 17) | (1u << 31)};
    const CoverageRect rect{1, 2, 4, 3, words};
    float far = 0.25f;
    WriteCellDepth(&rect, page.data(), &far, 0.5f);
    EXPECT_EQ(far, 0.5f);
    std::vector<float> expected(kDepthPageFloats, 0.0f);
    expected[DepthPageIndex(9, 1)] = 0.9f;
    for (uint32_t y = 8; y < 12; ++y)
        for (uint32_t x = 16; x < 24; ++x)
            expected[DepthPageIndex(x, y)] = 0.5f;
    for (uint32_t k : {0u, 5u, 17u, 31u})
        expected[DepthPageIndex(24 + 4 * (k >> 4) + (k & 3), 8 + ((k >> 2) & 3))] = 0.5f;
    expected[DepthPageIndex(17, 9)] = expected[DepthPageIndex(24, 8)] = 0.9f;
    EXPECT_EQ(page, expected);
    // A smaller depth changes no pixel and keeps the far depth.
    WriteCellDepth(&rect, page.data(), &far, 0.1f);
    EXPECT_EQ(far, 0.5f);
    EXPECT_EQ(page, expected);
}

TEST(OcclusionCellProcessing, ClustersAreListedOnceAndMinusOneNamesNone)
{
    OcclusionBakeInput input = OneCellWorld();
    input.clusters.resize(3);
    input.tiles[0].cells = {
        {input.world, {}, {}}, {input.world, {}, {1}}, {input.world, {}, {0, 2}}, {input.world, {}, {2, 1}}};
    CellBench cells(input);
    ProcessCell(cells.traversal, cells.Slot(0));
    EXPECT_TRUE(cells.Clusters().empty());
    ProcessCell(cells.traversal, cells.Slot(1));
    EXPECT_EQ(cells.Clusters(), (std::vector<int32_t>{1}));
    ProcessCell(cells.traversal, cells.Slot(2));
    ProcessCell(cells.traversal, cells.Slot(3));
    ProcessCell(cells.traversal, cells.Slot(1));
    EXPECT_EQ(cells.Clusters(), (std::vector<int32_t>{1, 0, 2}));
}
