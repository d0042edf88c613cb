// Culling groups on their own: bounding distances and the bands they give, the cut beyond the last distance, what each
// camera's pass writes, the two event passes and the sent states, the job cuts across groups, the occlusion branch,
// the refusals of bad indices and counts, and groups destroyed by their own events.
#include "Runtime/Culling/CullingGroupRegistry.h"
#include "Runtime/Culling/OcclusionBridge.h"
#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace culling_group_tests {
namespace {
constexpr int kTargetCamera = 7;
constexpr int kOtherCamera = 9;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

struct SentPass
{
    CullingGroup* group;
    std::vector<CullingGroupEvent> events;
};

std::vector<SentPass> g_Sent;
// Run by the recorder after recording, as a script's handler would run.
void (*g_OnSend)(CullingGroup& group) = nullptr;

void RecordEvents(CullingGroup& group, const CullingGroupEvent* events, int count)
{
    g_Sent.push_back(SentPass{&group, std::vector<CullingGroupEvent>(events, events + count)});
    if (g_OnSend)
        g_OnSend(group);
}

class CullingGroupTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_Sent.clear();
        g_OnSend = nullptr;
        registry.SetEventSender(&RecordEvents);
    }
    void TearDown() override
    {
        EXPECT_TRUE(registry.Validate());
        g_OnSend = nullptr;
    }

    // A group on its own array of spheres, targeting the camera given.
    CullingGroup& MakeGroup(std::vector<Sphere>& spheres, int targetCamera = kTargetCamera)
    {
        CullingGroup* group = registry.CreateGroup();
        EXPECT_NE(group, nullptr);
        group->SetBoundingSpheres(spheres.data(), static_cast<int>(spheres.size()), nullptr);
        group->SetTargetCamera(targetCamera);
        return *group;
    }

    void Cull(int camera) { registry.CullForCamera(input, camera, output, JobTicket()); }

    static std::vector<uint8_t> States(const CullingGroup& group)
    {
        std::vector<uint8_t> states;
        for (int i = 0; i < group.GetSphereCount(); ++i)
            states.push_back(group.GetCurrentState(i));
        return states;
    }

    static Sphere At(float x, float y, float z, float radius = 0.5f) { return Sphere(Vector3f(x, y, z), radius); }

    CullingGroupRegistry registry;
    // No planes: every sphere is inside.
    CameraCullingInput input;
    CameraCullingOutput output;
};

constexpr uint8_t kVisible = kCullingGroupVisibleBit;
} // namespace

TEST_F(CullingGroupTest, BoundingDistancesAreCheckedAndSquared)
{
    std::vector<Sphere> spheres = {At(0, 0, 0)};
    CullingGroup& group = MakeGroup(spheres);
    const float ten[] = {10.0f};
    group.SetBoundingDistances(ten, 1);
    std::vector<float> many(128);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = static_cast<float>(i);
    struct Case
    {
        std::vector<float> distances;
        int count;
        const char* message;
    };
    const Case cases[] = {
        {std::vector<float>(many.begin(), many.end() - 1), 127, nullptr},
        {many, 127, "CullingGroup only supports a maximum of 127 bounding distances."},
        {{10.0f, 10.0f, 20.0f}, 3, nullptr},
        {{20.0f, 10.0f}, 3, "CullingGroup bounding distances must be sorted in ascending order."},
        {{}, 0, nullptr},
    };
    for (const Case& c : cases) {
        ReportCapture capture;
        group.SetBoundingDistances(c.distances.data(), static_cast<int>(c.distances.size()));
        const std::string log = capture.Finish();
        EXPECT_EQ(group.GetThresholdCount(), c.count) << c.distances.size();
        if (c.message)
            EXPECT_NE(log.find(c.message), std::string::npos) << log;
        else
            EXPECT_EQ(log, "") << c.distances.size();
    }
    // The refused (20, 10) left (10, 10, 20) in place, squared in all four lanes.
    group.SetBoundingDistances(cases[2].distances.data(), 3);
    for (float lane : group.GetThresholds()[2].lanes)
        EXPECT_EQ(lane, 400.0f);
    EXPECT_FALSE(group.IsLastDistanceInfinite());
}

TEST_F(CullingGroupTest, ASphereWhoseSurfaceIsWithinTheDistanceIsInItsBand)
{
    // |c - p|^2 - r^2 against 10^2: 26^2 - 24^2 is exactly 100.
    struct Case
    {
        Sphere sphere;
        uint8_t band;
    };
    const Case cases[] = {
        {At(10, 0, 0, 0.0f), 0},     {At(26, 0, 0, 24.0f), 0}, {At(0, 26, 0, 23.99f), 1},
        {At(0, 0, -19.9f, 0.0f), 1}, {At(15, 0, 15, 0.5f), 2}, {At(0, 0, 0, 100.0f), 0},
    };
    std::vector<Sphere> spheres;
    for (const Case& c : cases)
        spheres.push_back(c.sphere);
    CullingGroup& group = MakeGroup(spheres, 0);
    const float distances[] = {10.0f, 20.0f};
    group.SetBoundingDistances(distances, 2);
    Cull(kTargetCamera);
    for (size_t i = 0; i < spheres.size(); ++i)
        EXPECT_EQ(group.GetCurrentState(static_cast<int>(i)), cases[i].band) << i;
}

TEST_F(CullingGroupTest, SpheresBeyondAFiniteLastDistanceAreInvisible)
{
    std::vector<Sphere> spheres = {At(0, 0, 30), At(0, 0, 5)};
    CullingGroup& group = MakeGroup(spheres);
    group.SetDistanceReferencePoint(Vector3f(0, 0, 0));
    const float finite[] = {10.0f, 20.0f};
    group.SetBoundingDistances(finite, 2);
    Cull(kTargetCamera);
    EXPECT_EQ(States(group), (std::vector<uint8_t>{2, kVisible | 0}));
    const float open[] = {10.0f, kInfinity};
    group.SetBoundingDistances(open, 2);
    EXPECT_TRUE(group.IsLastDistanceInfinite());
    Cull(kTargetCamera);
    EXPECT_EQ(States(group), (std::vector<uint8_t>{kVisible | 1, kVisible | 0}));
    // Without distances there is nothing to cut beyond.
    group.SetBoundingDistances(nullptr, 0);
    Cull(kTargetCamera);
    EXPECT_EQ(States(group), (std::vector<uint8_t>{kVisible | 1, kVisible | 0}));
}

TEST_F(CullingGroupTest, EachCameraWritesBandsAndOnlyTheTargetWritesVisibility)
{
    const Plane positiveZ(Vector3f(0, 0, 1), 0.0f);
    ASSERT_TRUE(SetCullingPlanes(input, &positiveZ, 1));
    // In front, reaching the plane, behind; 15 units from the reference point at the origin.
    std::vector<Sphere> spheres = {At(0, 0, 15), At(0, 0, -0.5f, 0.5f), At(0, 0, -15)};
    CullingGroup& target = MakeGroup(spheres);
    std::vector<Sphere> copy = spheres;
    CullingGroup& untargeted = MakeGroup(copy, 0);
    const float distances[] = {10.0f, kInfinity};
    target.SetBoundingDistances(distances, 2);
    untargeted.SetBoundingDistances(distances, 2);
    untargeted.SetDistanceReferencePoint(Vector3f(0, 0, 15));
    Cull(kTargetCamera);
    EXPECT_EQ(States(target), (std::vector<uint8_t>{kVisible | 1, kVisible | 0, 1}));
    EXPECT_EQ(States(untargeted), (std::vector<uint8_t>{0, 1, 1}));
    // Another camera keeps the bands current and clears visibility.
    target.SetDistanceReferencePoint(Vector3f(0, 0, -15));
    Cull(kOtherCamera);
    EXPECT_EQ(States(target), (std::vector<uint8_t>{1, 1, 0}));
    // Without distances a camera that is not the target only clears the visible bit.
    target.SetBoundingDistances(nullptr, 0);
    Cull(kTargetCamera);
    Cull(kOtherCamera);
    EXPECT_EQ(States(target), (std::vector<uint8_t>{1, 1, 0}));
}

TEST_F(CullingGroupTest, EventsComeInTwoPassesAndOnlyForStatesNotSentYet)
{
    std::vector<Sphere> spheres = {At(0, 0, 30), At(0, 0, 5), At(0, 0, 15), At(0, 0, 8)};
    CullingGroup& group = MakeGroup(spheres);
    const float distances[] = {10.0f, 20.0f};
    group.SetBoundingDistances(distances, 2);
    Cull(kTargetCamera);
    // Visible changes first (spheres 1, 2, 3), then the rest (sphere 0: band 2, cut); one send per pass.
    ASSERT_EQ(g_Sent.size(), 2u);
    std::vector<int> first, second;
    for (const CullingGroupEvent& event : g_Sent[0].events)
        first.push_back(event.index);
    for (const CullingGroupEvent& event : g_Sent[1].events)
        second.push_back(event.index);
    EXPECT_EQ(first, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(second, (std::vector<int>{0}));
    EXPECT_EQ(g_Sent[0].events[1].previousState, 0);
    EXPECT_EQ(g_Sent[0].events[1].currentState, kVisible | 1);
    EXPECT_EQ(g_Sent[1].events[0].currentState, 2);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(group.GetSentState(i), group.GetCurrentState(i)) << i;

    // Nothing changed: both passes still send, empty.
    g_Sent.clear();
    Cull(kTargetCamera);
    ASSERT_EQ(g_Sent.size(), 2u);
    EXPECT_TRUE(g_Sent[0].events.empty() && g_Sent[1].events.empty());

    // Cleared by another camera, visible again at the target's next culling: the script heard nothing meanwhile.
    g_Sent.clear();
    Cull(kOtherCamera);
    EXPECT_TRUE(g_Sent.empty());
    EXPECT_EQ(group.GetCurrentState(2), 1);
    Cull(kTargetCamera);
    ASSERT_EQ(g_Sent.size(), 2u);
    EXPECT_TRUE(g_Sent[0].events.empty() && g_Sent[1].events.empty());

    // A sphere moved out of the last band is heard in the second pass, as having been visible.
    g_Sent.clear();
    spheres[3] = At(0, 0, 25);
    Cull(kTargetCamera);
    ASSERT_EQ(g_Sent.size(), 2u);
    EXPECT_TRUE(g_Sent[0].events.empty());
    ASSERT_EQ(g_Sent[1].events.size(), 1u);
    EXPECT_EQ(g_Sent[1].events[0].index, 3);
    EXPECT_EQ(g_Sent[1].events[0].previousState, kVisible | 0);
    EXPECT_EQ(g_Sent[1].events[0].currentState, 2);

    // A target camera that is never culled stops the events; the bands stay current.
    g_Sent.clear();
    group.SetTargetCamera(kOtherCamera + 1);
    spheres[3] = At(0, 0, 5);
    Cull(kTargetCamera);
    Cull(kOtherCamera);
    EXPECT_TRUE(g_Sent.empty());
    EXPECT_EQ(group.GetCurrentState(3), 0);
}

TEST_F(CullingGroupTest, GroupsWithoutSpheresOrDisabledSendNothing)
{
    std::vector<Sphere> none;
    CullingGroup& empty = MakeGroup(none);
    Cull(kTargetCamera);
    EXPECT_TRUE(g_Sent.empty());
    std::vector<Sphere> spheres = {At(0, 0, 5)};
    CullingGroup& group = MakeGroup(spheres);
    Cull(kTargetCamera);
    // With spheres somewhere, every target group gets its two sends, the empty one too.
    EXPECT_EQ(g_Sent.size(), 4u);
    g_Sent.clear();
    registry.SetEnabled(group, false);
    registry.SetEnabled(empty, false);
    EXPECT_FALSE(registry.IsEnabled(group));
    EXPECT_EQ(registry.GetEnabledCount(), 0);
    Cull(kTargetCamera);
    EXPECT_TRUE(g_Sent.empty());
    registry.SetEnabled(group, true);
    registry.SetEnabled(group, true);
    EXPECT_EQ(registry.GetEnabledCount(), 1);
    EXPECT_EQ(registry.GetLiveCount(), 2);
}

TEST_F(CullingGroupTest, JobsCutTheSpheresOfAllGroupsAlike)
{
    // 100 + 900 spheres: with three workers four jobs of 250, the first covering all of one group and part of the next.
    std::vector<Sphere> small, large;
    for (int i = 0; i < 100; ++i)
        small.push_back(At(static_cast<float>(i % 7) - 3.0f, 0.0f, static_cast<float>(i % 40)));
    for (int i = 0; i < 900; ++i)
        large.push_back(At(static_cast<float>(i % 11) - 5.0f, 1.0f, static_cast<float>(i % 35) - 4.0f, 0.25f));
    const Plane planes[] = {Plane(Vector3f(0, 0, 1), 0.0f), Plane(Vector3f(1, 0, 0), 2.0f),
                            Plane(Vector3f(-1, 0, 0), 2.0f)};
    ASSERT_TRUE(SetCullingPlanes(input, planes, 3));
    CullingGroup& first = MakeGroup(small);
    CullingGroup& second = MakeGroup(large);
    const float distances[] = {5.0f, 12.0f, 20.0f};
    first.SetBoundingDistances(distances, 3);
    second.SetBoundingDistances(distances, 2);
    Cull(kTargetCamera);
    EXPECT_EQ(registry.GetLastJobCount(), 1);
    const std::vector<uint8_t> inlineFirst = States(first), inlineSecond = States(second);

    CreateJobSystem(3);
    first.SetDistanceReferencePoint(Vector3f(100, 0, 0));
    second.SetDistanceReferencePoint(Vector3f(100, 0, 0));
    Cull(kTargetCamera);
    first.SetDistanceReferencePoint(Vector3f(0, 0, 0));
    second.SetDistanceReferencePoint(Vector3f(0, 0, 0));
    Cull(kTargetCamera);
    const int jobs = registry.GetLastJobCount();
    DestroyJobSystem();
    EXPECT_EQ(jobs, 4);
    EXPECT_EQ(States(first), inlineFirst);
    EXPECT_EQ(States(second), inlineSecond);
    // The plain per-sphere rule, for every sphere: the four-at-a-time path agrees with it.
    int visible = 0;
    for (size_t i = 0; i < large.size(); ++i) {
        const Sphere& s = large[i];
        const float d =
            s.center.x * s.center.x + s.center.y * s.center.y + s.center.z * s.center.z - s.radius * s.radius;
        const uint8_t band = static_cast<uint8_t>((d > 25.0f) + (d > 144.0f));
        bool inside = band < 2;
        for (const Plane& plane : planes)
            inside = inside && !(plane.GetDistanceToPoint(s.center) < -s.radius);
        visible += inside;
        EXPECT_EQ(inlineSecond[i], band | (inside ? kVisible : 0)) << i;
    }
    EXPECT_GT(visible, 100);
}

namespace {
// Marks every sphere of its range visible when its centre's x is not negative; records what it was asked.
class TestOcclusion : public OcclusionBridge
{
public:
    const VisibleDepthBuffer* GetVisibleDepthBuffer(const void* result) override
    {
        resultAsked = result;
        return nullptr;
    }
    void CullSpheres(const Sphere* spheres, const VisibleDepthBuffer*, int first, int end, uint8_t* states, uint8_t bit,
                     bool clearOthers) override
    {
        spheresTested += end - first;
        clearsOthers = clearOthers;
        for (int i = first; i < end; ++i) {
            if (spheres[i].center.x >= 0.0f)
                states[i] |= bit;
            else if (clearOthers)
                states[i] &= static_cast<uint8_t>(~bit);
        }
    }

    const void* resultAsked = nullptr;
    int spheresTested = 0;
    bool clearsOthers = false;
};
} // namespace

TEST_F(CullingGroupTest, WithOcclusionOnTheOcclusionBufferDecidesVisibility)
{
    TestOcclusion occlusion;
    SetOcclusionModuleInterface(&occlusion);
    // Outside this plane, but the occlusion buffer is asked instead.
    const Plane negativeZ(Vector3f(0, 0, -1), 0.0f);
    ASSERT_TRUE(SetCullingPlanes(input, &negativeZ, 1));
    std::vector<Sphere> spheres = {At(1, 0, 5), At(-1, 0, 5), At(1, 0, 25)};
    CullingGroup& group = MakeGroup(spheres);
    const float distances[] = {10.0f, 20.0f};
    group.SetBoundingDistances(distances, 2);
    int marker = 0;
    output.occlusionEnabled = 1;
    output.occlusionVisibility = &marker;
    Cull(kTargetCamera);
    const std::vector<uint8_t> withOcclusion = States(group);
    output.occlusionEnabled = 0;
    Cull(kTargetCamera);
    SetOcclusionModuleInterface(nullptr);
    EXPECT_EQ(occlusion.resultAsked, &marker);
    EXPECT_EQ(occlusion.spheresTested, 3);
    EXPECT_TRUE(occlusion.clearsOthers);
    // The third sphere is beyond the last distance: cut after the occlusion test too.
    EXPECT_EQ(withOcclusion, (std::vector<uint8_t>{kVisible | 0, 0, 2}));
    EXPECT_EQ(States(group), (std::vector<uint8_t>{0, 0, 2}));
}

TEST_F(CullingGroupTest, BadIndicesAndCountsChangeNothing)
{
    std::vector<Sphere> spheres(20);
    for (int i = 0; i < 20; ++i)
        spheres[static_cast<size_t>(i)] = At(static_cast<float>(i), 0, 0);
    CullingGroup& group = MakeGroup(spheres);
    group.SetBoundingSphereCount(16);
    struct Case
    {
        const char* what;
        void (*change)(CullingGroup& group);
        const char* message;
    };
    const Case cases[] = {
        {"erase at the count", [](CullingGroup& g) { g.EraseSwapBack(16); }, "CullingGroup index is out of bounds"},
        {"erase below 0", [](CullingGroup& g) { g.EraseSwapBack(-1); }, "CullingGroup index is out of bounds"},
        {"count above the array", [](CullingGroup& g) { g.SetBoundingSphereCount(21); },
         "Bounding sphere count must be less or equal to the bounding sphere array."},
        {"negative count", [](CullingGroup& g) { g.SetBoundingSphereCount(-3); },
         "Bounding sphere count must be less or equal to the bounding sphere array."},
    };
    for (const Case& c : cases) {
        ReportCapture capture;
        c.change(group);
        EXPECT_TRUE(capture.Contains(c.message)) << c.what;
        EXPECT_EQ(group.GetSphereCount(), 16) << c.what;
        EXPECT_EQ(spheres[0].center.x, 0.0f) << c.what;
        EXPECT_TRUE(group.Validate()) << c.what;
    }
    // A real erase moves the last sphere in use, its states with it.
    Cull(kTargetCamera);
    group.EraseSwapBack(2);
    EXPECT_EQ(group.GetSphereCount(), 15);
    EXPECT_EQ(spheres[2].center.x, 15.0f);
    EXPECT_EQ(group.GetSentState(2), group.GetCurrentState(2));
    // The last sphere taken in again starts unseen, though the one moved from its slot was seen.
    ASSERT_EQ(group.GetCurrentState(2), kVisible);
    group.SetBoundingSphereCount(16);
    EXPECT_EQ(group.GetCurrentState(15), 0);
    EXPECT_EQ(group.GetSentState(15), 0);
}

TEST_F(CullingGroupTest, QueryIndicesScansFromTheFirstIndexForTheResultLength)
{
    std::vector<Sphere> spheres(20);
    for (int i = 0; i < 20; ++i)
        spheres[static_cast<size_t>(i)] = At(0, 0, static_cast<float>(i % 2 ? 5 : 15));
    CullingGroup& group = MakeGroup(spheres);
    const float distances[] = {10.0f};
    group.SetBoundingDistances(distances, 1);
    Cull(kTargetCamera);
    int32_t results[4] = {-1, -1, -1, -1};
    // All visible; band 0 on odd indices.
    EXPECT_EQ(group.QueryIndices(true, 0, kCullingQueryNormal, results, 4, 10), 2);
    EXPECT_EQ(results[0], 11);
    EXPECT_EQ(results[1], 13);
    EXPECT_EQ(group.QueryIndices(false, 0, kCullingQueryIgnoreVisibility, results, 4, 10), 2);
    // Band 1 lies beyond the last distance: those spheres are invisible.
    EXPECT_EQ(group.QueryIndices(false, 5, kCullingQueryIgnoreDistance, results, 4, 17), 1);
    EXPECT_EQ(results[0], 18);
    EXPECT_EQ(group.QueryIndices(true, 0, kCullingQueryNormal, nullptr, 0, 10), 5);
    EXPECT_EQ(group.QueryIndices(false, 0, kCullingQueryNormal, nullptr, 0, 0), 0);
    EXPECT_EQ(group.QueryIndices(true, 0, kCullingQueryNormal, results, 4, 30), 0);
    EXPECT_EQ(group.QueryIndices(true, 0, kCullingQueryNormal, results, 4, std::numeric_limits<int>::max()), 0);
}

TEST_F(CullingGroupTest, AGroupDestroyedByItsOwnEventsIsFreedAfterTheSends)
{
    std::vector<Sphere> spheres = {At(0, 0, 5)};
    MakeGroup(spheres);
    std::vector<Sphere> others = {At(0, 0, 6)};
    CullingGroup& survivor = MakeGroup(others);
    static CullingGroupRegistry* s_Registry;
    static CullingGroup* s_Survivor;
    s_Registry = &registry;
    s_Survivor = &survivor;
    g_OnSend = [](CullingGroup& group) {
        if (&group != s_Survivor)
            s_Registry->DestroyGroup(&group);
    };
    Cull(kTargetCamera);
    // The destroyed group's second pass is skipped; the survivor gets both of its own.
    ASSERT_EQ(g_Sent.size(), 3u);
    EXPECT_EQ(g_Sent[1].group, &survivor);
    EXPECT_EQ(g_Sent[2].group, &survivor);
    EXPECT_EQ(registry.GetLiveCount(), 1);
    EXPECT_EQ(registry.GetEnabledCount(), 1);
    EXPECT_FALSE(registry.DestroyGroupIfLive(g_Sent[0].group));
    EXPECT_TRUE(registry.DestroyGroupIfLive(&survivor));
    EXPECT_EQ(registry.GetLiveCount(), 0);
}
} // namespace culling_group_tests
