#pragma once

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Evaluation/Tests/Support/ClipSetFixtures.h"
#include "Runtime/Animation/Evaluation/Tests/Support/CountingBlobAllocator.h"
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Tests/Support/ObjectModelFixture.h"

#include <vector>

// How a fixture clip's muscle clip is timed.
struct PlayableClipTiming
{
    float start = 0.0f;
    float stop = 1.0f;
    bool loop = false;
};

inline animation::ClipMuscleConstant* BuildTimedOneCurveClip(BlobAllocator& allocator, void* context)
{
    const PlayableClipTiming& timing = *static_cast<const PlayableClipTiming*>(context);
    clipsetfixtures::SetClip clip(allocator, 0, 0, {0.5f}, {clipsetfixtures::FloatCurve(7, 9)});
    if (clip.muscle) {
        clip.muscle->m_StartTime = timing.start;
        clip.muscle->m_StopTime = timing.stop;
        clip.muscle->m_LoopTime = timing.loop;
    }
    return clip.muscle;
}

// Clips with muscle clips, a node allocator that counts its blocks, and a context whose clip binding list names
// the clips made so far.
class AnimationPlayableTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        RegisterAnimationClasses();
        ObjectModelTest::SetUp();
        CreateMessageHandler();
        InitializeAllClasses();
        FinishMessageRegistration();
    }

    void TearDown() override
    {
        entries.clear();
        ObjectModelTest::TearDown();
    }

    AnimationClip* NewClip(PlayableClipTiming timing = {}, bool withEvent = true)
    {
        AnimationClip* clip = Produce<AnimationClip>();
        EXPECT_TRUE(clip->BuildMuscleClip(&BuildTimedOneCurveClip, &timing));
        if (withEvent) {
            AnimationEvent event;
            event.time = 0.0f;
            clip->AddEvent(event);
        }
        animation::AnimationClipSetEntry entry;
        entry.m_Clip.clip = clip;
        entry.m_Clip.muscleClip = clip->GetMuscleClip();
        entry.m_CurveCount = 1;
        entries.push_back(entry);
        return clip;
    }

    AnimatorEvaluationContext Context() const
    {
        AnimatorEvaluationContext context;
        context.clipEntries = entries.data();
        context.clipCount = static_cast<int32_t>(entries.size());
        return context;
    }

    AnimationClipPlayable* NewClipNode(AnimationClip* clip)
    {
        return NewAnimationPlayable<AnimationClipPlayable>(nodes, clip);
    }
    AnimationMixerPlayable* NewMixer() { return NewAnimationPlayable<AnimationMixerPlayable>(nodes); }

    // The engine's way to drop a tree it built.
    void DropTree(AnimationPlayable* root)
    {
        ReleaseResourcesOnTree(root);
        root->DestroyWithAllocator(nodes);
    }

    static FrameData Frame(int32_t updateId, double previous, double current)
    {
        FrameData frame;
        frame.updateId = updateId;
        frame.previousTime.time = previous;
        frame.currentTime.time = current;
        return frame;
    }

    CountingBlobAllocator nodes;
    std::vector<animation::AnimationClipSetEntry> entries;
};
