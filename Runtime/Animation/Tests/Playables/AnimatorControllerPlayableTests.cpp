#include "Runtime/Animation/Evaluation/ClipSet/AnimationSetBindings.h"
#include "Runtime/Animation/Evaluation/Controller/StateMachineMemory.h"
#include "Runtime/Animation/Evaluation/Motion/EvaluationOutput.h"
#include "Runtime/Animation/Playables/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/Tests/Playables/ControllerPlayableTestSupport.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace controllerplayabletests;

namespace {
constexpr float kUnset = -std::numeric_limits<float>::infinity();

// Where each line starts in the captured text, -1 when absent.
std::vector<size_t> Positions(ReportCapture& capture, std::initializer_list<const char*> lines)
{
    std::vector<size_t> positions;
    for (const char* line : lines)
        positions.push_back(capture.Finish().find(line));
    return positions;
}

void ExpectInOrder(ReportCapture& capture, std::initializer_list<const char*> lines)
{
    const std::vector<size_t> positions = Positions(capture, lines);
    for (size_t i = 0; i < positions.size(); ++i) {
        EXPECT_NE(std::string::npos, positions[i]) << *(lines.begin() + i) << " in: " << capture.Finish();
        if (i > 0) {
            EXPECT_LT(positions[i - 1], positions[i]) << capture.Finish();
        }
    }
}
} // namespace

// ---- Parameters ----

TEST_F(ControllerPlayableTest, ParameterOperationsAnswerTheirResultBits)
{
    NewPlayable(NewCourtyardController());
    struct Case
    {
        const char* what;
        int32_t result;
        int32_t expected;
    };
    const Case cases[] = {
        {"SetFloat on a float", playable->SetFloat(Hash("Speed"), 2.0f), kParameterDone},
        {"SetFloat on an int", playable->SetFloat(Hash("Count"), 2.0f), kParameterTypeMismatch},
        {"SetInteger on a float", playable->SetInteger(Hash("Speed"), 2), kParameterTypeMismatch},
        {"SetInteger on an int", playable->SetInteger(Hash("Count"), 9), kParameterDone},
        {"SetBool on a trigger", playable->SetBool(Hash("Jump"), true), kParameterDone},
        {"SetTrigger on a bool", playable->SetTrigger(Hash("Open")), kParameterDone},
        {"SetBool on a float", playable->SetBool(Hash("Speed"), true), kParameterTypeMismatch},
        {"SetFloat on a curve-driven float", playable->SetFloat(Hash("Lift"), 7.0f), kParameterControlledByCurve},
        {"SetBool on a curve-driven float", playable->SetBool(Hash("Lift"), true), kParameterControlledByCurve},
        {"SetFloat on no parameter", playable->SetFloat(Hash("Nothing"), 1.0f), kParameterDoesNotExist},
        {"curve query on a driven float", playable->IsParameterControlledByCurve(Hash("Lift")),
         kParameterControlledByCurve},
        {"curve query on a free float", playable->IsParameterControlledByCurve(Hash("Speed")), kParameterDone},
        {"curve query on no parameter", playable->IsParameterControlledByCurve(Hash("Nothing")),
         kParameterDoesNotExist},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.result) << c.what;

    float speed = 0.0f, lift = -1.0f, wrong = -1.0f;
    int32_t count = 0;
    bool jump = false, open = false;
    EXPECT_EQ(kParameterDone, playable->GetFloat(Hash("Speed"), speed));
    EXPECT_EQ(2.0f, speed);
    EXPECT_EQ(kParameterDone, playable->GetInteger(Hash("Count"), count));
    EXPECT_EQ(9, count);
    EXPECT_EQ(kParameterDone, playable->GetBool(Hash("Jump"), jump));
    EXPECT_TRUE(jump);
    EXPECT_EQ(kParameterDone, playable->GetBool(Hash("Open"), open));
    EXPECT_TRUE(open);
    // The driven value was left alone and is read like any other.
    EXPECT_EQ(kParameterDone, playable->GetFloat(Hash("Lift"), lift));
    EXPECT_EQ(0.0f, lift);
    // A getter of the wrong kind gives 0 with its result.
    EXPECT_EQ(kParameterTypeMismatch, playable->GetFloat(Hash("Count"), wrong));
    EXPECT_EQ(0.0f, wrong);
    EXPECT_EQ(kParameterDone, playable->ResetTrigger(Hash("Jump")));
    EXPECT_EQ(kParameterDone, playable->GetBool(Hash("Jump"), jump));
    EXPECT_FALSE(jump);
}

TEST_F(ControllerPlayableTest, UninitialisedPlayableAnswersNotInitialised)
{
    NewPlayable(nullptr);
    float value = 5.0f;
    EXPECT_EQ(kParameterNotInitialized, playable->SetFloat(Hash("Speed"), 1.0f));
    EXPECT_EQ(kParameterNotInitialized, playable->GetFloat(Hash("Speed"), value));
    EXPECT_EQ(0.0f, value);
    EXPECT_EQ(kParameterNotInitialized, playable->SetTrigger(Hash("Jump")));
    EXPECT_EQ(kParameterNotInitialized, playable->IsParameterControlledByCurve(Hash("Lift")));
    AnimatorControllerParameterList parameters;
    playable->GetParameters(parameters);
    EXPECT_TRUE(parameters.empty());

    ReportCapture capture;
    playable->ReportParameterResult(kParameterNotInitialized, "Speed");
    // Layer and state queries answer their neutral values without a message.
    EXPECT_EQ(0, playable->GetLayerCount());
    EXPECT_EQ(1.0f, playable->GetLayerWeight(0));
    EXPECT_EQ(0.0f, playable->GetLayerWeight(1));
    EXPECT_EQ(-1, playable->GetLayerIndex("Base"));
    EXPECT_EQ("", playable->GetLayerName(0));
    AnimatorStateInfo info;
    EXPECT_FALSE(playable->GetAnimatorStateInfo(0, 0, info));
    playable->GotoStateNormalizedTime(-1, Hash("Walk"), kUnset, 0.0f, 0.0f);
    EXPECT_TRUE(capture.Contains("Animator has not been initialized."));
    EXPECT_FALSE(capture.Contains("Invalid Layer Index")) << capture.Finish();
    EXPECT_FALSE(capture.Contains("GotoState")) << capture.Finish();
}

TEST_F(ControllerPlayableTest, ReportsOneWarningPerBitInOrderNamingTheParameterOrItsHash)
{
    NewPlayable(NewCourtyardController());
    {
        ReportCapture capture;
        playable->ReportParameterResult(kParameterTypeMismatch | kParameterDoesNotExist, "Speed");
        ExpectInOrder(capture, {"Parameter type 'Speed' does not match.", "Parameter 'Speed' does not exist."});
    }
    {
        ReportCapture capture;
        playable->ReportParameterResultForHash(kParameterDoesNotExist | kParameterControlledByCurve, 123);
        ExpectInOrder(capture,
                      {"Parameter 'Hash 123' does not exist.", "Parameter 'Hash 123' is controlled by a curve."});
    }
    {
        ReportCapture capture;
        playable->ReportParameterResult(kParameterDone, "Speed");
        EXPECT_EQ("", capture.Finish());
    }
}

TEST_F(ControllerPlayableTest, TriggerStaysSetUntilAnUpdateConsumesIt)
{
    NewPlayable(NewCourtyardController());
    bool jump = false;
    ASSERT_EQ(kParameterDone, playable->SetTrigger(Hash("Jump")));
    // Before the exit time the transition uses nothing.
    Update(0.1f);
    EXPECT_EQ(kParameterDone, playable->GetBool(Hash("Jump"), jump));
    EXPECT_TRUE(jump);
    EXPECT_FALSE(playable->IsInTransition(0));
    // Past it the transition fires and consumes the trigger.
    Update(0.5f);
    EXPECT_TRUE(playable->IsInTransition(0));
    EXPECT_EQ(kParameterDone, playable->GetBool(Hash("Jump"), jump));
    EXPECT_FALSE(jump);
}

TEST_F(ControllerPlayableTest, ParametersListNamesTypesAndDefaultsOfFloatIntAndBoolOnly)
{
    NewPlayable(NewCourtyardController());
    playable->SetTrigger(Hash("Jump"));
    AnimatorControllerParameterList parameters;
    playable->GetParameters(parameters);
    ASSERT_EQ(5u, parameters.size());
    EXPECT_EQ(5, playable->GetParameterCount());
    struct Expected
    {
        const char* name;
        int32_t type;
        float defaultFloat;
        int32_t defaultInt;
        bool defaultBool;
    };
    const Expected expected[] = {{"Speed", 1, 1.5f, 0, false},
                                 {"Count", 3, 0.0f, 4, false},
                                 {"Open", 4, 0.0f, 0, false},
                                 {"Jump", 9, 0.0f, 0, false},
                                 {"Lift", 1, 0.0f, 0, false}};
    for (size_t i = 0; i < parameters.size(); ++i) {
        EXPECT_EQ(expected[i].name, parameters[i].name);
        EXPECT_EQ(expected[i].type, parameters[i].type) << i;
        EXPECT_EQ(expected[i].defaultFloat, parameters[i].defaultFloat) << i;
        EXPECT_EQ(expected[i].defaultInt, parameters[i].defaultInt) << i;
        EXPECT_EQ(expected[i].defaultBool, parameters[i].defaultBool) << i;
    }
}

TEST_F(ControllerPlayableTest, CurveDrivenParametersTakeTheEvaluatedValueOfTheirKindOnly)
{
    AnimatorController* controller = NewCourtyardController();
    NewPlayable(controller);
    const animation::AnimationClipSet& set = *controller->GetAnimationSetBindings()->m_AnimationSet;
    ASSERT_EQ(5, set.m_IntegerMapCount);
    const int32_t slot = set.m_IntegerMap[4]; // "Lift"
    ASSERT_GE(slot, 0);
    animation::EvaluationOutput* output =
        animation::CreateEvaluationOutput(*set.m_ValueConstant, false, false, false, nodes);
    ASSERT_NE(nullptr, output);
    output->m_Values->m_FloatValues[slot] = 0.75f;
    playable->CopyCurveDrivenParameters(*output);
    float lift = 0.0f, speed = 0.0f;
    EXPECT_EQ(kParameterDone, playable->GetFloat(Hash("Lift"), lift));
    EXPECT_EQ(0.75f, lift);
    // Parameters no curve drives keep their values.
    EXPECT_EQ(kParameterDone, playable->GetFloat(Hash("Speed"), speed));
    EXPECT_EQ(1.5f, speed);
    animation::DestroyEvaluationOutput(output, nodes);
}

TEST_F(ControllerPlayableTest, CollectsItselfBeforeItsInputsAndTheControllersClipsWithoutVisitingInputs)
{
    AnimatorController* controller = NewCourtyardController();
    NewPlayable(controller);
    Update(0.1f);
    ControllerPlayableList playables(kMemDynamicArray);
    playable->CollectControllerPlayables(playables);
    ASSERT_EQ(1u, playables.size());
    EXPECT_EQ(playable, playables[0]);

    AnimationClipReferences references(kMemDynamicArray);
    references.push_back(PPtr<AnimationClip>(clips[1]));
    references.push_back(PPtr<AnimationClip>(clips[1]->GetInstanceID() + 5000)); // missing
    controller->SetAnimationClips(references);
    AnimationClipList collected(kMemDynamicArray);
    playable->CollectClipList(collected);
    ASSERT_EQ(2u, collected.size());
    EXPECT_EQ(clips[1], collected[0]);
    EXPECT_EQ(nullptr, collected[1]);
}

// ---- Layers ----

TEST_F(ControllerPlayableTest, LayerQueriesValidateTheIndexAndMatchNamesOnTheirFirst127Bytes)
{
    NewPlayable(NewCourtyardController());
    EXPECT_EQ(3, playable->GetLayerCount());
    EXPECT_EQ("Base", playable->GetLayerName(0));
    EXPECT_EQ(0, playable->GetLayerIndex("Base"));
    EXPECT_EQ(2, playable->GetLayerIndex("Synced"));
    EXPECT_EQ(1, playable->GetLayerIndex(LongLayerName().c_str()));
    EXPECT_EQ(1, playable->GetLayerIndex((LongLayerName().substr(0, 127) + "anything else").c_str()));
    EXPECT_EQ(-1, playable->GetLayerIndex(LongLayerName().substr(0, 126).c_str()));
    EXPECT_EQ(-1, playable->GetLayerIndex("Nothing"));

    // No clamping.
    playable->SetLayerWeight(1, 2.5f);
    EXPECT_EQ(2.5f, playable->GetLayerWeight(1));
    playable->SetLayerWeight(2, -0.5f);
    EXPECT_EQ(-0.5f, playable->GetLayerWeight(2));

    for (int32_t bad : {5, -1, 3}) {
        ReportCapture capture;
        EXPECT_EQ(0.0f, playable->GetLayerWeight(bad));
        playable->SetLayerWeight(bad, 0.75f);
        EXPECT_EQ("", playable->GetLayerName(bad));
        EXPECT_TRUE(capture.Contains("Invalid Layer Index '" + std::to_string(bad) + "'")) << capture.Finish();
    }
    EXPECT_EQ(2.5f, playable->GetLayerWeight(1));
}

TEST_F(ControllerPlayableTest, UpdateWeighsTheLayerMixerInputsAndMarksAdditiveLayers)
{
    NewPlayable(NewCourtyardController());
    playable->SetLayerWeight(1, 0.5f);
    Update(0.1f);
    auto* mixer = dynamic_cast<AnimationLayerMixerPlayable*>(playable->GetLayerMixer());
    ASSERT_NE(nullptr, mixer);
    ASSERT_EQ(3u, mixer->GetInputCount());
    EXPECT_EQ(1.0f, GetInputWeight(mixer, 0));
    EXPECT_EQ(0.5f, GetInputWeight(mixer, 1));
    EXPECT_EQ(0u, mixer->GetLayerRecord(0)->additive);
    EXPECT_EQ(1u, mixer->GetLayerRecord(1)->additive);
    // Each layer's mixer is its machine's entry for its motion set.
    EXPECT_EQ(mixer->GetInput(0), playable->GetStateMachinePlayable(0, 0));
    EXPECT_EQ(mixer->GetInput(1), playable->GetStateMachinePlayable(1, 0));
    EXPECT_EQ(mixer->GetInput(2), playable->GetStateMachinePlayable(0, 1));

    // The prepare pass hands every layer record its layer's body mask.
    playable->PrepareAnimation(Context(), nullptr);
    for (uint32_t layer = 0; layer < 3; ++layer) {
        ASSERT_NE(nullptr, mixer->GetLayerRecord(layer)->humanMask) << layer;
    }
    EXPECT_NE(mixer->GetLayerRecord(0)->humanMask, mixer->GetLayerRecord(1)->humanMask);
}

// A synced layer that affects timing mixes its motion set's length into its machine's states by its weight; one that
// does not leaves the machine's own length. Either way its mixer input follows its weight.
TEST_F(ControllerPlayableTest, SyncedLayerWeighsItsMachinesTimingOnlyWhenItAffectsTiming)
{
    struct Case
    {
        bool affectsTiming;
        float weight;
        float length;
    };
    for (const Case& c :
         {Case{true, 0.5f, 1.5f}, Case{true, 1.0f, 2.0f}, Case{true, 0.0f, 1.0f}, Case{false, 0.5f, 1.0f}}) {
        if (playable)
            DropTree(playable);
        NewPlayable(NewCourtyardController(c.affectsTiming, 2.0f));
        playable->SetLayerWeight(2, c.weight);
        Update(0.1f);
        EXPECT_FLOAT_EQ(c.length, Current().length) << c.affectsTiming << " " << c.weight;
        EXPECT_EQ(c.weight, GetInputWeight(playable->GetLayerMixer(), 2)) << c.affectsTiming << " " << c.weight;
        // The weight is read at every update, not only at the first.
        playable->SetLayerWeight(2, 1.0f);
        Update(0.1f);
        EXPECT_FLOAT_EQ(c.affectsTiming ? 2.0f : 1.0f, Current().length) << c.affectsTiming;
    }
}

// ---- States ----

TEST_F(ControllerPlayableTest, PlayWithoutATimeLeavesTheCurrentStateAndStartsAnotherAtZero)
{
    NewPlayable(NewCourtyardController());
    Update(0.1f);
    const AnimatorStateInfo before = Current();
    ASSERT_EQ(int32_t(Hash("Idle")), before.nameHash);

    for (uint32_t hash : {Hash("Idle"), Hash("Base.Idle"), Hash("Courtyard.Base.Idle")}) {
        playable->GotoStateNormalizedTime(0, hash, kUnset, 0.0f, 0.0f);
        EXPECT_FALSE(playable->LayerStateMachineMemory(0)->m_ActiveGotoState) << hash;
    }
    Update(0.1f);
    EXPECT_EQ(int32_t(Hash("Idle")), Current().nameHash);
    EXPECT_NEAR(before.normalizedTime + 0.1f, Current().normalizedTime, 1e-5f);

    playable->GotoStateNormalizedTime(-1, Hash("Walk"), kUnset, 0.0f, 0.0f);
    EXPECT_TRUE(playable->LayerStateMachineMemory(0)->m_ActiveGotoState);
    EXPECT_EQ(0.0f, playable->GetControllerInput()->m_GotoStateRequests[0].normalizedTime);
    EXPECT_EQ(Hash("Walk"), playable->GetControllerInput()->m_GotoStateRequests[0].stateID);
    Update(0.1f);
    EXPECT_EQ(int32_t(Hash("Walk")), Current().nameHash);
    EXPECT_LT(Current().normalizedTime, 0.2f);
    ASSERT_FALSE(playable->LayerStateMachineMemory(0)->m_ActiveGotoState);

    // Only the normalized form leaves the current state: a fixed-time goto without a time restarts it at 0, and a
    // normalized one after it counts its duration in normalized time again.
    const animation::GotoStateRequest& request = playable->GetControllerInput()->m_GotoStateRequests[0];
    playable->GotoStateFixedTime(0, Hash("Walk"), kUnset, 0.0f, 0.0f);
    EXPECT_TRUE(playable->LayerStateMachineMemory(0)->m_ActiveGotoState);
    EXPECT_EQ(0.0f, request.fixedTimeOffset);
    EXPECT_TRUE(request.fixedDuration);
    playable->GotoStateNormalizedTime(0, Hash("Idle"), 0.5f, 0.0f, 0.0f);
    EXPECT_EQ(Hash("Idle"), request.stateID);
    EXPECT_EQ(0.5f, request.normalizedTime);
    EXPECT_FALSE(request.fixedDuration);
}

TEST_F(ControllerPlayableTest, GotoStateProblemsWarnAndRequestNothing)
{
    NewPlayable(NewCourtyardController());
    {
        ReportCapture capture;
        playable->GotoStateNormalizedTime(-1, Hash("Nowhere"), kUnset, 0.0f, 0.0f);
        ExpectInOrder(capture, {"Animator.GotoState: State could not be found", "Invalid Layer Index '-1'"});
    }
    {
        ReportCapture capture;
        playable->GotoStateNormalizedTime(2, Hash("Walk"), 0.0f, 0.25f, 0.0f);
        EXPECT_TRUE(capture.Contains("Calling Animator.GotoState on Synchronize layer")) << capture.Finish();
    }
    {
        ReportCapture capture;
        playable->GotoStateFixedTime(2, Hash("Walk"), 0.0f, 0.25f, 0.0f);
        EXPECT_TRUE(capture.Contains("Calling Animator.GotoState on Synchronize layer")) << capture.Finish();
    }
    EXPECT_FALSE(playable->LayerStateMachineMemory(0)->m_ActiveGotoState);
    EXPECT_EQ(0u, playable->GetControllerInput()->m_GotoStateRequests[2].stateID);
    EXPECT_EQ(0u, playable->GetControllerInput()->m_GotoStateRequests[0].stateID);

    // The search skips synchronized layers and finds the state on the layer that owns its machine.
    playable->GotoStateFixedTime(-1, Hash("Rest"), kUnset, 0.0f, 0.0f);
    const animation::GotoStateRequest& request = playable->GetControllerInput()->m_GotoStateRequests[1];
    EXPECT_EQ(Hash("Rest"), request.stateID);
    EXPECT_EQ(0.0f, request.fixedTimeOffset);
    EXPECT_TRUE(request.fixedDuration);
    EXPECT_TRUE(playable->LayerStateMachineMemory(1)->m_ActiveGotoState);
}

TEST_F(ControllerPlayableTest, CrossFadeHasATransitionWithoutRecordAndWeighsItsClipsByTheFade)
{
    NewPlayable(NewCourtyardController());
    Update(0.1f);
    AnimatorTransitionInfo none;
    EXPECT_FALSE(playable->GetAnimatorTransitionInfo(0, none));
    playable->GotoStateNormalizedTime(0, Hash("Walk"), 0.0f, 0.5f, 0.0f);
    Update(0.1f);
    Update(0.1f);
    ASSERT_TRUE(playable->IsInTransition(0));

    AnimatorTransitionInfo info;
    info.fullPathHash = info.nameHash = info.userNameHash = 77;
    info.transitionType = 5;
    ASSERT_TRUE(playable->GetAnimatorTransitionInfo(0, info));
    EXPECT_EQ(0, info.fullPathHash);
    EXPECT_EQ(0, info.userNameHash);
    EXPECT_EQ(0, info.nameHash);
    EXPECT_TRUE(info.anyState);
    EXPECT_EQ(0, info.transitionType);
    EXPECT_GT(info.normalizedTime, 0.0f);

    AnimatorStateInfo next;
    ASSERT_TRUE(playable->GetAnimatorStateInfo(0, 1, next));
    EXPECT_EQ(int32_t(Hash("Walk")), next.nameHash);

    const float w = GetInputWeight(playable->GetStateMachinePlayable(0, 0), 0);
    ASSERT_GT(w, 0.0f);
    ASSERT_LT(w, 1.0f);
    AnimatorClipInfoList current(kMemDynamicArray), coming(kMemDynamicArray);
    ASSERT_TRUE(playable->GetAnimatorClipInfo(0, true, current));
    ASSERT_TRUE(playable->GetAnimatorClipInfo(0, false, coming));
    ASSERT_EQ(1u, current.size());
    ASSERT_EQ(1u, coming.size());
    EXPECT_EQ(clips[0]->GetInstanceID(), current[0].clipInstanceID);
    EXPECT_FLOAT_EQ(w, current[0].weight);
    EXPECT_EQ(clips[1]->GetInstanceID(), coming[0].clipInstanceID);
    EXPECT_FLOAT_EQ(1.0f - w, coming[0].weight);
}

TEST_F(ControllerPlayableTest, StateInfoByIndexTellsCurrentNextAndOtherStatesApart)
{
    NewPlayable(NewCourtyardController());
    Update(0.2f);
    AnimatorStateInfo idle, walk, past;
    ASSERT_TRUE(playable->GetStateInfoForIndex(0, 0, idle));
    EXPECT_EQ(int32_t(Hash("Idle")), idle.nameHash);
    EXPECT_EQ(int32_t(Hash("Base.Idle")), idle.pathHash);
    EXPECT_EQ(int32_t(Hash("Courtyard.Base.Idle")), idle.fullPathHash);
    EXPECT_NEAR(0.2f, idle.normalizedTime, 1e-5f);
    EXPECT_EQ(1, idle.loop);
    // Neither current nor next.
    ASSERT_TRUE(playable->GetStateInfoForIndex(0, 1, walk));
    EXPECT_EQ(int32_t(Hash("Walk")), walk.nameHash);
    EXPECT_EQ(1.0f, walk.normalizedTime);
    past.nameHash = 99;
    EXPECT_FALSE(playable->GetStateInfoForIndex(0, 2, past));
    EXPECT_FALSE(playable->GetStateInfoForIndex(0, -1, past));
    EXPECT_EQ(99, past.nameHash);
    EXPECT_TRUE(playable->HasState(0, Hash("Walk")));
    EXPECT_TRUE(playable->HasState(1, Hash("Upper.Rest")));
    EXPECT_FALSE(playable->HasState(1, Hash("Walk")));
    // Outside a transition there is no next state: the record stays as given.
    AnimatorStateInfo next;
    EXPECT_TRUE(playable->GetAnimatorStateInfo(0, 1, next));
    EXPECT_EQ(0, next.nameHash);
}

// ---- Lifecycle ----

TEST_F(ControllerPlayableTest, ClearingOrReplacingTheControllerRebuildsFromTheNewDefaults)
{
    AnimatorController* controller = NewCourtyardController();
    NewPlayable(controller);
    playable->SetFloat(Hash("Speed"), 9.0f);
    Update(0.1f);
    playable->SetController(controller); // the same: nothing changes
    float speed = 0.0f;
    EXPECT_EQ(kParameterDone, playable->GetFloat(Hash("Speed"), speed));
    EXPECT_EQ(9.0f, speed);

    playable->SetController(nullptr);
    EXPECT_FALSE(playable->IsInitialized());
    EXPECT_EQ(0u, playable->GetInputCount() > 0 && playable->GetInput(0) ? 1u : 0u);

    AnimatorController* replacement = NewCourtyardController();
    playable->SetController(replacement);
    ASSERT_TRUE(playable->IsInitialized());
    EXPECT_EQ(kParameterDone, playable->GetFloat(Hash("Speed"), speed));
    EXPECT_EQ(1.5f, speed);
    EXPECT_EQ(1u, playable->GetInputCount());
    playable->SetFloat(Hash("Speed"), 9.0f);
    Update(0.3f);
    EXPECT_EQ(int32_t(Hash("Idle")), Current().nameHash);

    // The controller builds a new constant: a direct update leaves the old blocks alone, the next prepare pass
    // starts again from the new constant's defaults.
    ASSERT_TRUE(replacement->BuildController(&BuildCourtyardController, nullptr));
    replacement->AwakeAfterLoad(0);
    playable->UpdateController(0.1f);
    Update(0.1f);
    EXPECT_EQ(kParameterDone, playable->GetFloat(Hash("Speed"), speed));
    EXPECT_EQ(1.5f, speed);
    EXPECT_NEAR(0.1f, Current().normalizedTime, 1e-5f);
}

TEST_F(ControllerPlayableTest, DroppingThePlayableGivesBackEveryBlock)
{
    NewPlayable(NewCourtyardController());
    playable->GotoStateNormalizedTime(0, Hash("Walk"), 0.0f, 0.5f, 0.0f);
    Update(0.1f);
    Update(0.1f);
    EXPECT_GT(nodes.LiveBlocks(), 0u);
    DropTree(playable);
    playable = nullptr;
    EXPECT_EQ(0u, nodes.LiveBlocks());
}

TEST_F(ControllerPlayableTest, PackedMemoryKeepsItsValuesAndARecordedBlockRestoresThem)
{
    NewPlayable(NewCourtyardController());
    playable->SetFloat(Hash("Speed"), 3.0f);
    playable->SetLayerWeight(1, 0.25f);
    Update(0.3f);
    const AnimatorStateInfo before = Current();

    CountingBlobAllocator recorder;
    playable->PackControllerMemory(recorder);
    ASSERT_GT(playable->GetMemoryBlockSize(), 0u);
    EXPECT_EQ(1u, recorder.LiveBlocks());
    float speed = 0.0f;
    EXPECT_EQ(kParameterDone, playable->GetFloat(Hash("Speed"), speed));
    EXPECT_EQ(3.0f, speed);
    EXPECT_EQ(0.25f, playable->GetLayerWeight(1));
    EXPECT_EQ(before.normalizedTime, Current().normalizedTime);
    // Packing twice keeps the one block.
    playable->PackControllerMemory(recorder);
    EXPECT_EQ(1u, recorder.LiveBlocks());

    std::vector<uint8_t> recorded(playable->GetMemoryBlockSize());
    std::memcpy(recorded.data(), playable->GetControllerMemory(), recorded.size());
    playable->SetFloat(Hash("Speed"), 7.0f);
    Update(0.2f);
    EXPECT_NE(before.normalizedTime, Current().normalizedTime);

    playable->RestoreControllerMemory(recorded.data(), uint32_t(recorded.size()), recorder);
    EXPECT_TRUE(playable->GetControllerMemory()->m_InPlayback);
    EXPECT_EQ(kParameterDone, playable->GetFloat(Hash("Speed"), speed));
    EXPECT_EQ(3.0f, speed);
    EXPECT_EQ(before.normalizedTime, Current().normalizedTime);
    // The state playables are gone and playback leaves the machines alone.
    AnimationPlayable* machine = playable->GetStateMachinePlayable(0, 0);
    for (uint32_t port = 0; port < machine->GetInputCount(); ++port)
        EXPECT_EQ(nullptr, machine->GetInput(port));
    Update(0.2f);
    EXPECT_EQ(before.normalizedTime, Current().normalizedTime);
    // The Animator drives the restored memory itself during playback.
    playable->UpdateController(0.2f);
    EXPECT_NE(before.normalizedTime, Current().normalizedTime);

    // A block of another shape is refused.
    std::vector<uint8_t> damaged = recorded;
    reinterpret_cast<animation::ControllerMemory*>(damaged.data())->m_LayerCount = 40;
    playable->SetFloat(Hash("Speed"), 5.0f);
    playable->RestoreControllerMemory(damaged.data(), uint32_t(damaged.size()), recorder);
    playable->RestoreControllerMemory(recorded.data(), 8, recorder);
    EXPECT_EQ(kParameterDone, playable->GetFloat(Hash("Speed"), speed));
    EXPECT_EQ(5.0f, speed);

    DropTree(playable);
    playable = nullptr;
    EXPECT_EQ(0u, recorder.LiveBlocks());
    EXPECT_EQ(0u, nodes.LiveBlocks());
}

// A recorded block is restored only when every part it names lies inside it with the elements its count says: a
// damaged one is reported with the first field that does not fit, changes nothing, and nothing is read through it.
TEST_F(ControllerPlayableTest, DamagedRecordedBlocksAreRefusedAndChangeNothing)
{
    NewPlayable(NewCourtyardController());
    Update(0.3f);
    CountingBlobAllocator recorder;
    playable->PackControllerMemory(recorder);
    const uint32_t size = playable->GetMemoryBlockSize();
    ASSERT_GT(size, sizeof(animation::ControllerMemory));
    // Room past the block's end for parts that point out of it.
    std::vector<uint8_t> intact(size + 64, 0);
    std::memcpy(intact.data(), playable->GetControllerMemory(), size);
    const auto* memory = reinterpret_cast<const animation::ControllerMemory*>(intact.data());
    ASSERT_GT(memory->m_StateMachineCount, 0u);
    ASSERT_GT(memory->m_StateMachineMemory[0]->m_MotionSetCount, 0u);
    ASSERT_FALSE(memory->m_Values.IsNull());
    ASSERT_GT(memory->m_Values->m_FloatCount, 0u);
    ASSERT_GT(memory->m_Values->m_BoolCount, 0u);

    using animation::ControllerMemory;
    struct Case
    {
        const char* what;
        const char* field;
        uint32_t size;
        void (*damage)(ControllerMemory& recorded, uint8_t* end);
    };
    const Case cases[] = {
        {"an empty block", "m_StateMachineCount", size,
         [](ControllerMemory& m, uint8_t* end) {
             std::memset(static_cast<void*>(&m), 0, size_t(end - reinterpret_cast<uint8_t*>(&m)));
         }},
        {"a block shorter than its record", "size", 8, [](ControllerMemory&, uint8_t*) {}},
        {"a block cut before its parts", "m_StateMachineMemory", uint32_t(sizeof(ControllerMemory)),
         [](ControllerMemory&, uint8_t*) {}},
        {"another layer count", "m_LayerCount", size, [](ControllerMemory& m, uint8_t*) { m.m_LayerCount = 40; }},
        {"float values without elements", "m_Values.m_FloatValues", size,
         [](ControllerMemory& m, uint8_t*) { m.m_Values->m_FloatValues.Reset(); }},
        {"bool values without elements", "m_Values.m_BoolValues", size,
         [](ControllerMemory& m, uint8_t*) { m.m_Values->m_BoolValues.Reset(); }},
        {"a state machine without its memory", "m_StateMachineMemory", size,
         [](ControllerMemory& m, uint8_t*) { m.m_StateMachineMemory[0].Reset(); }},
        {"motion set weights without elements", "m_StateMachineMemory.m_MotionSetAutoWeightArray", size,
         [](ControllerMemory& m, uint8_t*) { m.m_StateMachineMemory[0]->m_MotionSetAutoWeightArray.Reset(); }},
        {"layer weights past the block's end", "m_LayerWeights", size,
         [](ControllerMemory& m, uint8_t* end) { m.m_LayerWeights.Set(reinterpret_cast<float*>(end)); }},
        {"values past the block's end", "m_Values", size,
         [](ControllerMemory& m, uint8_t* end) { m.m_Values.Set(reinterpret_cast<animation::ValueArray*>(end + 16)); }},
        {"values running past the block's end", "m_Values", size,
         [](ControllerMemory& m, uint8_t* end) { m.m_Values.Set(reinterpret_cast<animation::ValueArray*>(end - 8)); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        std::vector<uint8_t> damaged = intact;
        test.damage(*reinterpret_cast<ControllerMemory*>(damaged.data()), damaged.data() + size);
        playable->SetFloat(Hash("Speed"), 5.0f);
        const ControllerMemory* before = playable->GetControllerMemory();
        ReportCapture capture;
        playable->RestoreControllerMemory(damaged.data(), test.size, recorder);
        EXPECT_TRUE(capture.Contains(std::string("A recorded controller memory block is refused (") + test.field +
                                     "); the Animator keeps its own."))
            << capture.Finish();
        EXPECT_EQ(before, playable->GetControllerMemory());
        EXPECT_FALSE(playable->GetControllerMemory()->m_InPlayback);
        float speed = 0.0f;
        EXPECT_EQ(kParameterDone, playable->GetFloat(Hash("Speed"), speed));
        EXPECT_EQ(5.0f, speed);
    }
    // The intact copy is taken.
    playable->RestoreControllerMemory(intact.data(), size, recorder);
    EXPECT_TRUE(playable->GetControllerMemory()->m_InPlayback);

    DropTree(playable);
    playable = nullptr;
    EXPECT_EQ(0u, recorder.LiveBlocks());
}
