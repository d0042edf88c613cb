#include "Runtime/Occlusion/OcclusionCameraQuery.h"
#include "Runtime/Occlusion/OcclusionDataValidation.h"
#include "Runtime/Occlusion/OcclusionShadowCuller.h"
#include "Runtime/Occlusion/Tests/Support/OcclusionTestBuffers.h"
#include "Runtime/Occlusion/Tests/Support/OcclusionTestCameras.h"
#include "Runtime/Occlusion/Tests/Support/OcclusionTestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <random>
#include <vector>

namespace {
// Room A [0, 8] x [0, 4] x [-4, 8] holds the camera; room B [0, 8] x [0, 4] x [12, 20] lies behind a solid wall.
// Objects: 0 in A in view, 1 high in A behind the camera (its shadow falls on A's floor in view), 2 high in A's
// back corner (outside the swept volume), 3 high and 4 low in B.
OcclusionBakeInput TwoRoomWorld()
{
    OcclusionBakeInput input;
    input.world = {{0, 0, -4}, {8, 4, 20}};
    input.tree.push_back({});
    input.tree[0].tile = 0;
    input.tiles.emplace_back();
    input.tiles[0].cells.push_back({{{0, 0, -4}, {8, 4, 8}}, {}, {}});
    input.tiles[0].cells.push_back({{{0, 0, 12}, {8, 4, 20}}, {}, {}});
    const auto add = [&](uint32_t cell, OcclusionBakeBox box) {
        OcclusionBakeObject object;
        object.box = box;
        object.cells = {{0, cell}};
        input.objects.push_back(object);
    };
    add(0, {{3.5f, 1, 3}, {4.5f, 2, 4}});
    add(0, {{3.5f, 3.2f, -1.2f}, {4.5f, 3.6f, -0.8f}});
    add(0, {{7.2f, 3.2f, -3.8f}, {7.8f, 3.6f, -3.2f}});
    add(1, {{3.5f, 3.2f, 14}, {4.5f, 3.6f, 15}});
    add(1, {{3.5f, 0.2f, 16}, {4.5f, 0.6f, 17}});
    return input;
}

const float kShadowEye[3] = {4, 2, 0.5f};
const float kShadowForward[3] = {0, 0, 1};
// Down and towards +z at 45 degrees (not normalised).
const float kSun[3] = {0, -2, 2};

struct ShadowBench
{
    explicit ShadowBench(const OcclusionBakeInput& input) : blob(BakeForTest(input)), data(LoadForTest(blob))
    {
        EXPECT_EQ(ValidateOcclusionData(data.get()), "");
        block = new (std::align_val_t(16)) uint8_t[kOcclusionQueryBlockBytes];
        context = CreateQueryContext(block, data.get());
        buffer = std::make_unique<VisibleDepthBuffer>();
        InitVisibleDepthBuffer(buffer.get());
        visible.resize(input.objects.size() + 1);
        objects = {visible.data(), int32_t(visible.size()), 0};
        result.objects = &objects;
        result.outputBuffer = buffer.get();
        casterData.resize(input.objects.size() + 1);
    }
    ~ShadowBench() { ::operator delete[](block, std::align_val_t(16)); }
    ShadowBench(const ShadowBench&) = delete;
    ShadowBench& operator=(const ShadowBench&) = delete;

    int32_t SeeAndPrepare(const float direction[3] = kSun, const OcclusionBox* boxes = nullptr, int32_t count = 0)
    {
        const OcclusionCamera camera = LookCamera(kShadowEye, kShadowForward);
        EXPECT_EQ(QueryCameraVisibility(context, 0x2, &result, &camera, 0, -1, nullptr, 0, 1, 0), 0);
        return PrepareShadowCasterCuller(context, culler.get(), &result, direction, boxes, count, nullptr, 0, nullptr,
                                         0);
    }
    std::vector<int32_t> Casters(int32_t job = 0, int32_t jobs = 1, int32_t* code = nullptr)
    {
        OcclusionIndexList list{casterData.data(), int32_t(casterData.size()), 0};
        const int32_t answer = QueryShadowCasters(context, culler.get(), &list, nullptr, job, jobs, nullptr);
        if (code)
            *code = answer;
        else
            EXPECT_EQ(answer, 0);
        return std::vector<int32_t>(casterData.begin(), casterData.begin() + IndexListValidCount(&list));
    }

    std::vector<uint8_t> blob;
    OcclusionDataPtr data;
    uint8_t* block = nullptr;
    OcclusionQueryContext* context = nullptr;
    std::unique_ptr<VisibleDepthBuffer> buffer;
    std::vector<int32_t> visible;
    OcclusionIndexList objects{};
    VisibilityResult result{};
    CullerPtr culler = NewCuller();
    std::vector<int32_t> casterData;
};

TEST(OcclusionShadowQuery, SunOverTwoRoomsKeepsTheCastersOfTheRoomInView)
{
    ShadowBench bench(TwoRoomWorld());
    ASSERT_EQ(bench.SeeAndPrepare(), 0);
    ASSERT_EQ(std::vector<int32_t>(bench.visible.data(), bench.visible.data() + bench.objects.count),
              (std::vector<int32_t>{0}));
    ASSERT_TRUE(bench.culler->hasReceivers);
    ASSERT_TRUE(bench.culler->hasRangePlane);
    ASSERT_NE(CullerVisibleSet(bench.culler.get()), nullptr);
    EXPECT_EQ(bench.Casters(), (std::vector<int32_t>{0, 1}));
    // Without the depth page's receivers B's casters are in the swept volume: the map is what culls them.
    bench.culler->hasReceivers = 0;
    EXPECT_EQ(bench.Casters(), (std::vector<int32_t>{0, 1, 3, 4}));
}

TEST(OcclusionShadowQuery, ReceiverMapAgreesWithABruteForceOverRandomCasters)
{
    OcclusionBakeInput input = TwoRoomWorld();
    std::mt19937 random(11);
    std::uniform_real_distribution<float> x(0, 7.5f), y(0, 3.5f), z(-4, 19.5f), size(0.05f, 0.5f);
    for (int caster = 0; caster < 1000; ++caster) {
        OcclusionBakeObject object;
        const float at[3] = {x(random), y(random), z(random)};
        object.box = {{at[0], at[1], at[2]}, {at[0] + size(random), at[1] + size(random), at[2] + size(random)}};
        object.cells = {{0, at[2] < 10 ? 0u : 1u}};
        input.objects.push_back(object);
    }
    ShadowBench bench(input);
    ASSERT_EQ(bench.SeeAndPrepare(), 0);
    const std::vector<int32_t> casters = bench.Casters();
    const ShadowCasterCuller& culler = *bench.culler;
    const uint32_t* seen = CullerVisibleSet(&culler);
    ASSERT_NE(seen, nullptr);
    int kept = 0, covering = 0;
    for (int32_t object = 0; object < int32_t(input.objects.size()); ++object) {
        if (TestBit(seen, uint32_t(object)))
            continue;
        const OcclusionBakeBox& box = input.objects[size_t(object)].box;
        const float low[4] = {box.min[0], box.min[1], box.min[2], 1}, high[4] = {box.max[0], box.max[1], box.max[2], 1};
        const bool deeper = PlainReceiverBehind(culler, low, high);
        const bool listed = std::find(casters.begin(), casters.end(), object) != casters.end();
        const bool inVolume = BoxPassesPlanes(&culler.casterVolume, high, low, nullptr);
        SCOPED_TRACE(object);
        EXPECT_EQ(listed, deeper && inVolume);
        kept += listed, covering += deeper;
    }
    // Both answers occur: the comparison is not empty.
    EXPECT_GT(kept, 50);
    EXPECT_LT(kept, 900);
}

TEST(OcclusionShadowQuery, SetupRefusesBadArgumentsAndMissingState)
{
    ShadowBench bench(TwoRoomWorld());
    const OcclusionCamera camera = LookCamera(kShadowEye, kShadowForward);
    ASSERT_EQ(QueryCameraVisibility(bench.context, 0x2, &bench.result, &camera, 0, -1, nullptr, 0, 1, 0), 0);
    ShadowCasterCuller* culler = bench.culler.get();
    const OcclusionCamera* splits[9] = {&camera, &camera, &camera, &camera, &camera,
                                        &camera, &camera, &camera, &camera};
    const auto prepare = [&](const VisibilityResult* result, const float* direction, const OcclusionCamera* const* list,
                             int32_t count) {
        return PrepareShadowCasterCuller(bench.context, culler, result, direction, nullptr, 0, nullptr, 0, list, count);
    };
    EXPECT_EQ(prepare(&bench.result, kSun, splits, 9), 3);
    EXPECT_EQ(prepare(&bench.result, kSun, nullptr, 1), 3);
    const OcclusionCamera* missing[2] = {&camera, nullptr};
    EXPECT_EQ(prepare(&bench.result, kSun, missing, 2), 3);
    EXPECT_EQ(prepare(&bench.result, kSun, splits, 8), 0);
    EXPECT_EQ(culler->splitCount, 8);
    EXPECT_EQ(prepare(&bench.result, kSun, nullptr, 0), 0);
    const float zero[3] = {0, 0, 0}, notFinite[3] = {0, NAN, 1};
    EXPECT_EQ(prepare(&bench.result, zero, nullptr, 0), 3);
    EXPECT_EQ(prepare(&bench.result, notFinite, nullptr, 0), 3);
    // Tiny and huge directions keep their length: the same culler as the sun's.
    ASSERT_EQ(prepare(&bench.result, kSun, nullptr, 0), 0);
    const std::vector<float> sunLight(culler->lightRows, culler->lightRows + 16);
    const float tiny[3] = {0, -1e-30f, 1e-30f}, huge[3] = {0, -3e38f, 3e38f};
    for (const float* scaled : {tiny, huge}) {
        ASSERT_EQ(prepare(&bench.result, scaled, nullptr, 0), 0);
        const std::vector<float> light(culler->lightRows, culler->lightRows + 16);
        for (size_t at = 0; at < 16; ++at)
            EXPECT_NEAR(light[at], sunLight[at], 1e-4f) << at;
    }
    // A camera result without a depth page, or without its buffer.
    bench.buffer->page = nullptr;
    EXPECT_EQ(prepare(&bench.result, kSun, nullptr, 0), 7);
    VisibilityResult bare = bench.result;
    bare.outputBuffer = nullptr;
    EXPECT_EQ(prepare(&bare, kSun, nullptr, 0), 7);
    // From a camera description: a singular matrix, and an unbounded camera without a range limit.
    OcclusionCamera flat = camera;
    std::fill(flat.matrix + 8, flat.matrix + 12, 0.0f);
    InitShadowCasterCuller(culler);
    EXPECT_EQ(SetupShadowCasterCuller(bench.context, nullptr, culler, &flat, kSun, nullptr, 0, nullptr, 0, nullptr, 0),
              3);
    const OcclusionCamera open = LookCamera(kShadowEye, kShadowForward, 0.1f, 0);
    EXPECT_EQ(SetupShadowCasterCuller(bench.context, nullptr, culler, &open, kSun, nullptr, 0, nullptr, 0, nullptr, 0),
              3);
    const float limit = 30;
    EXPECT_EQ(SetupShadowCasterCuller(bench.context, nullptr, culler, &open, kSun, nullptr, 0, &limit, 0, nullptr, 0),
              0);
    EXPECT_TRUE(culler->hasRangePlane);
    EXPECT_FALSE(culler->hasReceivers);
    alignas(16) static uint8_t empty[kOcclusionQueryBlockBytes];
    OcclusionQueryContext* none = CreateQueryContext(empty, nullptr);
    EXPECT_EQ(PrepareShadowCasterCuller(none, culler, &bench.result, kSun, nullptr, 0, nullptr, 0, nullptr, 0), 6);
    int32_t storage[4];
    OcclusionIndexList list{storage, 4, 0};
    EXPECT_EQ(QueryShadowCasters(none, culler, &list, nullptr, 0, 1, nullptr), 6);
}

TEST(OcclusionShadowQuery, ShadowBoundsAreTheWorldBoxGrownByTheExtraBoxes)
{
    ShadowBench bench(TwoRoomWorld());
    ASSERT_EQ(bench.SeeAndPrepare(), 0);
    const float length = std::sqrt(8.0f);
    const float d[3] = {kSun[0] / length, kSun[1] / length, kSun[2] / length};
    float planes[6][4], view[16], projection[16], light[16];
    FrustumPlanesFromMatrix(planes, bench.buffer->camera.matrix, nullptr);
    LightViewMatrix(view, bench.buffer->camera.matrix, d);
    const auto expected = [&](const OcclusionBox& scene) {
        OcclusionBox bounds;
        LightSpaceBounds(bounds, view, planes, scene);
        LightOrthoProjection(projection, bounds.min, bounds.max);
        Multiply4(light, projection, view);
        return std::vector<float>(light, light + 16);
    };
    const OcclusionBox world = {{0, 0, -4}, {8, 4, 20}};
    EXPECT_EQ(std::vector<float>(bench.culler->lightRows, bench.culler->lightRows + 16), expected(world));
    const OcclusionBox extra[1] = {{{-30, -10, 0}, {-20, 0, 5}}};
    InitShadowCasterCuller(bench.culler.get());
    ASSERT_EQ(PrepareShadowCasterCuller(bench.context, bench.culler.get(), &bench.result, kSun, extra, 1, nullptr, 0,
                                        nullptr, 0),
              0);
    const OcclusionBox grown = {{-30, -10, -4}, {8, 4, 20}};
    EXPECT_NE(expected(grown), expected(world));
    EXPECT_EQ(std::vector<float>(bench.culler->lightRows, bench.culler->lightRows + 16), expected(grown));
}

TEST(OcclusionShadowQuery, VisibleSetOnlyForDataOfAtMost58752Objects)
{
    OcclusionBakeInput input = TwoRoomWorld();
    input.objects.resize(kShadowVisibleSetObjects + 1, input.objects[4]);
    ShadowBench bench(input);
    ASSERT_EQ(bench.SeeAndPrepare(), 0);
    EXPECT_EQ(CullerVisibleSet(bench.culler.get()), nullptr);
    input.objects.resize(kShadowVisibleSetObjects);
    ShadowBench fits(input);
    ASSERT_EQ(fits.SeeAndPrepare(), 0);
    EXPECT_NE(CullerVisibleSet(fits.culler.get()), nullptr);
}

// From the camera description only: no receiver map and no visible set, so planes, distances and statics decide.
TEST(OcclusionShadowQuery, WithoutTheMapPlanesDistancesAndStaticsDecideAndJobsSplitTheObjects)
{
    OcclusionBakeInput input = TwoRoomWorld();
    input.distanceRecords = true;
    input.objects[3].minDistance = 30; // its records' range starts past its distance from the eye
    ShadowBench bench(input);
    const OcclusionCamera camera = LookCamera(kShadowEye, kShadowForward);
    ASSERT_EQ(SetupShadowCasterCuller(bench.context, nullptr, bench.culler.get(), &camera, kSun, nullptr, 0, nullptr, 0,
                                      nullptr, 0),
              0);
    EXPECT_EQ(bench.Casters(), (std::vector<int32_t>{0, 1, 4}));
    std::vector<int32_t> joined;
    for (int32_t job = 0; job < 3; ++job) {
        const std::vector<int32_t> share = bench.Casters(job, 3);
        joined.insert(joined.end(), share.begin(), share.end());
    }
    EXPECT_EQ(joined, (std::vector<int32_t>{0, 1, 4}));
    int32_t code = 0;
    bench.Casters(3, 3, &code);
    EXPECT_EQ(code, 3);
    bench.Casters(-1, 3, &code);
    EXPECT_EQ(code, 3);
    int32_t masks[8];
    OcclusionIndexList maskList{masks, 8, 0}, list{bench.casterData.data(), 8, 0};
    EXPECT_EQ(QueryShadowCasters(bench.context, bench.culler.get(), &list, nullptr, 0, 1, &maskList), 3);
    // A full output stops at the first object that does not fit.
    OcclusionIndexList small{bench.casterData.data(), 1, 0};
    EXPECT_EQ(QueryShadowCasters(bench.context, bench.culler.get(), &small, nullptr, 0, 1, nullptr), 2);
    EXPECT_EQ(small.count, 2);
    EXPECT_EQ(bench.casterData[0], 0);
}

TEST(OcclusionShadowQuery, StaticEntryTowardsTheLightDecidesForCameraVisibleObjects)
{
    for (OcclusionBakeStatic tables : {OcclusionBakeStatic::CubeTables, OcclusionBakeStatic::DirectionBits}) {
        OcclusionBakeInput input = TwoRoomWorld();
        input.staticTables = tables;
        // Seen from any distance but from the light's texel (face 3: -d is (0, 1, -1); u 0 from z, v 8 from x).
        for (size_t object : {size_t(0), size_t(1)}) {
            input.objects[object].staticDistances.assign(kStaticDirections, 0x7F7F);
            input.objects[object].staticDistances[3 * 256 + 16 * 8 + 0] = 0x4000;
        }
        ShadowBench bench(input);
        ASSERT_EQ(bench.SeeAndPrepare(), 0);
        ASSERT_EQ(bench.objects.count, 1);
        EXPECT_TRUE(bench.Casters().empty());
        input.objects[0].staticDistances[3 * 256 + 16 * 8 + 0] = 0x7F7F;
        ShadowBench open(input);
        ASSERT_EQ(open.SeeAndPrepare(), 0);
        EXPECT_EQ(open.Casters(), (std::vector<int32_t>{0}));
    }
}

TEST(OcclusionShadowQuery, SplitMasksStopAtTheFirstContainingSplitOnlyWithOptionBit4)
{
    OcclusionBakeInput input = TwoRoomWorld();
    input.objects.clear();
    const auto add = [&](float z0, float z1) {
        OcclusionBakeObject object;
        object.box = {{3.8f, 1.8f, z0}, {4.2f, 2.2f, z1}};
        object.cells = {{0, 0}};
        input.objects.push_back(object);
    };
    add(2, 2.5f), add(6, 6.5f), add(4, 5); // near split only... both, far only, straddling the near split's end
    ShadowBench bench(input);
    const OcclusionCamera camera = LookCamera(kShadowEye, kShadowForward);
    const OcclusionCamera nearSplit = LookCamera(kShadowEye, kShadowForward, 0.1f, 4),
                          farSplit = LookCamera(kShadowEye, kShadowForward);
    const OcclusionCamera* splits[2] = {&nearSplit, &farSplit};
    for (uint32_t options : {0u, kShadowOptionFirstContainingSplit}) {
        InitShadowCasterCuller(bench.culler.get());
        ASSERT_EQ(SetupShadowCasterCuller(bench.context, nullptr, bench.culler.get(), &camera, kSun, nullptr, 0,
                                          nullptr, options, splits, 2),
                  0);
        int32_t masks[8];
        OcclusionIndexList maskList{masks, 8, 0}, list{bench.casterData.data(), 8, 0};
        ASSERT_EQ(QueryShadowCasters(bench.context, bench.culler.get(), &list, nullptr, 0, 1, &maskList), 0);
        ASSERT_EQ(list.count, 3);
        ASSERT_EQ(maskList.count, 3);
        const std::vector<int32_t> expected = options ? std::vector<int32_t>{1, 2, 3} : std::vector<int32_t>{3, 2, 3};
        EXPECT_EQ(std::vector<int32_t>(masks, masks + 3), expected) << options;
    }
}
} // namespace
