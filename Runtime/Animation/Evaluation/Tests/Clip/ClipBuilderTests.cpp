#include "Runtime/Animation/Evaluation/Clip/ClipBuilder.h"
#include "Runtime/Animation/Evaluation/Clip/ClipSampling.h"
#include "Runtime/Animation/Evaluation/Tests/Support/ClipFixtures.h"
#include "Runtime/Animation/Evaluation/Tests/Support/CountingBlobAllocator.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

using namespace animation;

namespace {
TEST(ChooseClipCurveForm, OnlyUnchangingCurvesAreConstant)
{
    const float step = std::numeric_limits<float>::infinity();
    Keyframe<float> stepped(1.0f, 2.0f);
    stepped.inSlope = step;
    EXPECT_EQ(ChooseClipCurveForm(AnimationCurve<float>()), ClipCurveForm::kConstant);
    EXPECT_EQ(ChooseClipCurveForm(CurveFromKeys({SlopedKey(0.0f, 2.0f, 5.0f, 5.0f)})), ClipCurveForm::kConstant);
    EXPECT_EQ(
        ChooseClipCurveForm(CurveFromKeys({SlopedKey(0.0f, 2.0f, 0.0f, 0.0f), SlopedKey(1.0f, 2.0f, 0.0f, 0.0f)})),
        ClipCurveForm::kConstant);
    EXPECT_EQ(ChooseClipCurveForm(CurveFromKeys({SlopedKey(0.0f, 2.0f, 1.0f, 1.0f), stepped})),
              ClipCurveForm::kConstant);
    EXPECT_EQ(
        ChooseClipCurveForm(CurveFromKeys({SlopedKey(0.0f, 2.0f, 0.0f, 0.0f), SlopedKey(1.0f, 3.0f, 0.0f, 0.0f)})),
        ClipCurveForm::kStreamed);
    EXPECT_EQ(
        ChooseClipCurveForm(CurveFromKeys({SlopedKey(0.0f, 2.0f, 1.0f, 1.0f), SlopedKey(1.0f, 2.0f, 0.0f, 0.0f)})),
        ClipCurveForm::kStreamed);
}

TEST(BuildClip, CurvesAreNumberedByFormAndBakedFromTheCurve)
{
    AnimationCurve<float> wave = CurveFromKeys(
        {SlopedKey(0.0f, 0.0f, 1.0f, 1.0f), SlopedKey(0.5f, 1.0f, 0.0f, 0.0f), SlopedKey(1.0f, -1.0f, 2.0f, 2.0f)});
    AnimationCurve<float> waveCopy = wave;
    AnimationCurve<float> flat = CurveFromKeys({SlopedKey(0.2f, 6.0f, 0.0f, 0.0f)});
    const ClipCurveSource sources[] = {
        {&flat, ClipCurveForm::kConstant}, {&wave, ClipCurveForm::kDense}, {&waveCopy, ClipCurveForm::kStreamed}};
    CountingBlobAllocator allocator;
    int32_t clipIndex[3] = {-5, -5, -5};
    Clip* clip = BuildClip(sources, 3, ClipBuildSettings{0.0f, 1.0f, 30.0f}, allocator, clipIndex);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(allocator.LiveBlocks(), 1u);
    EXPECT_TRUE(ValidateClip(*clip));
    EXPECT_EQ(clipIndex[0], 2);
    EXPECT_EQ(clipIndex[1], 1);
    EXPECT_EQ(clipIndex[2], 0);
    ASSERT_NE(clip->m_Binding.Get(), nullptr);
    EXPECT_EQ(clip->m_Binding->m_Count, 0u);

    const DenseClip& dense = clip->m_DenseClip;
    ASSERT_EQ(dense.m_FrameCount, 31);
    EXPECT_EQ(dense.m_SampleRate, 30.0f);
    for (int row = 0; row < dense.m_FrameCount; ++row)
        EXPECT_EQ(dense.m_SampleArray[size_t(row)], wave.Evaluate(float(row) / 30.0f)) << "row " << row;
    ASSERT_EQ(clip->m_ConstantClip.dataSize, 1u);
    EXPECT_EQ(clip->m_ConstantClip.data[0], 6.0f);

    // The streamed words end with a frame at +infinity carrying no keys.
    const StreamedClip& streamed = clip->m_StreamedClip;
    ASSERT_GE(streamed.dataSize, 2u);
    EXPECT_EQ(std::bit_cast<float>(streamed.data[streamed.dataSize - 2]), std::numeric_limits<float>::infinity());
    EXPECT_EQ(streamed.data[streamed.dataSize - 1], 0u);
    DestroyBuiltClip(clip, allocator);
    EXPECT_EQ(allocator.LiveBlocks(), 0u);
}

// The walk stops at the end of the words as well: without the closing frame the clip samples the same, at every
// time, past the last key too.
TEST(BuildClip, TheClosingFrameAndTheEndOfTheWordsStopAlike)
{
    AnimationCurve<float> curves[3] = {
        CurveFromKeys(
            {SlopedKey(0.0f, 0.0f, 1.0f, 1.0f), SlopedKey(0.5f, 1.0f, 0.0f, 0.0f), SlopedKey(1.0f, -1.0f, 2.0f, 2.0f)}),
        CurveFromKeys({SlopedKey(0.25f, 3.0f, -1.0f, -1.0f), SlopedKey(0.75f, 1.0f, 0.0f, 0.0f)}),
        CurveFromKeys({SlopedKey(0.0f, 1.0f, 0.0f, 0.0f), SlopedKey(1.0f, 2.0f, 0.0f, 0.0f)})};
    const ClipCurveSource sources[] = {{&curves[0]}, {&curves[1]}, {&curves[2]}};
    CountingBlobAllocator allocator;
    Clip* closed = BuildClip(sources, 3, ClipBuildSettings{0.0f, 1.0f, 30.0f}, allocator);
    ASSERT_NE(closed, nullptr);
    RawClip open;
    open.words.assign(closed->m_StreamedClip.data.Get(),
                      closed->m_StreamedClip.data.Get() + closed->m_StreamedClip.dataSize - 2);
    open.streamedCurveCount = 3;
    Clip* unclosed = open.Build(allocator);
    ASSERT_TRUE(ValidateClip(*unclosed));

    ClipMemory* closedMemory = CreateClipMemory(*closed, 3, allocator);
    ClipMemory* openMemory = CreateClipMemory(*unclosed, 3, allocator);
    for (float time : {0.0f, 0.3f, 0.75f, 1.0f, 1.5f, 1e9f, 0.1f}) {
        for (uint32_t c = 0; c < 3; ++c)
            EXPECT_EQ(SampleClipCurve(*closed, time, *closedMemory, c),
                      SampleClipCurve(*unclosed, time, *openMemory, c))
                << "curve " << c << " at " << time;
        EXPECT_EQ(SampleClipCurve(*closed, time, *closedMemory, 2), curves[2].Evaluate(time));
    }
    DestroyClipMemory(closedMemory, allocator);
    DestroyClipMemory(openMemory, allocator);
    DestroyBuiltClip(unclosed, allocator);
    DestroyBuiltClip(closed, allocator);
    EXPECT_EQ(allocator.LiveBlocks(), 0u);
}

TEST(BuildClip, SettingsWithoutFiniteRowsGiveNoClip)
{
    AnimationCurve<float> curve = CurveFromKeys({SlopedKey(0.0f, 1.0f, 1.0f, 1.0f), SlopedKey(1.0f, 0.0f, 0.0f, 0.0f)});
    const ClipCurveSource dense[] = {{&curve, ClipCurveForm::kDense}};
    CountingBlobAllocator allocator;
    for (ClipBuildSettings settings : {ClipBuildSettings{0.0f, 1.0f, 0.0f}, ClipBuildSettings{1.0f, 0.0f, 30.0f},
                                       ClipBuildSettings{0.0f, std::numeric_limits<float>::infinity(), 30.0f},
                                       ClipBuildSettings{0.0f, 1e30f, 30.0f}})
        EXPECT_EQ(BuildClip(dense, 1, settings, allocator), nullptr);
    EXPECT_EQ(allocator.requests, 0u);
    CountingBlobAllocator refusing(0);
    EXPECT_EQ(BuildClip(dense, 1, ClipBuildSettings{}, refusing), nullptr);
}
} // namespace
