#include "Runtime/Occlusion/OcclusionDepthBuffer.h"
#include "Runtime/Occlusion/Tests/Support/OcclusionTestCameras.h"
#include "Runtime/Occlusion/Tests/Support/OcclusionTestData.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {
bool Covered(const CoverageRect& rect, int32_t x, int32_t y)
{
    const uint32_t wx = uint32_t(x) / 8, wy = uint32_t(y) / 4;
    if (wx < rect.x0 || wx >= rect.x1 || wy < rect.y0 || wy >= rect.y1)
        return false;
    return rect.words[(wy - rect.y0) * uint32_t(rect.x1 - rect.x0) + (wx - rect.x0)] &
           CoverageBit(uint32_t(x), uint32_t(y));
}

TEST(OcclusionDepthBuffer, CoverageDepthTestReadsThePageUnderTheCoverage)
{
    std::mt19937 random(17);
    std::vector<uint32_t> words(kCoverageScreenWords);
    for (uint32_t& word : words)
        word = uint32_t(random()) & uint32_t(random());
    const CoverageRect rect{0, 0, 8, 16, words.data()};
    auto page = std::make_unique<std::array<float, kDepthPageFloats>>();

    // All 1.0: limits nothing up to the far plane. All 0: hides everything behind the near plane.
    page->fill(1.0f);
    const int32_t rects[][4] = {{0, 0, 64, 64}, {5, 3, 11, 9}, {17, 30, 18, 31}, {62, 0, 64, 2}};
    for (const auto& r : rects) {
        EXPECT_EQ(CoverageDepthTest(&rect, r[0], r[1], r[2], r[3], page->data(), 1.0f),
                  CoverageTest(&rect, r[0], r[1], r[2], r[3]));
        EXPECT_EQ(CoverageDepthTest(&rect, r[0], r[1], r[2], r[3], page->data(), 0.25f),
                  CoverageTest(&rect, r[0], r[1], r[2], r[3]));
    }
    page->fill(0.0f);
    for (const auto& r : rects) {
        EXPECT_FALSE(CoverageDepthTest(&rect, r[0], r[1], r[2], r[3], page->data(), 0.001f));
        EXPECT_EQ(CoverageDepthTest(&rect, r[0], r[1], r[2], r[3], page->data(), 0.0f),
                  CoverageTest(&rect, r[0], r[1], r[2], r[3]));
    }

    // Random depths and rectangles against a pixel-by-pixel answer; one-pixel rectangles read one bit of one block.
    for (float& value : *page)
        value = float(random() % 100) / 100.0f;
    for (int round = 0; round < 3000; ++round) {
        int32_t r[4];
        if (round < 1000) {
            r[0] = int32_t(random() % 64), r[1] = int32_t(random() % 64);
            r[2] = r[0] + 1, r[3] = r[1] + 1;
        } else {
            r[0] = int32_t(random() % 70) - 3, r[1] = int32_t(random() % 70) - 3;
            r[2] = r[0] + int32_t(random() % 20), r[3] = r[1] + int32_t(random() % 20);
        }
        const float depth = float(random() % 100) / 100.0f;
        bool expected = false;
        for (int32_t y = std::max(r[1], 0); y < std::min(r[3], 64); ++y)
            for (int32_t x = std::max(r[0], 0); x < std::min(r[2], 64); ++x)
                expected =
                    expected || (Covered(rect, x, y) && depth <= (*page)[DepthPageIndex(uint32_t(x), uint32_t(y))]);
        ASSERT_EQ(CoverageDepthTest(&rect, r[0], r[1], r[2], r[3], page->data(), depth), expected)
            << r[0] << "," << r[1] << "-" << r[2] << "," << r[3] << " at " << depth;
    }
    // An empty rectangle answers false; a rectangle of part of the screen reads only its own words.
    EXPECT_FALSE(CoverageDepthTest(&rect, 10, 10, 10, 20, page->data(), 0));
    uint32_t one[1] = {0xFFFFFFFF};
    const CoverageRect small{3, 5, 4, 6, one};
    EXPECT_TRUE(CoverageDepthTest(&small, 0, 0, 64, 64, page->data(), 0));
    EXPECT_FALSE(CoverageDepthTest(&small, 0, 0, 24, 64, page->data(), 0));
}

TEST(OcclusionDepthBuffer, InitAndCopyFollowThePage)
{
    auto from = std::make_unique<VisibleDepthBuffer>();
    auto to = std::make_unique<VisibleDepthBuffer>();
    InitVisibleDepthBuffer(from.get());
    EXPECT_EQ(from->page, nullptr);
    EXPECT_EQ(from->valid, 0);
    EXPECT_EQ(from->camera.matrix[5], 1);
    // A copy of a buffer without a page has none, even when the target had one.
    InitVisibleDepthBuffer(to.get());
    to->page = to->inlinePage;
    from->valid = 1;
    from->farDepth = 0.75f;
    from->camera.matrix[3] = 9;
    CopyVisibleDepthBuffer(to.get(), from.get());
    EXPECT_EQ(to->page, nullptr);
    EXPECT_EQ(to->valid, 1);
    EXPECT_EQ(to->farDepth, 0.75f);
    EXPECT_EQ(to->camera.matrix[3], 9);
    // With a page: the copy points at its own page, which holds the values.
    from->page = from->inlinePage;
    for (uint32_t at = 0; at < kDepthPageFloats; ++at)
        from->inlinePage[at] = float(at % 7) / 7;
    CopyVisibleDepthBuffer(to.get(), from.get());
    EXPECT_EQ(to->page, to->inlinePage);
    EXPECT_EQ(std::vector<float>(to->page, to->page + kDepthPageFloats),
              std::vector<float>(from->page, from->page + kDepthPageFloats));
}

// A query block bound to data of 40 objects and 3 clusters, inside a scope.
struct BoundScope
{
    BoundScope()
    {
        OcclusionBakeInput input = OneCellWorld();
        input.objects.resize(40);
        for (OcclusionBakeObject& object : input.objects)
            object.box = {{1, 1, 1}, {2, 2, 2}}, object.cells = {{0, 0}};
        input.clusters.resize(3);
        data = LoadForTest(BakeForTest(input));
        context = MakeQueryContext(block.get());
        BindOcclusionData(context, data.get());
        BeginQueryScope(&scope, context, 0);
    }
    ~BoundScope() { EndQueryScope(&scope); }
    OcclusionDataPtr data;
    std::unique_ptr<uint8_t[]> block{new uint8_t[kOcclusionQueryBlockBytes]};
    OcclusionQueryContext* context = nullptr;
    QueryScope scope{};
};

TEST(OcclusionResultWriter, BindPreparesListsSetsAndBuffers)
{
    BoundScope bound;
    ASSERT_NE(bound.context->data, nullptr);
    ASSERT_EQ(GetOcclusionObjectCount(bound.data.get()), 40u);
    int32_t objectStorage[8] = {}, clusterStorage[4] = {}, subsetStorage[2] = {3, 7};
    OcclusionIndexList objects{objectStorage, 8, 5}, clusters{clusterStorage, 4, 2}, subset{subsetStorage, 2, 2};
    uint32_t objectBits[2] = {0xFFFFFFFF, 0xFFFFFFFF};
    float distances[40], areas[8];
    auto output = std::make_unique<VisibleDepthBuffer>();
    auto input = std::make_unique<VisibleDepthBuffer>();
    InitVisibleDepthBuffer(output.get());
    InitVisibleDepthBuffer(input.get());
    input->valid = 1;
    input->page = input->inlinePage;
    input->farDepth = 0.5f;
    VisibilityResult result{};
    result.objects = &objects;
    result.clusters = &clusters;
    result.objectSubset = &subset;
    result.objectBits = objectBits;
    result.distances = distances;
    result.areas = areas;
    result.outputBuffer = output.get();
    result.inputBuffer = input.get();
    const OcclusionCamera camera = PerspectiveCamera();
    PreparedView view;
    BuildPreparedView(&view, &camera, 0, 0, 1, 0);

    uint8_t* before = bound.scope.current;
    ResultWriter writer;
    ASSERT_TRUE(BindResultWriter(&writer, &bound.scope, &result, &view, true));
    EXPECT_EQ(bound.scope.result, kOcclusionResultOk);
    EXPECT_EQ(objects.count, 0);
    EXPECT_EQ(clusters.count, 0);
    EXPECT_EQ(objectBits[0], 0u);
    EXPECT_EQ(objectBits[1], 0u);
    // With the subset {3, 7}, every other object starts excluded.
    ASSERT_NE(writer.excludedObjects, nullptr);
    for (uint32_t object = 0; object < 40; ++object)
        EXPECT_EQ(TestBit(writer.excludedObjects, object), object != 3 && object != 7) << object;
    EXPECT_EQ(writer.excludedObjects[1] >> 8, 0u) << "no bit past the object count";
    ASSERT_NE(writer.reportedClusters, nullptr);
    EXPECT_EQ(writer.reportedClusters[0], 0u);
    EXPECT_EQ(writer.distanceRoom, 40);
    EXPECT_EQ(writer.areaRoom, 8);
    EXPECT_EQ(output->valid, 1);
    EXPECT_EQ(output->page, output->inlinePage);
    EXPECT_EQ(output->camera.rawPlanes[2][0], view.rawPlanes[2][0]);
    EXPECT_EQ(writer.inputPage, input->inlinePage);
    EXPECT_EQ(writer.inputFarDepth, 0.5f);
    // Closing within capacity leaves the code and rewinds the arena.
    AppendIndex(&objects, 4);
    CloseResultWriter(&writer);
    EXPECT_EQ(bound.scope.result, kOcclusionResultOk);
    EXPECT_EQ(bound.scope.current, before);

    // Without a subset nothing is excluded; without keep page the output has no page; an invalid input is not read.
    result.objectSubset = nullptr;
    input->valid = 0;
    ASSERT_TRUE(BindResultWriter(&writer, &bound.scope, &result, &view, false));
    EXPECT_EQ(writer.excludedObjects[0], 0u);
    EXPECT_EQ(writer.excludedObjects[1], 0u);
    EXPECT_EQ(output->page, nullptr);
    EXPECT_EQ(writer.inputPage, nullptr);
    CloseResultWriter(&writer);
}

TEST(OcclusionResultWriter, FailuresSetTheirResultCodes)
{
    BoundScope bound;
    PreparedView view;
    InitPreparedView(&view);
    ResultWriter writer;
    // Lists of capacity 0 closed after two hits: result 2.
    OcclusionIndexList objects{nullptr, 0, 0};
    VisibilityResult result{};
    result.objects = &objects;
    ASSERT_TRUE(BindResultWriter(&writer, &bound.scope, &result, &view, false));
    AppendIndex(&objects, 1);
    AppendIndex(&objects, 2);
    CloseResultWriter(&writer);
    EXPECT_EQ(objects.count, 2);
    EXPECT_EQ(bound.scope.result, kOcclusionResultOutOfMemory);

    // The same record as input and output: result 3, nothing bound (the list keeps its count).
    bound.scope.result = kOcclusionResultOk;
    auto buffer = std::make_unique<VisibleDepthBuffer>();
    InitVisibleDepthBuffer(buffer.get());
    result.outputBuffer = buffer.get();
    result.inputBuffer = buffer.get();
    EXPECT_FALSE(BindResultWriter(&writer, &bound.scope, &result, &view, true));
    EXPECT_EQ(bound.scope.result, kOcclusionResultBadArguments);
    EXPECT_EQ(buffer->valid, 0);
    EXPECT_EQ(objects.count, 2);
    CloseResultWriter(&writer);
    EXPECT_EQ(bound.scope.result, kOcclusionResultBadArguments);

    // No room for the bit sets: result 2 and nothing written through them.
    bound.scope.result = kOcclusionResultOk;
    result.inputBuffer = nullptr;
    uint8_t* end = bound.scope.end;
    bound.scope.end = bound.scope.current + 8;
    EXPECT_FALSE(BindResultWriter(&writer, &bound.scope, &result, &view, true));
    EXPECT_EQ(writer.excludedObjects, nullptr);
    EXPECT_EQ(bound.scope.result, kOcclusionResultOutOfMemory);
    CloseResultWriter(&writer);
    bound.scope.end = end;
}

struct DrawCall
{
    std::vector<std::array<float, 3>> points;
    std::array<float, 4> colour;
};

class DrawRecorder : public OcclusionCallback
{
public:
    void DrawLine(const float* from, const float* to, const float* colour) override
    {
        lines.push_back({{Point(from), Point(to)}, Colour(colour)});
    }
    void DrawQuad(const float* c1, const float* c2, const float* c3, const float* c4, const float* colour) override
    {
        quads.push_back({{Point(c1), Point(c2), Point(c3), Point(c4)}, Colour(colour)});
    }
    static std::array<float, 3> Point(const float* p) { return {p[0], p[1], p[2]}; }
    static std::array<float, 4> Colour(const float* c) { return {c[0], c[1], c[2], c[3]}; }
    std::vector<DrawCall> lines, quads;
};

TEST(OcclusionDebugDrawing, ViewVolumeLines)
{
    const std::array<float, 4> yellow{1, 1, 0, 1};
    DrawRecorder callback;
    const OcclusionCamera camera = PerspectiveCamera(1, 1, 10);
    PreparedView view;
    BuildPreparedView(&view, &camera, 0, 0, 1, 0);
    DrawViewVolume(&view, &callback);
    ASSERT_EQ(callback.lines.size(), 12u);
    for (size_t at = 0; at < 12; ++at) {
        EXPECT_EQ(callback.lines[at].colour, yellow);
        // The near rectangle first (z 1), then the far one (z 10), then the joining edges.
        const float z0 = callback.lines[at].points[0][2], z1 = callback.lines[at].points[1][2];
        EXPECT_NEAR(z0, at < 4 ? 1 : 10 * (at < 8) + 1 * (at >= 8), 1e-4) << at;
        EXPECT_NEAR(z1, at < 4 ? 1 : 10, 1e-4) << at;
    }
    // Without a valid far plane only the near rectangle.
    OcclusionCamera noFar;
    InitOcclusionCamera(&noFar);
    const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -1, 0, 0, 2, 0};
    const float eye[3] = {0, 0, 0};
    SetOcclusionCamera(&noFar, matrix, eye, 0, 1);
    BuildPreparedView(&view, &noFar, 0, 0, 1, 0);
    callback.lines.clear();
    DrawViewVolume(&view, &callback);
    EXPECT_EQ(callback.lines.size(), 4u);
    DrawViewVolume(&view, nullptr);
}

TEST(OcclusionDebugDrawing, DepthPageSurfaceAndWalls)
{
    auto buffer = std::make_unique<VisibleDepthBuffer>();
    InitVisibleDepthBuffer(buffer.get()); // identity camera: vertices are the clip positions
    DrawRecorder callback;
    DrawDepthPage(buffer.get(), &callback);
    EXPECT_TRUE(callback.quads.empty()) << "no page, nothing drawn";

    buffer->page = buffer->inlinePage;
    for (float& value : buffer->inlinePage)
        value = 0.5f;
    // One pixel nearer splits the runs of rows 9-10 and 10-11 at column 20.
    buffer->inlinePage[DepthPageIndex(20, 10)] = 0.25f;
    DrawDepthPage(buffer.get(), &callback);
    // 63 row pairs of runs of at most 16 columns: 4 each, one and two more where the pixel splits them; then the
    // 4 x 63 walls.
    const size_t surface = 63 * 4 + 1 + 2;
    ASSERT_EQ(callback.quads.size(), surface + 4 * 63);
    const DrawCall& first = callback.quads[0];
    EXPECT_EQ(first.points[0], (std::array<float, 3>{-1, -1, 0.5f}));
    EXPECT_EQ(first.points[1], (std::array<float, 3>{-0.5f, -1, 0.5f}));
    EXPECT_EQ(first.points[2], (std::array<float, 3>{-0.5f, -1 + 1.0f / 32, 0.5f}));
    const float length = std::sqrt(0.25f + 1.0f / 1024);
    const float level = 0.5f + 0.5f * (0.57735f * 0.5f / length + 0.57735f * (1.0f / 32) / length);
    EXPECT_NEAR(first.colour[1], level, 1e-6);
    for (size_t at = 0; at < surface; ++at) {
        EXPECT_EQ(callback.quads[at].colour[0], 0);
        EXPECT_EQ(callback.quads[at].colour[2], 0);
        EXPECT_EQ(callback.quads[at].colour[3], 0.5f);
    }
    size_t sides = 0, ends = 0;
    for (size_t at = surface; at < callback.quads.size(); ++at) {
        const DrawCall& wall = callback.quads[at];
        EXPECT_EQ(wall.points[0][2], 0) << "walls start at the near plane";
        EXPECT_EQ(wall.points[2][2], 0.5f);
        sides += wall.colour == std::array<float, 4>{0, 0.5f, 0, 0.5f};
        ends += wall.colour == std::array<float, 4>{0, 1, 0, 0.5f};
    }
    EXPECT_EQ(sides, 126u);
    EXPECT_EQ(ends, 126u);
}
} // namespace
