// The LOD group registry on its own: records filled from a group's description, the levels and cross-fades it
// selects per camera, the fade each renderer draws with, records that move and camera states that go.
#include "Runtime/Culling/LODGroupRegistry.h"
#include "Runtime/Culling/SceneCulling.h"
#include "Runtime/Culling/Tests/Support/TestRenderNodeSource.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

namespace {
// A group as the registry sees it: its description, and the record index it was last told of.
class TestGroup : public LODGroupOwner
{
public:
    explicit TestGroup(std::vector<float> heights, std::vector<float> widths = {}, int fadeMode = kLODFadeNone)
    {
        description.levelCount = static_cast<int>(heights.size());
        for (size_t level = 0; level < heights.size(); ++level) {
            description.screenRelativeHeights[level] = heights[level];
            description.fadeTransitionWidths[level] = level < widths.size() ? widths[level] : 0.0f;
        }
        description.fadeMode = fadeMode;
    }
    void DescribeLODGroup(LODGroupDescription& out) const override { out = description; }
    void OnLODGroupRecordMoved(int index) override { movedTo = index; }

    LODGroupDescription description;
    int movedTo = -1;
};

// The heights of the selection cases: 0.6, 0.3 and 0.1 at world size 2 switch at relative distances 3.33, 6.67 and 20.
const std::vector<float> kThreeHeights = {0.6f, 0.3f, 0.1f};
constexpr float kWorldSize = 2.0f;

class LODGroupRegistryTest : public testing::Test
{
protected:
    void TearDown() override { EXPECT_TRUE(m_Registry.Validate()); }

    // The perspective camera of the cases: field of view 60, on the z axis at the distance from the origin.
    static LODCameraParameters PerspectiveAt(float distance)
    {
        LODCameraParameters camera;
        camera.position = Vector3f(0.0f, 0.0f, distance);
        camera.fieldOfView = 60.0f;
        return camera;
    }
    // An orthographic camera's relative distance is 2 x its size (bias 1), wherever it stands.
    static LODCameraParameters OrthographicAt(float relativeDistance)
    {
        LODCameraParameters camera;
        camera.orthographic = true;
        camera.orthographicSize = relativeDistance / 2.0f;
        return camera;
    }

    // One selection, a second of real time after the previous one, so that it is always due.
    LODVisibility Evaluate(const LODCameraParameters& camera, float deltaTime = 0.0f, int cameraKey = 1)
    {
        m_Now += 1.0;
        return m_Registry.EvaluateForCamera(camera, cameraKey, deltaTime, m_Now);
    }

    int Add(TestGroup& group, float worldSize = kWorldSize)
    {
        return m_Registry.AddGroup(group, Vector3f(0.0f, 0.0f, 0.0f), worldSize);
    }

    LODGroupRegistry m_Registry;
    double m_Now = 0.0;
};
} // namespace

TEST_F(LODGroupRegistryTest, LevelsSwitchAtTheirScreenHeightsScaledByBiasAndMaximumLevel)
{
    TestGroup group(kThreeHeights);
    const int index = Add(group);
    ASSERT_EQ(index, 1);
    struct Case
    {
        float bias;
        int maximumLevel;
        float distance;
        uint8_t mask;
    };
    // 2 / 0.6 / (2 tan 30) = 2.887, then 5.774 and 17.32; bias 2 doubles each; maximum level 1 skips level 0.
    const Case cases[] = {
        {1, 0, 0.5f, 1},  {1, 0, 2.85f, 1}, {1, 0, 2.92f, 2}, {1, 0, 5.7f, 2},  {1, 0, 5.85f, 4},
        {1, 0, 17.2f, 4}, {1, 0, 17.4f, 0}, {2, 0, 5.7f, 1},  {2, 0, 5.85f, 2}, {2, 0, 11.5f, 2},
        {2, 0, 11.6f, 4}, {2, 0, 34.5f, 4}, {2, 0, 34.7f, 0}, {1, 1, 0.5f, 2},  {1, 1, 5.85f, 4},
        {1, 2, 0.5f, 4},  {1, 3, 0.5f, 0},  {1, 9, 0.5f, 0},  {1, -4, 0.5f, 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << "bias " << test.bias << " maximum " << test.maximumLevel << " at "
                                        << test.distance);
        m_Registry.SetLODBias(test.bias);
        m_Registry.SetMaximumLODLevel(test.maximumLevel);
        const LODVisibility visibility = Evaluate(PerspectiveAt(test.distance));
        ASSERT_EQ(visibility.count, 2);
        EXPECT_EQ(visibility.masks[index], test.mask);
        EXPECT_EQ(visibility.fades[index], 0.0f);
        EXPECT_EQ(visibility.masks[0], 0);
    }
}

TEST_F(LODGroupRegistryTest, ABiasNotAboveZeroAndOddCamerasNeverDivideByZero)
{
    TestGroup group(kThreeHeights, {0.5f, 0.5f, 0.5f}, kLODFadeCrossFade);
    const int index = Add(group);
    // The quality check stores 0 for a bias not above 0: the view factor takes 1e-6, so everything lies past.
    for (float bias : {0.0f, -3.0f}) {
        m_Registry.SetLODBias(bias);
        const LODVisibility visibility = Evaluate(PerspectiveAt(1.0f));
        EXPECT_EQ(visibility.masks[index], 0);
        EXPECT_FALSE(std::isnan(visibility.fades[index]));
    }
    m_Registry.SetLODBias(1.0f);
    LODCameraParameters nan = PerspectiveAt(1.0f);
    nan.fieldOfView = NAN;
    EXPECT_EQ(Evaluate(nan).masks[index], 0);
    EXPECT_EQ(Evaluate(OrthographicAt(0.0f)).masks[index], 1);
}

TEST_F(LODGroupRegistryTest, AStoredHeightOfZeroOrAZeroFadeDivisorGivesNoDistanceNorSpan)
{
    // Level 1's height 0 gives it no switch distance: it is never chosen, and nothing is divided by 0.
    TestGroup zeroHeight({0.5f, 0.0f}, {0.0f, 1.0f}, kLODFadeCrossFade);
    const int first = Add(zeroHeight);
    const LODGroupData& zero = m_Registry.GetRecord(first);
    EXPECT_EQ(zero.switchDistances[1], 0.0f);
    EXPECT_EQ(zero.fadeSettings[1], 0.0f);
    EXPECT_EQ(zero.maximumDistance, 4.0f);
    // Heights of 0 throughout and a world size of 0: no distance, no NaN.
    TestGroup allZero({0.0f, 0.0f}, {1.0f, 1.0f}, kLODFadeCrossFade);
    const int second = Add(allZero, 0.0f);
    for (int level = 0; level < 2; ++level) {
        EXPECT_EQ(m_Registry.GetRecord(second).switchDistances[level], 0.0f);
        EXPECT_EQ(m_Registry.GetRecord(second).fadeSettings[level], 0.0f);
    }
    // Heights 0.25 then 0.75 at width 1.5: the fade divisor (0.25 - 0.75) x 1.5 + 0.75 is 0.
    TestGroup zeroDivisor({0.25f, 0.75f}, {0.0f, 1.5f}, kLODFadeCrossFade);
    const int third = Add(zeroDivisor);
    EXPECT_EQ(m_Registry.GetRecord(third).fadeSettings[1], 0.0f);
    const LODVisibility visibility = Evaluate(OrthographicAt(5.0f));
    EXPECT_EQ(visibility.masks[first], 0);
    EXPECT_EQ(visibility.masks[second], 0);
    EXPECT_EQ(visibility.masks[third], 1);
    for (int index = 0; index < visibility.count; ++index)
        EXPECT_FALSE(std::isnan(visibility.fades[index]));
    EXPECT_EQ(Evaluate(OrthographicAt(3.0f)).masks[first], 1);
}

TEST_F(LODGroupRegistryTest, CrossFadesOverDistanceRunFromTheSwitchDistanceOverTheSpan)
{
    // Level 0's span: 3.333 - 2 / ((1 - 0.6) x 0.5 + 0.6) = 0.8333; level 1's: 6.667 - 2 / (0.3 x 0.25 + 0.3).
    TestGroup group(kThreeHeights, {0.5f, 0.25f, 0.0f}, kLODFadeCrossFade);
    const int index = Add(group);
    const LODGroupData& record = m_Registry.GetRecord(index);
    EXPECT_NEAR(record.fadeSettings[0], 0.8333f, 1e-4f);
    EXPECT_NEAR(record.fadeSettings[1], 6.6667f - 2.0f / 0.375f, 1e-4f);
    EXPECT_EQ(record.fadeSettings[2], 0.0f);
    EXPECT_TRUE(record.distancesOnly);

    struct Case
    {
        float distance;
        uint8_t mask;
        float fade;
    };
    const Case cases[] = {
        {2.0f, 1, 0.0f},  {3.0f, 3, 0.4f}, {3.3f, 3, 0.04f}, {6.0f, 6, (6.6667f - 6.0f) / record.fadeSettings[1]},
        {19.9f, 4, 0.0f},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.distance);
        const LODVisibility visibility = Evaluate(OrthographicAt(test.distance));
        EXPECT_EQ(visibility.masks[index], test.mask);
        EXPECT_NEAR(visibility.fades[index], test.fade, 1e-3f);
        // The plain selection agrees with the registry's own.
        uint8_t mask = 0;
        float fade = 0.0f;
        SelectLOD(record, test.distance, 0, 0.0f, mask, fade);
        EXPECT_EQ(mask, visibility.masks[index]);
        EXPECT_FLOAT_EQ(fade, visibility.fades[index]);
    }
}

TEST_F(LODGroupRegistryTest, RenderersFadeByTheirLevelKeptAwayFromZeroHalfAndOne)
{
    TestGroup group(kThreeHeights, {0.5f}, kLODFadeCrossFade);
    const int index = Add(group);
    const LODVisibility visibility = Evaluate(OrthographicAt(3.0f));
    ASSERT_EQ(visibility.masks[index], 3);
    // The finer level's renderers get the fade, the coarser's the rest; one in both levels draws unfaded.
    EXPECT_NEAR(GetLODFade(index, 1, visibility.masks, visibility.fades), 0.4f, 1e-4f);
    EXPECT_NEAR(GetLODFade(index, 2, visibility.masks, visibility.fades), 0.6f, 1e-4f);
    EXPECT_EQ(GetLODFade(index, 3, visibility.masks, visibility.fades), 0.0f);
    EXPECT_EQ(GetLODFade(index, 0, visibility.masks, visibility.fades), 0.0f);

    struct Case
    {
        uint8_t groupMask;
        float fade;
        uint32_t rendererMask;
        float expected;
    };
    const Case cases[] = {
        {3, 0.0f, 1, 0.0001f}, {3, 0.0f, 2, 0.9999f}, {3, 1.0f, 1, 0.9999f},     {3, 1.0f, 2, 0.0001f},
        {3, 0.5f, 1, 0.4999f}, {3, 0.5f, 2, 0.4999f}, {6, 0.50001f, 2, 0.5001f}, {6, 0.2f, 4, 0.8f},
        {1, 0.25f, 1, -0.25f}, {1, -0.5f, 1, 0.0f},   {7, 0.3f, 1, 0.0f},        {0, 0.3f, 1, 0.0f},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << int(test.groupMask) << " " << test.fade << " " << test.rendererMask);
        const uint8_t masks[] = {0, test.groupMask};
        const float fades[] = {0.0f, test.fade};
        const float value = GetLODFade(1, test.rendererMask, masks, fades);
        EXPECT_NEAR(value, test.expected, 1e-6f);
        if (std::popcount(test.groupMask) == 2 && (test.rendererMask & test.groupMask) != test.groupMask) {
            EXPECT_TRUE((value >= 0.0001f && value <= 0.4999f) || (value >= 0.5001f && value <= 0.9999f)) << value;
        }
    }
}

TEST_F(LODGroupRegistryTest, AnimatedCrossFadesStepByDeltaOverDurationBothWaysAndOutOfTheLastLevel)
{
    TestGroup group(kThreeHeights, {}, kLODFadeCrossFade);
    group.description.animateCrossFading = true;
    const int index = Add(group);
    const LODGroupData& record = m_Registry.GetRecord(index);
    EXPECT_EQ(std::bit_cast<uint32_t>(record.fadeSettings[0]), kAnimatedFirstSentinelBits);
    EXPECT_EQ(std::bit_cast<uint32_t>(record.fadeSettings[1]), kAnimatedLaterSentinelBits);
    EXPECT_EQ(std::bit_cast<uint32_t>(record.fadeSettings[2]), kAnimatedLaterSentinelBits);
    EXPECT_FALSE(record.distancesOnly);
    // Steps of 0.125 / 0.5 = 0.25.
    m_Registry.SetCrossFadeAnimationDuration(0.5f);
    const float delta = 0.125f;
    struct Step
    {
        float distance;
        uint8_t mask;
        float fade;
    };
    const Step steps[] = {
        {2.0f, 1, 0.0f},
        // Into level 1: from all of level 0 down to none of it.
        {4.0f, 3, 1.0f},
        {4.0f, 3, 0.75f},
        {4.0f, 3, 0.5f},
        {4.0f, 3, 0.25f},
        {4.0f, 2, 0.0f},
        {4.0f, 2, 0.0f},
        // On into level 2, then out past its distance into the bit past the levels, and back.
        {10.0f, 6, 1.0f},
        {10.0f, 6, 0.75f},
        {10.0f, 6, 0.5f},
        {10.0f, 6, 0.25f},
        {10.0f, 4, 0.0f},
        {30.0f, 12, 1.0f},
        {30.0f, 12, 0.75f},
        {30.0f, 12, 0.5f},
        {30.0f, 12, 0.25f},
        {30.0f, 8, 0.0f},
        {30.0f, 8, 0.0f},
        {10.0f, 12, 0.0f},
        {10.0f, 12, 0.25f},
        {10.0f, 12, 0.5f},
        {10.0f, 12, 0.75f},
        {10.0f, 4, 0.0f},
        // Back into the finer levels: from none of each up to all of it.
        {4.0f, 6, 0.0f},
        {4.0f, 6, 0.25f},
        {4.0f, 6, 0.5f},
        {4.0f, 6, 0.75f},
        {4.0f, 2, 0.0f},
        {2.0f, 3, 0.0f},
        {2.0f, 3, 0.25f},
        {2.0f, 3, 0.5f},
        {2.0f, 3, 0.75f},
        {2.0f, 1, 0.0f},
        // A level that jumps past the next one does not fade.
        {10.0f, 4, 0.0f},
    };
    for (size_t at = 0; at < std::size(steps); ++at) {
        SCOPED_TRACE(at);
        const LODVisibility visibility = Evaluate(OrthographicAt(steps[at].distance), delta);
        EXPECT_EQ(visibility.masks[index], steps[at].mask);
        EXPECT_FLOAT_EQ(visibility.fades[index], steps[at].fade);
    }
    // No time passing takes no step: the level changes at once.
    EXPECT_EQ(Evaluate(OrthographicAt(4.0f), 0.0f).masks[index], 2);
}

TEST_F(LODGroupRegistryTest, EightAnimatedLevelsWarnAndFadeOverTheirWidthsInstead)
{
    std::vector<float> heights;
    for (int level = 0; level < kMaximumLODLevels; ++level)
        heights.push_back(0.9f - 0.1f * static_cast<float>(level));
    TestGroup group(heights, std::vector<float>(8, 0.5f), kLODFadeCrossFade);
    group.description.animateCrossFading = true;
    ReportCapture capture;
    const int index = Add(group);
    EXPECT_TRUE(capture.Contains("Animated Cross-fading is disabled for LODGroups with 8 LODs.")) << capture.Finish();
    const LODGroupData& record = m_Registry.GetRecord(index);
    for (int level = 0; level < 7; ++level)
        EXPECT_GT(record.fadeSettings[level], 0.0f) << level;
    // The eighth level has no coarser bit to fade into.
    EXPECT_EQ(record.fadeSettings[7], 0.0f);
    EXPECT_TRUE(record.distancesOnly);

    TestGroup seven(std::vector<float>(heights.begin(), heights.end() - 1), {}, kLODFadeCrossFade);
    seven.description.animateCrossFading = true;
    ReportCapture quiet;
    Add(seven);
    EXPECT_FALSE(quiet.Contains("Animated Cross-fading")) << quiet.Finish();
}

TEST_F(LODGroupRegistryTest, FadeModeTwoInterpolatesTheFinerLevelsAndABillboardStartsFadingEarlier)
{
    TestGroup group(kThreeHeights, {0.5f, 0.5f, 0.5f}, kLODFadeInterpolate);
    const int index = Add(group);
    const LODGroupData& record = m_Registry.GetRecord(index);
    EXPECT_EQ(std::bit_cast<uint32_t>(record.fadeSettings[0]), kInterpolateSentinelBits);
    EXPECT_EQ(std::bit_cast<uint32_t>(record.fadeSettings[1]), kInterpolateSentinelBits);
    EXPECT_GT(record.fadeSettings[2], 0.0f);

    // Level 0 interpolates from the world size (2) to its distance (3.33); level 1 from there to 6.67.
    LODVisibility visibility = Evaluate(OrthographicAt(2.5f));
    EXPECT_EQ(visibility.masks[index], 1);
    EXPECT_NEAR(visibility.fades[index], 0.5f / 1.3333f, 1e-4f);
    EXPECT_NEAR(GetLODFade(index, 1, visibility.masks, visibility.fades), -0.5f / 1.3333f, 1e-4f);
    visibility = Evaluate(OrthographicAt(5.0f));
    EXPECT_EQ(visibility.masks[index], 2);
    EXPECT_NEAR(visibility.fades[index], (5.0f - 3.3333f) / 3.3333f, 1e-4f);

    // A last level of one billboard renderer: the cross-fading starts at level 1.
    TestGroup billboard(kThreeHeights, {0.5f, 0.5f, 0.5f}, kLODFadeInterpolate);
    billboard.description.lastLevelIsOneBillboard = true;
    const LODGroupData& early = m_Registry.GetRecord(Add(billboard));
    EXPECT_EQ(std::bit_cast<uint32_t>(early.fadeSettings[0]), kInterpolateSentinelBits);
    EXPECT_GT(early.fadeSettings[1], 0.0f);
    EXPECT_GT(early.fadeSettings[2], 0.0f);
}

TEST_F(LODGroupRegistryTest, AForcedMaskHoldsForEveryCameraUntilCleared)
{
    TestGroup group(kThreeHeights);
    const int index = Add(group);
    m_Registry.SetForcedMask(index, 1u << 2);
    EXPECT_EQ(Evaluate(PerspectiveAt(1.0f), 0.0f, 1).masks[index], 4);
    EXPECT_EQ(Evaluate(PerspectiveAt(100.0f), 0.0f, 2).masks[index], 4);
    m_Registry.SetForcedMask(index, 0);
    EXPECT_EQ(Evaluate(PerspectiveAt(1.0f)).masks[index], 1);
    // Record 0 is never forced.
    m_Registry.SetForcedMask(0, 1);
    EXPECT_EQ(m_Registry.GetRecord(0).forcedMask, 0u);
}

TEST_F(LODGroupRegistryTest, RecordZeroCullsDisabledGroupsRenderersForEveryCamera)
{
    TestGroup group(kThreeHeights);
    Add(group);
    for (float distance : {0.5f, 10.0f}) {
        const LODVisibility visibility = Evaluate(PerspectiveAt(distance));
        CameraCullingInput input;
        input.lodVisibility[kRendererLODArray] = visibility.masks;
        input.lodVisibilityCount[kRendererLODArray] = visibility.count;
        TestRenderNodeSource source;
        CullingNode node;
        node.source = &source;
        node.lodGroup = 0;
        node.lodMask = 1;
        EXPECT_FALSE(NodePassesFilter(input, node));
        node.lodGroup = 1;
        EXPECT_EQ(NodePassesFilter(input, node), distance < 1.0f);
    }
}

TEST_F(LODGroupRegistryTest, RemovingARecordMovesTheLastIntoItsPlaceForEveryCamera)
{
    TestGroup first(kThreeHeights);
    TestGroup second({0.5f});
    TestGroup third(kThreeHeights);
    Add(first);
    const int middle = Add(second);
    const int last = Add(third);
    ASSERT_EQ(last, 3);
    m_Registry.SetForcedMask(last, 4);
    Evaluate(PerspectiveAt(0.5f), 0.0f, 1);
    Evaluate(PerspectiveAt(0.5f), 0.0f, 2);

    m_Registry.RemoveGroup(middle);
    EXPECT_EQ(third.movedTo, middle);
    EXPECT_EQ(first.movedTo, -1);
    ASSERT_EQ(m_Registry.GetRecordCount(), 3);
    EXPECT_EQ(m_Registry.GetRecord(middle).owner, &third);
    EXPECT_EQ(m_Registry.GetRecord(middle).forcedMask, 4u);
    for (int key : {1, 2}) {
        const LODCameraState* state = m_Registry.FindCameraState(key);
        ASSERT_NE(state, nullptr);
        ASSERT_EQ(state->masks.size(), 3u);
        EXPECT_EQ(state->masks[middle], 4);
    }
    // Removing the last record moves nothing; index 0 and indices past the end are not groups.
    third.movedTo = -1;
    m_Registry.RemoveGroup(middle);
    m_Registry.RemoveGroup(0);
    m_Registry.RemoveGroup(7);
    EXPECT_EQ(third.movedTo, -1);
    EXPECT_EQ(m_Registry.GetRecordCount(), 2);
    EXPECT_EQ(m_Registry.FindCameraState(1)->masks.size(), 2u);
}

TEST_F(LODGroupRegistryTest, CameraStatesAreSelectedOncePerMillisecondAndExpireAfterTheDuration)
{
    TestGroup group(kThreeHeights);
    const int index = Add(group);
    m_Registry.SetCrossFadeAnimationDuration(0.5f);
    EXPECT_EQ(m_Registry.EvaluateForCamera(PerspectiveAt(0.5f), 7, 0.0f, 10.0).masks[index], 1);
    // Within a millisecond the camera keeps its masks, wherever it went.
    EXPECT_EQ(m_Registry.EvaluateForCamera(PerspectiveAt(10.0f), 7, 0.0f, 10.0005).masks[index], 1);
    EXPECT_EQ(m_Registry.EvaluateForCamera(PerspectiveAt(10.0f), 7, 0.0f, 10.002).masks[index], 4);
    m_Registry.EvaluateForCamera(PerspectiveAt(10.0f), 8, 0.0f, 10.3);
    EXPECT_EQ(m_Registry.GetCameraStateCount(), 2);
    m_Registry.ExpireCameraStates(10.4);
    EXPECT_EQ(m_Registry.GetCameraStateCount(), 2);
    m_Registry.ExpireCameraStates(10.6);
    EXPECT_EQ(m_Registry.FindCameraState(7), nullptr);
    EXPECT_NE(m_Registry.FindCameraState(8), nullptr);
    m_Registry.RemoveCamera(8);
    m_Registry.RemoveCamera(8);
    EXPECT_EQ(m_Registry.GetCameraStateCount(), 0);
}

TEST_F(LODGroupRegistryTest, UpdatingARecordKeepsItsForcedMaskAndAddingClearsIt)
{
    TestGroup group(kThreeHeights);
    const int index = Add(group);
    m_Registry.SetForcedMask(index, 2);
    group.description.levelCount = 1;
    m_Registry.UpdateGroup(index, group, Vector3f(1.0f, 2.0f, 3.0f), 4.0f);
    const LODGroupData& record = m_Registry.GetRecord(index);
    EXPECT_EQ(record.forcedMask, 2u);
    EXPECT_EQ(record.levelCount, 1);
    EXPECT_EQ(record.worldSize, 4.0f);
    EXPECT_EQ(record.maximumDistance, 4.0f / 0.6f);
    EXPECT_EQ(record.switchDistances[1], 0.0f);
    m_Registry.SetWorldReferencePoint(index, Vector3f(5.0f, 0.0f, 0.0f));
    EXPECT_EQ(m_Registry.GetRecord(index).worldReferencePoint, Vector3f(5.0f, 0.0f, 0.0f));
    // More than eight levels described: eight are kept.
    group.description.levelCount = 40;
    m_Registry.UpdateGroup(index, group, Vector3f(0.0f, 0.0f, 0.0f), 1.0f);
    EXPECT_EQ(m_Registry.GetRecord(index).levelCount, kMaximumLODLevels);
}
