#include "Runtime/Occlusion/OcclusionBoundsQueries.h"
#include "Runtime/Occlusion/OcclusionCameraQuery.h"
#include "Runtime/Occlusion/OcclusionDataValidation.h"
#include "Runtime/Occlusion/OcclusionTraversal.h"
#include "Runtime/Occlusion/Tests/Support/OcclusionTestBuffers.h"
#include "Runtime/Occlusion/Tests/Support/OcclusionTestCameras.h"
#include "Runtime/Occlusion/Tests/Support/OcclusionTestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <new>
#include <random>
#include <vector>

namespace {
void FillColumns(VisibleDepthBuffer* buffer, int32_t x0, int32_t x1, float depth)
{
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = x0; x < x1; ++x)
            buffer->page[DepthPageIndex(uint32_t(x), uint32_t(y))] = depth;
}

// The pixel rectangle TestBox scans for a box inside the view volume.
std::vector<int32_t> PixelRect(const VisibleDepthBuffer& buffer, const float minimum[3], const float maximum[3])
{
    const float low[4] = {minimum[0], minimum[1], minimum[2], 1}, high[4] = {maximum[0], maximum[1], maximum[2], 1};
    std::vector<int32_t> rect(4);
    float area = 0;
    EXPECT_TRUE(ProjectBox(&buffer.camera, low, high, rect.data(), &area));
    return rect;
}

TEST(OcclusionBoxTest, PageScansSeeOnlyThePixelsOfTheirRectangle)
{
    OcclusionCamera camera = PerspectiveCamera();
    std::unique_ptr<VisibleDepthBuffer> buffer = FilledBuffer(camera, 0);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> edge(-6, 70);
    std::uniform_real_distribution<float> value(0, 1);
    for (int round = 0; round < 400; ++round) {
        for (float& pixel : buffer->inlinePage)
            pixel = value(random) < 0.97f ? 0.25f : 0.75f;
        const int32_t rect[4] = {edge(random), edge(random), edge(random), edge(random)};
        bool any = false, all = true, empty = true;
        for (int32_t y = std::max(rect[1], 0); y < std::min(rect[3], 64); ++y)
            for (int32_t x = std::max(rect[0], 0); x < std::min(rect[2], 64); ++x) {
                const float pixel = buffer->page[DepthPageIndex(uint32_t(x), uint32_t(y))];
                any = any || pixel >= 0.75f, all = all && pixel >= 0.75f, empty = false;
            }
        SCOPED_TRACE(testing::Message() << rect[0] << " " << rect[1] << " " << rect[2] << " " << rect[3]);
        EXPECT_EQ(buffer->AnyPixelReaches(rect, 0.75f), any && !empty);
        EXPECT_EQ(buffer->AllPixelsReach(rect, 0.75f), all && !empty);
        EXPECT_EQ(buffer->AllPixelsReach(rect, 0.25f), !empty);
    }
}

TEST(OcclusionBoxTest, InvalidBufferOrNoPageLimitsOnlyByTheViewVolume)
{
    const OcclusionCamera camera = PerspectiveCamera();
    std::unique_ptr<VisibleDepthBuffer> buffer = FilledBuffer(camera, 0);
    const float inMin[3] = {-0.2f, -0.2f, 3}, inMax[3] = {0.2f, 0.2f, 4};
    const float behindMin[3] = {-1, -1, -5}, behindMax[3] = {1, 1, -2};
    buffer->valid = 0;
    float area = -1;
    EXPECT_EQ(TestBoxVisibility(buffer.get(), behindMin, behindMax, 0, &area), 1);
    EXPECT_EQ(TestBoxVisibility(buffer.get(), behindMin, behindMax, kBoxTestFully, &area), 3);
    EXPECT_EQ(TestBoxVisibility(nullptr, inMin, inMax, kBoxTestFully, nullptr), 3);
    buffer->valid = 1;
    EXPECT_EQ(TestBoxVisibility(buffer.get(), inMin, inMax, kBoxTestFully, &area), 0);
    buffer->page = nullptr;
    EXPECT_EQ(TestBoxVisibility(buffer.get(), inMin, inMax, kBoxTestFully, &area), 3);
    // The box spans 0.4 / 3 of the two-unit screen on both axes at its near face.
    EXPECT_NEAR(area, (0.4f / 3) * (0.4f / 3) / 4, 1e-5f);
    EXPECT_EQ(TestBoxVisibility(buffer.get(), behindMin, behindMax, kBoxTestFully, &area), 0);
    EXPECT_EQ(area, 0);
}

TEST(OcclusionBoxTest, NearestDepthAgainstThePixelsIncludesEquality)
{
    const OcclusionCamera camera = PerspectiveCamera();
    std::unique_ptr<VisibleDepthBuffer> buffer = FilledBuffer(camera, 0);
    const float minimum[4] = {-0.1f, -0.1f, 2, 1}, maximum[4] = {0.1f, 0.1f, 3, 1};
    const float nearest = BoxCornerDepth(&buffer->camera, minimum, maximum, false);
    ASSERT_NEAR(nearest, 10.0f / 9 * 0.5f, 1e-5f);
    for (float& value : buffer->inlinePage)
        value = nearest;
    EXPECT_EQ(TestBoxVisibility(buffer.get(), minimum, maximum, 0, nullptr), 1);
    for (float& value : buffer->inlinePage)
        value = std::nextafter(nearest, 0.0f);
    EXPECT_EQ(TestBoxVisibility(buffer.get(), minimum, maximum, 0, nullptr), 0);
    // One pixel under the box reaching is enough; one just beside it is not.
    const std::vector<int32_t> rect = PixelRect(*buffer, minimum, maximum);
    buffer->page[DepthPageIndex(uint32_t(rect[2]), uint32_t(rect[1]))] = 1;
    EXPECT_EQ(TestBoxVisibility(buffer.get(), minimum, maximum, 0, nullptr), 0);
    buffer->page[DepthPageIndex(uint32_t(rect[2] - 1), uint32_t(rect[3] - 1))] = 1;
    EXPECT_EQ(TestBoxVisibility(buffer.get(), minimum, maximum, 0, nullptr), 1);
}

TEST(OcclusionBoxTest, BoxReachingTheNearPlaneIsVisibleWithTheWholeArea)
{
    const OcclusionCamera camera = PerspectiveCamera();
    std::unique_ptr<VisibleDepthBuffer> buffer = FilledBuffer(camera, 0);
    const float minimum[3] = {-0.1f, -0.1f, 0.5f}, maximum[3] = {0.1f, 0.1f, 3};
    float area = 0;
    EXPECT_EQ(TestBoxVisibility(buffer.get(), minimum, maximum, 0, &area), 1);
    EXPECT_EQ(area, 1);
    // Wholly visible needs the box inside every plane.
    FillColumns(buffer.get(), 0, 64, 1);
    EXPECT_EQ(TestBoxVisibility(buffer.get(), minimum, maximum, kBoxTestFully, &area), 1);
}

TEST(OcclusionBoxTest, BoxPartlyOffScreenIsJudgedInsideTheBuffersRectangle)
{
    const OcclusionCamera camera = PerspectiveCamera();
    std::unique_ptr<VisibleDepthBuffer> buffer = FilledBuffer(camera, 0);
    // The right half of the screen is the buffer's; only the pixels left of it see anything.
    buffer->camera.jobRect[0] = 32;
    FillColumns(buffer.get(), 0, 32, 1);
    const float minimum[3] = {-20, -0.5f, 4}, maximum[3] = {0.3f, 0.5f, 5};
    const float low[4] = {minimum[0], minimum[1], minimum[2], 1}, high[4] = {maximum[0], maximum[1], maximum[2], 1};
    float clippedLow[4], clippedHigh[4];
    ClipBoxToView(&buffer->camera, low, high, nullptr, clippedLow, clippedHigh);
    const std::vector<int32_t> rect = PixelRect(*buffer, clippedLow, clippedHigh);
    ASSERT_EQ(rect[0], 0);
    ASSERT_GT(rect[2], 33);
    ASSERT_LT(rect[2], 40);
    float area = 0;
    EXPECT_EQ(TestBoxVisibility(buffer.get(), minimum, maximum, 0, &area), 0);
    EXPECT_GT(area, 0.05f);
    FillColumns(buffer.get(), rect[2] - 1, rect[2], 1);
    EXPECT_EQ(TestBoxVisibility(buffer.get(), minimum, maximum, 0, &area), 1);
    // A box left of the buffer's rectangle has no pixel to be seen on.
    const float leftMin[3] = {-1, -0.5f, 4}, leftMax[3] = {-0.5f, 0.5f, 5};
    EXPECT_EQ(TestBoxVisibility(buffer.get(), leftMin, leftMax, 0, nullptr), 0);
}

TEST(OcclusionBoxTest, WhollyVisibleNeedsEveryPixelToReachTheFarCorner)
{
    const OcclusionCamera camera = PerspectiveCamera();
    const float minimum[4] = {-0.2f, -0.2f, 2, 1}, maximum[4] = {0.2f, 0.2f, 3, 1};
    std::unique_ptr<VisibleDepthBuffer> buffer = FilledBuffer(camera, 0);
    const float farthest = BoxCornerDepth(&buffer->camera, minimum, maximum, true);
    for (float& value : buffer->inlinePage)
        value = farthest;
    EXPECT_EQ(TestBoxVisibility(buffer.get(), minimum, maximum, kBoxTestFully, nullptr), 3);
    EXPECT_EQ(TestBoxVisibility(buffer.get(), minimum, maximum, 0, nullptr), 1);
    const std::vector<int32_t> rect = PixelRect(*buffer, minimum, maximum);
    // Below the far corner beside the rectangle changes nothing; inside it the box is only partly seen.
    buffer->page[DepthPageIndex(uint32_t(rect[0] - 1), uint32_t(rect[1]))] = 0;
    EXPECT_EQ(TestBoxVisibility(buffer.get(), minimum, maximum, kBoxTestFully, nullptr), 3);
    buffer->page[DepthPageIndex(uint32_t(rect[2] - 1), uint32_t(rect[3] - 1))] = std::nextafter(farthest, 0.0f);
    EXPECT_EQ(TestBoxVisibility(buffer.get(), minimum, maximum, kBoxTestFully, nullptr), 1);
    EXPECT_FALSE(buffer->TestBoxFully(minimum, maximum));
    // A margin grows the box past the near plane: no longer wholly inside.
    buffer->camera.margin[0] = buffer->camera.margin[1] = buffer->camera.margin[2] = 1.5f;
    for (float& value : buffer->inlinePage)
        value = 1;
    EXPECT_EQ(TestBoxVisibility(buffer.get(), minimum, maximum, kBoxTestFully, nullptr), 1);
}

// Three cells along x of [0, 12] x [0, 4]^2: cell 0 is cluster 0, cell 1 cluster 1, cell 2 the run of clusters 2
// and 3. Clusters 0-1 and 1-2 are joined by open rectangles on x = 4 and x = 8; cluster 3 has no portals.
OcclusionBakeInput ClusterRowWorld()
{
    OcclusionBakeInput input = OneCellWorld();
    input.world = {{0, 0, 0}, {12, 4, 4}};
    input.tiles[0].cells.clear();
    for (int cell = 0; cell < 3; ++cell)
        input.tiles[0].cells.push_back({{{4.0f * cell, 0, 0}, {4.0f * cell + 4, 4, 4}}, {}, {}});
    input.tiles[0].cells[0].clusters = {0};
    input.tiles[0].cells[1].clusters = {1};
    input.tiles[0].cells[2].clusters = {2, 3};
    input.clusters.resize(4);
    const auto door = [&](uint32_t from, uint32_t to, uint32_t face, float plane) {
        OcclusionBakeClusterPortal portal;
        portal.target = to, portal.face = face, portal.plane = plane;
        portal.extentMax[0] = portal.extentMax[1] = 4;
        input.clusters[from].portals.push_back(portal);
    };
    door(0, 1, 1, 4), door(1, 0, 0, 4), door(1, 2, 1, 8), door(2, 1, 0, 8);
    return input;
}

struct SphereBench
{
    explicit SphereBench(const OcclusionBakeInput& input) : blob(BakeForTest(input)), data(LoadForTest(blob))
    {
        EXPECT_EQ(ValidateOcclusionData(data.get()), "");
        block = new (std::align_val_t(16)) uint8_t[kOcclusionQueryBlockBytes];
        context = CreateQueryContext(block, data.get());
    }
    ~SphereBench() { ::operator delete[](block, std::align_val_t(16)); }
    SphereBench(const SphereBench&) = delete;
    SphereBench& operator=(const SphereBench&) = delete;

    std::vector<uint8_t> blob;
    OcclusionDataPtr data;
    uint8_t* block = nullptr;
    OcclusionQueryContext* context = nullptr;
};

// Outside the data; in the visible cluster (tiny); in cluster 1 reaching the x = 4 door or not; in the run's cell
// reaching cluster 0 through two doors or not.
const float kSpheres[][4] = {{20, 2, 2, 1}, {2, 2, 2, 0.01f}, {6, 2, 2, 3}, {6, 2, 2, 1}, {10, 2, 2, 7}, {10, 2, 2, 5}};
constexpr int32_t kSphereCount = 6;

TEST(OcclusionSphereQuery, KeepsSpheresThatReachAVisibleClusterOrCannotBePlaced)
{
    SphereBench bench(ClusterRowWorld());
    int32_t visibleData[1] = {0};
    OcclusionIndexList visible{visibleData, 1, 1};
    int32_t outData[8];
    OcclusionIndexList output{outData, 8, 99};
    ASSERT_EQ(QuerySphereVisibility(bench.context, &output, &kSpheres[0][0], kSphereCount, &visible, nullptr), 0);
    EXPECT_EQ(std::vector<int32_t>(outData, outData + output.count), (std::vector<int32_t>{0, 1, 2, 4}));
    // Seen from cluster 2 the run's cell is visible; without visible clusters only the unplaced sphere stays.
    visibleData[0] = 2;
    ASSERT_EQ(QuerySphereVisibility(bench.context, &output, &kSpheres[0][0], kSphereCount, &visible, nullptr), 0);
    EXPECT_EQ(std::vector<int32_t>(outData, outData + output.count), (std::vector<int32_t>{0, 2, 4, 5}));
    visible.count = 0;
    ASSERT_EQ(QuerySphereVisibility(bench.context, &output, &kSpheres[0][0], kSphereCount, &visible, nullptr), 0);
    EXPECT_EQ(std::vector<int32_t>(outData, outData + output.count), (std::vector<int32_t>{0}));
}

TEST(OcclusionSphereQuery, IndexListsAndOutputRoom)
{
    SphereBench bench(ClusterRowWorld());
    int32_t visibleData[1] = {0};
    OcclusionIndexList visible{visibleData, 1, 1};
    const float* spheres = &kSpheres[0][0];
    int32_t outData[8];
    OcclusionIndexList output{outData, 8, 0};
    // Only the first capacity entries of the index list are tested.
    int32_t order[6] = {5, 4, 3, 2, 1, 0};
    OcclusionIndexList indices{order, 3, 6};
    ASSERT_EQ(QuerySphereVisibility(bench.context, &output, spheres, kSphereCount, &visible, &indices), 0);
    EXPECT_EQ(std::vector<int32_t>(outData, outData + output.count), (std::vector<int32_t>{4}));
    // An index equal to the count stops the loop with the spheres before it decided.
    int32_t bad[3] = {2, kSphereCount, 0};
    indices = {bad, 3, 3};
    EXPECT_EQ(QuerySphereVisibility(bench.context, &output, spheres, kSphereCount, &visible, &indices), 3);
    EXPECT_EQ(std::vector<int32_t>(outData, outData + output.count), (std::vector<int32_t>{2}));
    bad[1] = -1;
    EXPECT_EQ(QuerySphereVisibility(bench.context, &output, spheres, kSphereCount, &visible, &indices), 3);
    // Too small an output keeps its first entries and counts them all.
    OcclusionIndexList small{outData, 2, 0};
    EXPECT_EQ(QuerySphereVisibility(bench.context, &small, spheres, kSphereCount, &visible, nullptr), 2);
    EXPECT_EQ(small.count, 4);
    EXPECT_EQ(outData[0], 0);
    EXPECT_EQ(outData[1], 1);
    // Over the index list's own storage the kept indices end up at its front, in order.
    int32_t shared[6] = {5, 4, 3, 2, 1, 0};
    OcclusionIndexList in{shared, 6, 6}, out{shared, 6, 0};
    ASSERT_EQ(QuerySphereVisibility(bench.context, &out, spheres, kSphereCount, &visible, &in), 0);
    EXPECT_EQ(std::vector<int32_t>(shared, shared + out.count), (std::vector<int32_t>{4, 2, 1, 0}));
    EXPECT_EQ(in.count, 6);
}

TEST(OcclusionSphereQuery, NoDataAnswersSixAndCellsWithoutClustersKeepEverySphere)
{
    alignas(16) static uint8_t block[kOcclusionQueryBlockBytes];
    OcclusionQueryContext* context = CreateQueryContext(block, nullptr);
    int32_t outData[8];
    OcclusionIndexList output{outData, 8, 0};
    EXPECT_EQ(QuerySphereVisibility(context, &output, &kSpheres[0][0], kSphereCount, nullptr, nullptr), 6);
    SphereBench bench(OneCellWorld());
    const float spheres[2][4] = {{2, 2, 2, 0.1f}, {9, 9, 9, 1}};
    ASSERT_EQ(QuerySphereVisibility(bench.context, &output, &spheres[0][0], 2, nullptr, nullptr), 0);
    EXPECT_EQ(output.count, 2);
}
} // namespace
