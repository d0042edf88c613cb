#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Tests/Playables/ControllerPlayableTestSupport.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// What an Animator answers about parameters, layers, states, behaviours and its avatar, with and without a
// controller to ask.
namespace {
using controllerplayabletests::Hash;

// CRC-32 bit by bit, independent of the table-driven one the engine uses.
uint32_t BitwiseCRC32(const char* bytes, size_t length)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) {
        crc ^= static_cast<uint8_t>(bytes[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

class AnimatorQueryTest : public controllerplayabletests::ControllerPlayableTest
{
protected:
    Animator* NewAnimatorOnGameObject()
    {
        GameObject* gameObject = CreateGameObjectWithComponents("Gate", "Transform", "Animator", nullptr);
        return static_cast<Animator*>(gameObject->FindComponentExactClass(Animator::kClassID));
    }
};

TEST_F(AnimatorQueryTest, WithoutControllerEveryQueryAnswersNeutrallyAndChangesNothing)
{
    Animator* animator = Produce<Animator>();
    const uint32_t speed = Hash("Speed");
    float floatValue = 5.0f;
    bool boolValue = true;
    int32_t intValue = 7;
    EXPECT_EQ(animator->SetFloat(speed, 2.0f), kParameterNothingToActOn);
    EXPECT_EQ(animator->GetFloat(speed, floatValue), kParameterNothingToActOn);
    EXPECT_EQ(floatValue, 0.0f);
    EXPECT_EQ(animator->GetBool(speed, boolValue), kParameterNothingToActOn);
    EXPECT_FALSE(boolValue);
    EXPECT_EQ(animator->GetInteger(speed, intValue), kParameterNothingToActOn);
    EXPECT_EQ(intValue, 0);
    for (int32_t result : {animator->SetBool(speed, true), animator->SetInteger(speed, 3),
                           animator->SetFloatDamp(speed, 1.0f, 0.5f, 0.1f), animator->SetTrigger(speed),
                           animator->ResetTrigger(speed), animator->IsParameterControlledByCurve(speed)})
        EXPECT_EQ(result, kParameterNothingToActOn);

    EXPECT_EQ(animator->GetLayerCount(), 0);
    EXPECT_EQ(animator->GetLayerName(0), "");
    EXPECT_EQ(animator->GetLayerIndex("Base"), -1);
    EXPECT_EQ(animator->GetLayerWeight(0), -1.0f);
    animator->SetLayerWeight(0, 0.5f);
    EXPECT_EQ(animator->GetLayerWeight(0), -1.0f);
    AnimatorStateInfo state;
    state.nameHash = 9;
    EXPECT_FALSE(animator->GetAnimatorStateInfo(0, 0, state));
    AnimatorTransitionInfo transition;
    EXPECT_FALSE(animator->GetAnimatorTransitionInfo(0, transition));
    AnimatorClipInfoList clips(kMemTempAlloc);
    EXPECT_FALSE(animator->GetAnimatorClipInfo(0, true, clips));
    EXPECT_TRUE(clips.empty());
    EXPECT_FALSE(animator->IsInTransition(0));
    EXPECT_FALSE(animator->HasState(0, Hash("Idle")));
    animator->GotoStateNormalizedTime(0, Hash("Idle"), 0.0f, 0.0f, 0.0f);
    AnimatorControllerParameterList parameters(1);
    animator->GetParameters(parameters);
    EXPECT_TRUE(parameters.empty());
    EXPECT_EQ(animator->ResolveHash(speed), "");
    EXPECT_EQ(animator->GetBehaviour(nullptr), nullptr);
    EXPECT_TRUE(animator->GetBehaviours(nullptr).empty());

    // No avatar either.
    EXPECT_FALSE(animator->IsOptimizable());
    EXPECT_FALSE(animator->IsHuman());
    EXPECT_FALSE(animator->HasRootMotion());
    EXPECT_EQ(animator->GetHumanScale(), 1.0f);
    EXPECT_EQ(animator->GetLeftFeetBottomHeight(), 0.0f);
    EXPECT_EQ(animator->GetRightFeetBottomHeight(), 0.0f);
    EXPECT_EQ(animator->GetBoneTransform(0), nullptr);
    EXPECT_FALSE(animator->IsBoneTransform(nullptr));
    EXPECT_EQ(animator->GetStats(), "Not initialized");
}

TEST_F(AnimatorQueryTest, StringToHashIsTheCrcOfTheUtf8Bytes)
{
    EXPECT_EQ(Animator::StringToHash(nullptr), 0);
    EXPECT_EQ(Animator::StringToHash(""), 0);
    EXPECT_EQ(static_cast<uint32_t>(Animator::StringToHash("abc")), 0x352441C2u);
    for (const char* text : {"Raise", "Base Layer.Up", "Gr\xC3\xB6\xC3\x9F" "e", "\xE9\x96\x80 gate"})
        EXPECT_EQ(static_cast<uint32_t>(Animator::StringToHash(text)), BitwiseCRC32(text, std::strlen(text))) << text;
}

TEST_F(AnimatorQueryTest, ParameterFailuresHaveTheirTextsAndWarnOnlyWhileLogWarningsIsOn)
{
    struct Case
    {
        int32_t result;
        const char* text;
    };
    const Case cases[] = {
        {kParameterTypeMismatch, "Parameter type 'Open' does not match."},
        {kParameterDoesNotExist, "Parameter 'Open' does not exist."},
        {kParameterControlledByCurve, "Parameter 'Open' is controlled by a curve."},
        {kParameterDone, ""},
        {kParameterNotInitialized, ""},
        {kParameterNothingToActOn, ""},
        {kParameterTypeMismatch | kParameterDoesNotExist, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Animator::DescribeParameterResult(c.result, "Open"), c.text) << c.result;

    Animator* animator = Produce<Animator>();
    {
        ReportCapture capture;
        animator->ReportParameterResult(kParameterDoesNotExist, "Nope");
        animator->ReportParameterResult(kParameterNothingToActOn, "Nope");
        const std::string& text = capture.Finish();
        EXPECT_NE(text.find("Parameter 'Nope' does not exist."), std::string::npos) << text;
        // The code without a text says nothing.
        EXPECT_EQ(text.find("Parameter 'Nope'"), text.rfind("Parameter 'Nope'")) << text;
    }
    animator->SetLogWarnings(false);
    ReportCapture capture;
    animator->ReportParameterResult(kParameterDoesNotExist, "Nope");
    EXPECT_EQ(capture.Finish(), "");
}

TEST_F(AnimatorQueryTest, NegativeSpeedIsStoredAsZeroWithTheRecorderOff)
{
    Animator* animator = Produce<Animator>();
    EXPECT_EQ(animator->GetRecorderMode(), kRecorderOff);
    for (float speed : {2.5f, -1.0f, 0.0f}) {
        animator->SetSpeed(speed);
        EXPECT_EQ(animator->GetSpeed(), speed < 0.0f ? 0.0f : speed) << speed;
    }
}

TEST_F(AnimatorQueryTest, BoundControllerAnswersThroughItsPlayable)
{
    Animator* animator = NewAnimatorOnGameObject();
    ASSERT_NE(animator, nullptr);
    animator->SetRuntimeAnimatorController(NewCourtyardController());
    animator->Rebind();
    ASSERT_TRUE(animator->IsInitialized());

    EXPECT_EQ(animator->GetStats().rfind("Clip Count: 2\n", 0), 0u) << animator->GetStats();
    float value = 0.0f;
    EXPECT_EQ(animator->SetFloat(Hash("Speed"), 2.0f), kParameterDone);
    EXPECT_EQ(animator->GetFloat(Hash("Speed"), value), kParameterDone);
    EXPECT_EQ(value, 2.0f);
    // Damping moves a quarter of the way: |dt| / (|dt| + damp) = 0.1 / 0.4.
    EXPECT_EQ(animator->SetFloatDamp(Hash("Speed"), 6.0f, 0.3f, -0.1f), kParameterDone);
    EXPECT_EQ(animator->GetFloat(Hash("Speed"), value), kParameterDone);
    EXPECT_FLOAT_EQ(value, 3.0f);
    EXPECT_EQ(animator->SetInteger(Hash("Speed"), 1), kParameterTypeMismatch);
    EXPECT_EQ(animator->SetBool(Hash("Nope"), true), kParameterDoesNotExist);
    EXPECT_EQ(animator->IsParameterControlledByCurve(Hash("Lift")), kParameterControlledByCurve);
    EXPECT_EQ(animator->GetLayerCount(), 3);
    EXPECT_EQ(animator->GetLayerIndex("Synced"), 2);
    AnimatorControllerParameterList parameters;
    animator->GetParameters(parameters);
    EXPECT_EQ(parameters.size(), 5u);

    animator->SetSpeed(-1.0f);
    ASSERT_NE(animator->GetControllerPlayable(), nullptr);
    ASSERT_NE(animator->GetControllerPlayable()->GetControllerInput(), nullptr);
    EXPECT_EQ(animator->GetControllerPlayable()->GetControllerInput()->m_Speed, 0.0f);
    EXPECT_FALSE(animator->GetControllerPlayable()->GetControllerMemory()->m_InPlayback);
}
} // namespace
