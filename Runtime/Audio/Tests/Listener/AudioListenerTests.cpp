#include "Runtime/Audio/Tests/Support/AudioSceneFixture.h"

#include "Runtime/Foundation/Math/Quaternionf.h"

#include <gtest/gtest.h>

namespace {
void ExpectVector(const Vector3f& actual, const Vector3f& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}
} // namespace

TEST_F(AudioSceneTest, TheLastEnabledListenerIsActiveAndDisablingItActivatesTheOther)
{
    GameObject& first = MakePlacedGameObject("First", Vector3f(1, 0, 0), "AudioListener");
    GameObject& second = MakePlacedGameObject("Second", Vector3f(2, 0, 0), "AudioListener");
    AudioListener& a = Find<AudioListener>(first);
    AudioListener& b = Find<AudioListener>(second);
    EXPECT_EQ(m_Manager->GetAudioListeners(), (std::vector<AudioListener*>{&a, &b}));
    EXPECT_EQ(m_Manager->GetActiveListener(), &b);

    // Every listener writes the kit's listener 0 in registration order: the active one is written last.
    ClearAudioKitJournal();
    m_Manager->Update();
    ListenerAttributes heard;
    ASSERT_TRUE(LastListenerAttributes(heard));
    ExpectVector(heard.position, Vector3f(2, 0, 0));

    b.SetEnabled(false);
    EXPECT_EQ(m_Manager->GetActiveListener(), &a);
    ClearAudioKitJournal();
    m_Manager->Update();
    ASSERT_TRUE(LastListenerAttributes(heard));
    ExpectVector(heard.position, Vector3f(1, 0, 0));

    // Enabled again it is the last enabled, so active again; an inactive game object takes its listener out.
    b.SetEnabled(true);
    EXPECT_EQ(m_Manager->GetActiveListener(), &b);
    second.Deactivate(kDeactivateNormal);
    EXPECT_EQ(m_Manager->GetAudioListeners(), std::vector<AudioListener*>{&a});
    a.SetEnabled(false);
    EXPECT_EQ(m_Manager->GetActiveListener(), nullptr);
}

TEST_F(AudioSceneTest, TheKitHearsPositionVelocityAndUnitDirections)
{
    StartTime();
    ASSERT_FLOAT_EQ(m_Time->GetDeltaTime(), 0.02f);
    GameObject& ear = MakePlacedGameObject("Ear", Vector3f(0, 0, 0), "AudioListener");
    AudioListener& listener = Find<AudioListener>(ear);
    Transform& transform = *ear.QueryTransform();
    // Turned 90 degrees about y: forward is +x, up stays +y; scale does not lengthen directions.
    transform.SetLocalRotation(Quaternionf(0, 0.70710678f, 0, 0.70710678f));
    transform.SetLocalScale(Vector3f(3, 3, 3));
    transform.SetPosition(Vector3f(0.5f, 1, -0.25f));

    ClearAudioKitJournal();
    m_Manager->Update();
    ListenerAttributes heard;
    ASSERT_TRUE(LastListenerAttributes(heard));
    ExpectVector(heard.position, Vector3f(0.5f, 1, -0.25f));
    // The position delta since enabling at the origin times the inverse frame delta.
    ExpectVector(heard.velocity, Vector3f(25, 50, -12.5f));
    ExpectVector(heard.forward, Vector3f(1, 0, 0));
    ExpectVector(heard.up, Vector3f(0, 1, 0));
    ExpectVector(listener.GetLastPosition(), Vector3f(0.5f, 1, -0.25f));
    ExpectVector(listener.GetWorldToLocalMatrix().MultiplyPoint3(Vector3f(0.5f, 1, -0.25f)), Vector3f(0, 0, 0));

    // Not moved since: no velocity.
    ClearAudioKitJournal();
    m_Manager->Update();
    ASSERT_TRUE(LastListenerAttributes(heard));
    ExpectVector(heard.velocity, Vector3f(0, 0, 0));

    // An unnormalised rotation that squashes forward and up to nothing sends zero vectors, never a division by a
    // zero length.
    transform.SetLocalRotationUnnormalized(Quaternionf(0.70710678f, 0, 0, 0));
    ClearAudioKitJournal();
    m_Manager->Update();
    ASSERT_TRUE(LastListenerAttributes(heard));
    ExpectVector(heard.forward, Vector3f(0, 0, 0));
    ExpectVector(heard.up, Vector3f(0, 0, 0));
}

TEST_F(AudioSceneTest, UpdateModesChooseTheFrameOrTheFixedStep)
{
    GameObject& ear = MakePlacedGameObject("Ear", Vector3f(0, 0, 0), "AudioListener");
    AudioListener& listener = Find<AudioListener>(ear);
    EXPECT_EQ(listener.GetVelocityUpdateMode(), kVelocityUpdateModeAuto);
    struct Case
    {
        int mode;
        bool heardInFrame;
        bool heardInFixedStep;
    };
    const Case cases[] = {
        {kVelocityUpdateModeDynamic, true, false},
        {kVelocityUpdateModeFixed, false, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.mode);
        listener.SetVelocityUpdateMode(test.mode);
        ListenerAttributes heard;
        ClearAudioKitJournal();
        m_Manager->Update();
        EXPECT_EQ(LastListenerAttributes(heard), test.heardInFrame);
        ClearAudioKitJournal();
        m_Manager->FixedUpdate();
        EXPECT_EQ(LastListenerAttributes(heard), test.heardInFixedStep);
    }

    // Automatic resolves on the first update: dynamic without a body on the game object or above it.
    listener.SetVelocityUpdateMode(kVelocityUpdateModeAuto);
    m_Manager->Update();
    EXPECT_EQ(listener.GetVelocityUpdateMode(), kVelocityUpdateModeDynamic);
    EXPECT_EQ(AudioManager::GetAutomaticUpdateMode(ear), kVelocityUpdateModeDynamic);
}

TEST_F(AudioSceneTest, WithoutASoundSystemListenersRegisterButNothingReachesTheKit)
{
    UnloadManager();
    m_Manager = Produce<AudioManager>();
    m_Manager->SetDisableAudio(true);
    ManagerContext::Get().SetManager(ManagerContext::kAudioManager, m_Manager);
    m_Manager->AwakeAfterLoad(0);
    ClearAudioKitJournal();
    GameObject& ear = MakePlacedGameObject("Ear", Vector3f(0, 0, 0), "AudioListener");
    EXPECT_EQ(m_Manager->GetActiveListener(), &Find<AudioListener>(ear));
    m_Manager->Update();
    m_Manager->FixedUpdate();
    ListenerAttributes heard;
    EXPECT_FALSE(LastListenerAttributes(heard));
}
