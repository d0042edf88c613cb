#include "Runtime/Occlusion/OcclusionCameraQuery.h"
#include "Runtime/Occlusion/Tests/Support/OcclusionTestCameras.h"
#include "Runtime/Occlusion/Tests/Support/OcclusionTestData.h"
#include "Runtime/Occlusion/Tests/Support/OcclusionTestRooms.h"
#include "Runtime/Occlusion/Tests/Support/OcclusionTestTraversal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {
// One tile over the world holding the given cells.
OcclusionBakeInput OneTileWorld(const OcclusionBakeBox& world, const std::vector<OcclusionBakeBox>& cells)
{
    OcclusionBakeInput input;
    input.world = world;
    input.tree.push_back({});
    input.tree[0].tile = 0;
    input.tiles.emplace_back();
    for (const OcclusionBakeBox& box : cells)
        input.tiles[0].cells.push_back({box, {}, {}});
    return input;
}

// A rectangle portal from cell to target on face at plane, over [a0, a1] on the next axis and [b0, b1] after it.
OcclusionBakePortal Doorway(uint32_t cell, uint32_t target, uint32_t face, float plane, float a0, float a1, float b0,
                            float b1)
{
    OcclusionBakePortal portal;
    portal.cell = cell, portal.targetCell = target, portal.face = face, portal.plane = plane;
    portal.extentMin[0] = a0, portal.extentMax[0] = a1, portal.extentMin[1] = b0, portal.extentMax[1] = b1;
    return portal;
}

OcclusionBakeObject ObjectIn(const OcclusionBakeBox& box, std::vector<OcclusionBakeCellRef> cells)
{
    OcclusionBakeObject object;
    object.box = box;
    object.cells = std::move(cells);
    return object;
}

// Two cells along x joined at x = 4 by a gate portal (gate 0) and a plain portal back; the far cell has a portal
// out of the data at x = 8. Object 0 sits in the far cell, object 1 in both cells.
OcclusionBakeInput TwoCellWorld()
{
    OcclusionBakeInput input = OneTileWorld({{0, 0, 0}, {8, 4, 4}}, {{{0, 0, 0}, {4, 4, 4}}, {{4, 0, 0}, {8, 4, 4}}});
    OcclusionBakePortal gate;
    gate.cell = 0, gate.targetCell = 1, gate.gate = true, gate.gates = {0};
    gate.gateBox = {{4, 0, 0}, {4, 4, 4}};
    OcclusionBakePortal out = Doorway(1, 0, 1, 8, 0, 4, 0, 4);
    out.outside = true;
    input.tiles[0].portals = {gate, Doorway(1, 0, 0, 4, 0, 4, 0, 4), out};
    input.objects = {ObjectIn({{6, 1.5f, 1.5f}, {7, 2.5f, 2.5f}}, {{0, 1}}),
                     ObjectIn({{3, 1.5f, 1.5f}, {5, 2.5f, 2.5f}}, {{0, 0}, {0, 1}})};
    return input;
}

// Records the statistics a scope reports.
struct StatisticRecorder : OcclusionCallback
{
    void ReportStatistic(const char* name, int32_t value) override { values[name] = value; }
    int32_t operator[](const std::string& name) const
    {
        const auto found = values.find(name);
        return found == values.end() ? 0 : found->second;
    }
    std::map<std::string, int32_t> values;
};

const float kEye[3] = {1, 2, 2};
const float kAlongX[3] = {1, 0, 0};

// A bound query block with a result of room 16 and an output depth buffer.
struct QueryBench
{
    explicit QueryBench(const OcclusionBakeInput& input) : blob(BakeForTest(input)), data(LoadForTest(blob))
    {
        block = new (std::align_val_t(16)) uint8_t[kOcclusionQueryBlockBytes];
        context = CreateQueryContext(block, data.get());
        output = std::make_unique<VisibleDepthBuffer>();
        InitVisibleDepthBuffer(output.get());
        Reset();
    }
    ~QueryBench() { ::operator delete[](block, std::align_val_t(16)); }
    QueryBench(const QueryBench&) = delete;
    QueryBench& operator=(const QueryBench&) = delete;

    void Reset(bool withOutput = true)
    {
        objects = {objectData, 64, 0};
        result = {};
        result.objects = &objects;
        result.outputBuffer = withOutput ? output.get() : nullptr;
    }
    int32_t Query(const OcclusionCamera& camera, uint32_t flags = 0x2, int32_t job = 0, int32_t jobs = 1,
                  int32_t columns = 0)
    {
        return QueryCameraVisibility(context, flags, &result, &camera, 0, -1, nullptr, job, jobs, columns);
    }
    std::vector<int32_t> Visible() const
    {
        std::vector<int32_t> list(objectData, objectData + IndexListValidCount(&objects));
        std::sort(list.begin(), list.end());
        return list;
    }
    float Depth(uint32_t x, uint32_t y) const { return output->page[DepthPageIndex(x, y)]; }
    // The portal query split into jobs: the union of the objects listed (empty when a job failed), each job's
    // output merged into merged when given.
    std::vector<int32_t> SplitQuery(const OcclusionCamera& camera, int32_t jobs, VisibleDepthBuffer* merged = nullptr)
    {
        std::vector<int32_t> seen;
        for (int32_t job = 0; job < jobs; ++job) {
            Reset();
            if (Query(camera, 0x2, job, jobs) != 0)
                return {};
            const std::vector<int32_t> part = Visible();
            seen.insert(seen.end(), part.begin(), part.end());
            if (merged)
                MergeVisibleDepthBuffers(merged, output.get());
        }
        std::sort(seen.begin(), seen.end());
        seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
        return seen;
    }

    std::vector<uint8_t> blob;
    OcclusionDataPtr data;
    uint8_t* block = nullptr;
    OcclusionQueryContext* context = nullptr;
    std::unique_ptr<VisibleDepthBuffer> output;
    int32_t objectData[64] = {};
    OcclusionIndexList objects{};
    VisibilityResult result{};
};

TEST(OcclusionCameraQuery, ArgumentsAreCheckedBeforeAnyTraversal)
{
    QueryBench bench(TwoCellWorld());
    const OcclusionCamera camera = LookCamera(kEye, kAlongX);
    struct Split
    {
        int32_t job, jobs, columns, code;
    };
    const Split splits[] = {{15, 16, 4, 0}, {0, 17, 0, 3}, {0, 4, 5, 3}, {0, 12, 2, 3},
                            {4, 4, 0, 3},   {-1, 4, 0, 3}, {0, 0, 0, 3}, {3, 12, 3, 0}};
    for (const Split& s : splits) {
        bench.Reset();
        EXPECT_EQ(bench.Query(camera, 0x2, s.job, s.jobs, s.columns), s.code) << s.jobs << " " << s.columns;
    }
    // Identity, all zero, singular and non-finite matrices; the outputs stay untouched.
    float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float singular[16];
    std::memcpy(singular, camera.matrix, sizeof(singular));
    for (int at = 0; at < 4; ++at)
        singular[12 + at] = singular[at];
    float notFinite[16];
    std::memcpy(notFinite, camera.matrix, sizeof(notFinite));
    notFinite[3] = std::numeric_limits<float>::quiet_NaN();
    const float zero[16] = {};
    for (const float* matrix : {static_cast<const float*>(identity), zero, static_cast<const float*>(singular),
                                static_cast<const float*>(notFinite)}) {
        OcclusionCamera bad = camera;
        std::memcpy(bad.matrix, matrix, sizeof(bad.matrix));
        bench.Reset();
        bench.objects.count = 7;
        bench.output->valid = 0;
        EXPECT_EQ(bench.Query(bad), 3);
        EXPECT_EQ(bench.objects.count, 7);
        EXPECT_EQ(bench.output->valid, 0);
    }
    // No data; the eye, or with 0x2 a near corner, outside the data bounds.
    uint8_t* block = new (std::align_val_t(16)) uint8_t[kOcclusionQueryBlockBytes];
    OcclusionQueryContext* unbound = CreateQueryContext(block, nullptr);
    EXPECT_EQ(QueryCameraVisibility(unbound, 0x2, &bench.result, &camera, 0, -1, nullptr, 0, 1, 0), 6);
    ::operator delete[](block, std::align_val_t(16));
    const float outside[3] = {-1, 2, 2};
    EXPECT_EQ(bench.Query(LookCamera(outside, kAlongX), 0), 5);
    const float onEdge[3] = {0.05f, 2, 2};
    const float backwards[3] = {-1, 0, 0};
    EXPECT_EQ(bench.Query(LookCamera(onEdge, kAlongX), 0), 0);
    EXPECT_EQ(bench.Query(LookCamera(onEdge, backwards, 0.1f), 0x2), 5);
}

TEST(OcclusionCameraQuery, GateDecidesWhatIsSeenInTheFarCell)
{
    // The portal mode's far depth is the largest it wrote; the ray mode leaves the bound 0 as it is.
    const struct
    {
        uint32_t flags;
        float farDepth;
    } modes[] = {{0x2, 1.0f}, {0x4, 0.0f}};
    const OcclusionCamera camera = LookCamera(kEye, kAlongX);
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.flags);
        QueryBench bench(TwoCellWorld());
        ASSERT_EQ(bench.Query(camera, mode.flags), 0);
        // Object 1 lies in both cells and is listed once.
        EXPECT_EQ(bench.Visible(), (std::vector<int32_t>{0, 1}));
        // The centre pixel looks through the gate and out of the data at x = 8.
        EXPECT_EQ(bench.Depth(32, 32), 1.0f);
        EXPECT_EQ(bench.output->farDepth, mode.farDepth);

        const uint32_t closed = 0, open = 1;
        SetGateState(bench.context, &closed, 1);
        bench.Reset();
        ASSERT_EQ(bench.Query(camera, mode.flags), 0);
        EXPECT_EQ(bench.Visible(), (std::vector<int32_t>{1}));
        EXPECT_GT(bench.Depth(32, 32), 0.0f);
        EXPECT_LT(bench.Depth(32, 32), 1.0f);
        if (mode.flags & 0x4) {
            // The centre ray stays in the start cell and ends at its wall 3 units ahead (a little more for its cone).
            const float a = 100 / 99.9f, b = -100 * 0.1f / 99.9f;
            EXPECT_NEAR(bench.Depth(32, 32), a + b / 3, 2e-3f);
        } else {
            EXPECT_LT(bench.output->farDepth, 1.0f);
        }

        SetGateState(bench.context, &open, 1);
        bench.Reset(false);
        ASSERT_EQ(bench.Query(camera, mode.flags), 0);
        EXPECT_EQ(bench.Visible(), (std::vector<int32_t>{0, 1}));
    }
}

TEST(OcclusionCameraQuery, ObjectsBehindTheEyeOrWallsStayHidden)
{
    QueryBench bench(TwoCellWorld());
    // From the far cell looking back through the plain portal: object 0 is behind the eye.
    const float eye[3] = {5.5f, 2, 2};
    const float back[3] = {-1, 0, 0};
    ASSERT_EQ(bench.Query(LookCamera(eye, back)), 0);
    EXPECT_EQ(bench.Visible(), (std::vector<int32_t>{1}));
    // Looking out of the data through the outside portal: no cell in view but the own one.
    const float out[3] = {7.2f, 2, 2};
    bench.Reset();
    ASSERT_EQ(bench.Query(LookCamera(out, kAlongX)), 0);
    EXPECT_EQ(bench.Visible(), (std::vector<int32_t>{}));
    EXPECT_EQ(bench.Depth(32, 32), 1.0f);
}

TEST(OcclusionCameraQuery, SplitJobsMergeToTheWholeQuery)
{
    QueryBench bench(TwoCellWorld());
    const OcclusionCamera camera = LookCamera(kEye, kAlongX);
    ASSERT_EQ(bench.Query(camera), 0);
    const std::vector<int32_t> whole = bench.Visible();
    std::vector<float> wholePage(bench.output->page, bench.output->page + kDepthPageFloats);
    for (int32_t jobs : {6, 16}) {
        SCOPED_TRACE(jobs);
        VisibleDepthBuffer merged;
        InitVisibleDepthBuffer(&merged);
        EXPECT_EQ(bench.SplitQuery(camera, jobs, &merged), whole);
        EXPECT_EQ(merged.camera.jobRect[0], 0);
        EXPECT_EQ(merged.camera.jobRect[3], 64);
        // A job's cell depth is the farthest point of the cell inside the job's narrower volume: never beyond the
        // whole query's, and open wherever the whole query saw open space.
        for (uint32_t at = 0; at < kDepthPageFloats; ++at) {
            ASSERT_LE(merged.page[at], wholePage[at]) << at;
            ASSERT_EQ(merged.page[at] > 0, wholePage[at] > 0) << at;
            ASSERT_EQ(merged.page[at] == 1.0f, wholePage[at] == 1.0f) << at;
        }
    }
}

TEST(OcclusionDepthMerge, CopiesIntoInvalidTargetsAndTakesMaxima)
{
    auto a = std::make_unique<VisibleDepthBuffer>(), b = std::make_unique<VisibleDepthBuffer>();
    InitVisibleDepthBuffer(a.get());
    InitVisibleDepthBuffer(b.get());
    b->valid = 1;
    b->page = b->inlinePage;
    b->farDepth = 0.5f;
    const int32_t rect[4] = {8, 4, 24, 16};
    std::memcpy(b->camera.jobRect, rect, sizeof(rect));
    for (uint32_t at = 0; at < kDepthPageFloats; ++at)
        b->inlinePage[at] = float(at % 7) / 8;
    // An invalid source changes nothing; an invalid target becomes a copy.
    a->farDepth = 0.25f;
    MergeVisibleDepthBuffers(b.get(), a.get());
    EXPECT_EQ(b->farDepth, 0.5f);
    MergeVisibleDepthBuffers(a.get(), b.get());
    EXPECT_EQ(a->valid, 1);
    EXPECT_EQ(a->page, a->inlinePage);
    EXPECT_EQ(std::memcmp(a->inlinePage, b->inlinePage, sizeof(a->inlinePage)), 0);
    EXPECT_EQ(a->farDepth, 0.5f);
    // Both valid: rectangles unite, pixels inside the source's rectangle take the larger value.
    const int32_t other[4] = {32, 0, 40, 8};
    std::memcpy(a->camera.jobRect, other, sizeof(other));
    a->farDepth = 0.75f;
    for (float& value : a->inlinePage)
        value = 0.3f;
    MergeVisibleDepthBuffers(a.get(), b.get());
    EXPECT_EQ(a->farDepth, 0.75f);
    const int32_t united[4] = {8, 0, 40, 16};
    EXPECT_EQ(std::memcmp(a->camera.jobRect, united, sizeof(united)), 0);
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
            const uint32_t at = DepthPageIndex(x, y);
            const bool inside = x >= 8 && x < 24 && y >= 4 && y < 16;
            ASSERT_EQ(a->inlinePage[at], inside ? std::max(0.3f, b->inlinePage[at]) : 0.3f) << x << " " << y;
        }
}

TEST(OcclusionRayQuery, DepthsStayInRangeWhateverTheDepthRow)
{
    QueryBench bench(TwoCellWorld());
    const uint32_t closed = 0;
    SetGateState(bench.context, &closed, 1);
    // A depth row 2 w - z falls from the eye to 1 at the far end: the wall 3 units ahead lies past depth 1.
    OcclusionCamera camera = LookCamera(kEye, kAlongX);
    for (int at = 8; at < 12; ++at)
        camera.matrix[at] = 2 * camera.matrix[4 + at] - camera.matrix[at];
    ASSERT_EQ(bench.Query(camera, 0x4), 0);
    for (uint32_t at = 0; at < kDepthPageFloats; ++at)
        ASSERT_TRUE(bench.output->page[at] >= 0 && bench.output->page[at] <= 1) << at << " " << bench.output->page[at];
    EXPECT_EQ(bench.Depth(32, 32), 1.0f);
}

TEST(OcclusionRayQuery, SmallObjectsHitByOneRayAreListedOnce)
{
    OcclusionBakeInput input = TwoCellWorld();
    // A speck on the centre ray at x = 3.5 (and a second speck off every ray's path, behind the eye).
    input.objects = {ObjectIn({{3.5f, 1.995f, 1.995f}, {3.51f, 2.005f, 2.005f}}, {{0, 0}}),
                     ObjectIn({{0.2f, 1.9f, 1.9f}, {0.3f, 2.1f, 2.1f}}, {{0, 0}})};
    QueryBench bench(input);
    ASSERT_EQ(bench.Query(LookCamera(kEye, kAlongX), 0x4), 0);
    EXPECT_EQ(bench.Visible(), (std::vector<int32_t>{0}));
}

TEST(OcclusionRayQuery, OrthographicCamerasAreRefusedBeforeTheOutputs)
{
    QueryBench bench(TwoCellWorld());
    OcclusionCamera camera = LookCamera(kEye, kAlongX);
    const float m[16] = {0, 0, 0.5f, -1, 0, 0.5f, 0, -1, 0.1f, 0, 0, -0.1f, 0, 0, 0, 1};
    std::memcpy(camera.matrix, m, sizeof(m));
    bench.objects.count = 5;
    bench.output->valid = 0;
    bench.output->farDepth = 0.25f;
    EXPECT_EQ(bench.Query(camera, 0x4), 7);
    EXPECT_EQ(bench.objects.count, 5);
    EXPECT_EQ(bench.output->valid, 0);
    EXPECT_EQ(bench.output->farDepth, 0.25f);
    // The portal mode takes the same camera.
    bench.Reset();
    EXPECT_EQ(bench.Query(camera, 0), 0);
    EXPECT_EQ(bench.Visible(), (std::vector<int32_t>{0, 1}));
}

// A tile 65535 units long on x, so tile units are world units there: cell 0 below x = 32768, cell 1 above. Cell 1's
// only portal lies on x = 32768 facing +x and leads to cell 0, which holds the object.
OcclusionBakeInput EdgeOnWorld()
{
    OcclusionBakeInput input =
        OneTileWorld({{0, 0, 0}, {65535, 4, 4}}, {{{0, 0, 0}, {32768, 4, 4}}, {{32768, 0, 0}, {65535, 4, 4}}});
    input.tiles[0].portals = {Doorway(1, 0, 1, 32768, 0, 4, 0, 4)};
    input.objects = {ObjectIn({{1000, 1.5f, 1.5f}, {2000, 2.5f, 2.5f}}, {{0, 0}})};
    return input;
}

TEST(OcclusionPortalQuery, EdgeOnPortalsFaceTheCameraWithinTheTolerance)
{
    QueryBench bench(EdgeOnWorld());
    const float back[3] = {-1, 0, 0};
    // d = eye - plane in tile units; the tolerance is 1 without margins.
    const struct
    {
        float x;
        std::vector<int32_t> visible;
    } cases[] = {{32769.5f, {0}}, {32770.5f, {}}, {32790.5f, {}}};
    for (const auto& c : cases) {
        const float eye[3] = {c.x, 2, 2};
        bench.Reset();
        ASSERT_EQ(bench.Query(LookCamera(eye, back, 0.1f, 100000), 0), 0) << c.x;
        EXPECT_EQ(bench.Visible(), c.visible) << c.x;
    }
}

// Cell 0 sees cells 1 (y below 2) and 2 (y above 2) through x = 4; cell 2's floor is a portal down into cell 1.
OcclusionBakeInput RevisitWorld()
{
    OcclusionBakeInput input =
        OneTileWorld({{0, 0, 0}, {8, 4, 4}}, {{{0, 0, 0}, {4, 4, 4}}, {{4, 0, 0}, {8, 2, 4}}, {{4, 2, 0}, {8, 4, 4}}});
    input.tiles[0].portals = {Doorway(0, 1, 1, 4, 0, 2, 0, 4), Doorway(0, 2, 1, 4, 2, 4, 0, 4),
                              Doorway(2, 1, 2, 2, 0, 4, 4, 8)};
    input.objects = {ObjectIn({{6, 0.5f, 1.5f}, {7, 1.5f, 2.5f}}, {{0, 1}})};
    return input;
}

TEST(OcclusionPortalQuery, FinishedCellsReachedAgainAreProcessedAgain)
{
    QueryBench bench(RevisitWorld());
    StatisticRecorder statistics;
    SetQueryCallback(bench.context, &statistics);
    const float eye[3] = {1, 3, 2};
    ASSERT_EQ(bench.Query(LookCamera(eye, kAlongX), 0x400), 0);
    EXPECT_EQ(bench.Visible(), (std::vector<int32_t>{0}));
    EXPECT_EQ(statistics["CELL_REVISITS"], 1);
    EXPECT_EQ(statistics["CELLS_PROCESSED"], 4);
    EXPECT_EQ(statistics["PORTALS_PROCESSED"], 3);
    // From below the floor's plane the floor faces away: no revisit.
    statistics.values.clear();
    const float lower[3] = {1, 1, 2};
    bench.Reset();
    ASSERT_EQ(bench.Query(LookCamera(lower, kAlongX), 0x400), 0);
    EXPECT_EQ(statistics["CELL_REVISITS"], 0);
    EXPECT_EQ(statistics["CELLS_PROCESSED"], 3);
    SetQueryCallback(bench.context, nullptr);
}

TEST(OcclusionPortalQuery, OutsidePortalsNeedAnOutputBufferAndInputBuffersBoundDepth)
{
    QueryBench bench(TwoCellWorld());
    StatisticRecorder statistics;
    SetQueryCallback(bench.context, &statistics);
    const OcclusionCamera camera = LookCamera(kEye, kAlongX);
    ASSERT_EQ(bench.Query(camera, 0x402), 0);
    EXPECT_EQ(statistics["PORTALS_PROCESSED"], 2);
    statistics.values.clear();
    bench.Reset(false);
    ASSERT_EQ(bench.Query(camera, 0x402), 0);
    EXPECT_EQ(statistics["PORTALS_PROCESSED"], 1);
    EXPECT_EQ(bench.Visible(), (std::vector<int32_t>{0, 1}));
    SetQueryCallback(bench.context, nullptr);

    // The closed gate's page bounds the open gate's query pixel by pixel inside the view; far depths take the larger.
    const uint32_t closed = 0, open = 1;
    SetGateState(bench.context, &closed, 1);
    bench.Reset();
    ASSERT_EQ(bench.Query(camera), 0);
    auto input = std::make_unique<VisibleDepthBuffer>();
    CopyVisibleDepthBuffer(input.get(), bench.output.get());
    const float wall = bench.Depth(32, 32);
    SetGateState(bench.context, &open, 1);
    bench.Reset();
    bench.result.inputBuffer = input.get();
    ASSERT_EQ(bench.Query(camera), 0);
    EXPECT_EQ(bench.Depth(32, 32), wall);
    EXPECT_EQ(bench.output->farDepth, 1.0f);
    for (uint32_t at = 0; at < kDepthPageFloats; ++at)
        ASSERT_LE(bench.output->page[at], input->page[at]) << at;
    // One record as both input and output is refused.
    bench.Reset();
    bench.result.inputBuffer = bench.output.get();
    bench.output->valid = 1;
    EXPECT_EQ(bench.Query(camera), 3);
}
} // namespace

namespace {
constexpr int kRooms = 8;

TEST(OcclusionCameraQuery, RoomsSeenThroughDoorwaysAreKnown)
{
    std::vector<int32_t> centres;
    std::vector<std::array<int32_t, 3>> own;
    QueryBench bench(OcclusionRoomWorld(kRooms, 1000, &centres, &own));
    ASSERT_EQ(GetOcclusionObjectCount(bench.data.get()), 1000u);
    int cameras = 0;
    for (int k = 0; k < kRooms && cameras < 50; ++k)
        for (int i = 0; i < kRooms - 1 && cameras < 50; ++i, ++cameras) {
            SCOPED_TRACE(testing::Message() << "room " << i << ", " << k);
            // At the room's west wall looking down the row with a focal length of 4 (a pixel spans under half a
            // unit at the far end of the row): the own room's centre and the centre of every room ahead through the
            // aligned doorways. The own room's corners lie outside the view, walls hide the rest.
            const float eye[3] = {8.0f * i + 0.5f, 2, 8.0f * k + 4};
            OcclusionCamera camera = LookCamera(eye, kAlongX, 0.1f, 1000);
            for (int at = 0; at < 8; ++at)
                camera.matrix[at] *= 4;
            std::vector<int32_t> expected = {own[k * kRooms + i][0]};
            for (int ahead = i + 1; ahead < kRooms; ++ahead)
                expected.push_back(centres[k * kRooms + ahead]);
            std::sort(expected.begin(), expected.end());
            for (uint32_t flags : {0x2u, 0x4u}) {
                bench.Reset();
                ASSERT_EQ(bench.Query(camera, flags), 0) << flags;
                EXPECT_EQ(bench.Visible(), expected) << flags;
            }
            for (int32_t jobs : {6, 16})
                EXPECT_EQ(bench.SplitQuery(camera, jobs), expected) << jobs;
        }
    EXPECT_EQ(cameras, 50);
}
} // namespace

namespace {
// Cell 0 holds the eye; its first portal (to cell 1) lies far off to the side of the view, its second (to cell 2,
// which holds the object) straight ahead.
OcclusionBakeInput SideDoorWorld()
{
    OcclusionBakeInput input = OneTileWorld({{0, 0, 0}, {8, 4, 12}},
                                            {{{0, 0, 0}, {4, 4, 12}}, {{4, 0, 0}, {8, 4, 4}}, {{4, 0, 4}, {8, 4, 12}}});
    input.tiles[0].portals = {Doorway(0, 1, 1, 4, 0, 4, 0, 0.5f), Doorway(0, 2, 1, 4, 0, 4, 6, 10)};
    input.objects = {ObjectIn({{6, 1.5f, 7.5f}, {7, 2.5f, 8.5f}}, {{0, 2}})};
    return input;
}

TEST(OcclusionPortalQuery, PortalsOutsideTheRectangleTakeNoSlot)
{
    const float eye[3] = {1, 2, 8};
    TraversalBench bench(SideDoorWorld(), LookCamera(eye, kAlongX));
    int32_t objectData[4] = {};
    OcclusionIndexList objects{objectData, 4, 0};
    VisibilityResult result{};
    result.objects = &objects;
    ResultWriter writer{};
    ASSERT_TRUE(BindResultWriter(&writer, &bench.scope, &result, &bench.view, true));
    // Slot 0 heads the lists, 1 is the root and 2 the start cell: one slot is left for a portal.
    PortalTraversal* traversal = BuildPortalTraversal(&bench.scope, &bench.view, -1, nullptr, 4);
    ASSERT_NE(traversal, nullptr);
    OcclusionBox none;
    for (int axis = 0; axis < 3; ++axis)
        none.min[axis] = kOcclusionUnbounded, none.max[axis] = -kOcclusionUnbounded;
    EXPECT_EQ(RunPortalTraversal(traversal, &writer, false, false, none, -1), 0);
    EXPECT_EQ(std::vector<int32_t>(objectData, objectData + IndexListValidCount(&objects)), std::vector<int32_t>{0});
    ReleasePortalTraversal(traversal);
    CloseResultWriter(&writer);
}
} // namespace

namespace {
// Three cells joined pairwise both ways by gates that share one box ahead of the eye: with one slot to spare each
// cell reached again takes the slot of the last finished one, round and round.
OcclusionBakeInput GateRingWorld()
{
    OcclusionBakeInput input = OneTileWorld({{0, 0, 0}, {12, 4, 4}},
                                            {{{0, 0, 0}, {4, 4, 4}}, {{4, 0, 0}, {8, 4, 4}}, {{8, 0, 0}, {12, 4, 4}}});
    const uint32_t order[3][2] = {{1, 2}, {0, 2}, {0, 1}};
    for (uint32_t cell = 0; cell < 3; ++cell)
        for (uint32_t target : order[cell]) {
            OcclusionBakePortal gate;
            gate.cell = cell, gate.targetCell = target, gate.gate = true, gate.gates = {0};
            gate.gateBox = {{5, 1, 1}, {6, 3, 3}};
            input.tiles[0].portals.push_back(gate);
        }
    return input;
}

TEST(OcclusionPortalQuery, AnExhaustedReclaimBudgetEndsWithOutOfRoom)
{
    for (uint32_t slots : {4u, kTraversalSlotCount}) {
        SCOPED_TRACE(slots);
        TraversalBench bench(GateRingWorld(), LookCamera(kEye, kAlongX));
        auto depth = std::make_unique<VisibleDepthBuffer>();
        InitVisibleDepthBuffer(depth.get());
        VisibilityResult result{};
        result.outputBuffer = depth.get();
        ResultWriter writer{};
        ASSERT_TRUE(BindResultWriter(&writer, &bench.scope, &result, &bench.view, true));
        PortalTraversal* traversal = BuildPortalTraversal(&bench.scope, &bench.view, -1, nullptr, slots);
        ASSERT_NE(traversal, nullptr);
        OcclusionBox none;
        for (int axis = 0; axis < 3; ++axis)
            none.min[axis] = kOcclusionUnbounded, none.max[axis] = -kOcclusionUnbounded;
        EXPECT_EQ(RunPortalTraversal(traversal, &writer, false, false, none, -1), slots == 4 ? 2 : 0);
        // What was written before the end stays: the start cell's depth.
        EXPECT_GT(depth->page[DepthPageIndex(32, 32)], 0.0f);
        ReleasePortalTraversal(traversal);
        CloseResultWriter(&writer);
    }
}
} // namespace

namespace {
// Two cells side by side on x = 4, joined both ways by a gate whose box lies ahead of an eye on their shared wall:
// the near rectangle starts both cells on full coverage. Object 0 sits beyond the gate in cell 1.
OcclusionBakeInput FacingStartCellsWorld()
{
    OcclusionBakeInput input = OneTileWorld({{0, 0, 0}, {8, 4, 8}}, {{{0, 0, 0}, {4, 4, 8}}, {{4, 0, 0}, {8, 4, 8}}});
    for (uint32_t cell = 0; cell < 2; ++cell) {
        OcclusionBakePortal gate;
        gate.cell = cell, gate.targetCell = 1 - cell, gate.gate = true, gate.gates = {0};
        gate.gateBox = {{3, 1, 3}, {5, 3, 4}};
        input.tiles[0].portals.push_back(gate);
    }
    input.objects = {ObjectIn({{5, 1.5f, 6}, {6, 2.5f, 7}}, {{0, 1}})};
    return input;
}

TEST(OcclusionPortalQuery, FinishedCellsOnFullCoverageAreNotReachedAgain)
{
    QueryBench bench(FacingStartCellsWorld());
    StatisticRecorder statistics;
    SetQueryCallback(bench.context, &statistics);
    const float eye[3] = {4, 2, 0.5f}, ahead[3] = {0, 0, 1};
    // Each start cell's gate leads to the other, finished one: nothing can be added to it, so the walk ends.
    ASSERT_EQ(bench.Query(LookCamera(eye, ahead), 0x402), 0);
    EXPECT_EQ(bench.Visible(), (std::vector<int32_t>{0}));
    EXPECT_EQ(statistics["CELLS_PROCESSED"], 2);
    EXPECT_EQ(statistics["CELL_REVISITS"], 0);
    SetQueryCallback(bench.context, nullptr);
}
} // namespace
