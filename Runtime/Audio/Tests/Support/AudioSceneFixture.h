#pragma once

#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Tests/Support/AudioManagerFixture.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Tests/Support/PlacedGameObject.h"
#include "Runtime/Player/TimeManager.h"

#include <cstdio>

// The audio manager over a stereo driver, with the message handler so that components reach the manager as
// their game objects activate, and a time manager whose frame delta the test sets with AdvanceFrames.
class AudioSceneTest : public AudioManagerTest
{
protected:
    void SetUp() override
    {
        AudioManagerTest::SetUp();
        CreateMessageHandler();
        AudioListener::InitializeClass();
        AudioSource::InitializeClass();
        FinishMessageRegistration();
        UseStereoDriver();
        LoadManager();
        m_Time = Produce<TimeManager>();
        ManagerContext::Get().SetManager(ManagerContext::kTimeManager, m_Time);
    }

    void TearDown() override
    {
        // The manager goes first: listeners destroyed afterwards find no registry to leave.
        UnloadManager();
        ManagerContext::Get().SetManager(ManagerContext::kTimeManager, nullptr);
        SetTimeManagerView(nullptr);
        DeleteAllObjects();
        m_Time = nullptr;
        DestroyMessageHandler();
        AudioManagerTest::TearDown();
    }

    template <typename T> static T& Find(GameObject& gameObject) { return *FindComponentOf<T>(gameObject); }

    // What the kit's listener 0 was last given: position, velocity, forward, up.
    struct ListenerAttributes
    {
        Vector3f position, velocity, forward, up;
    };
    static bool LastListenerAttributes(ListenerAttributes& out)
    {
        const std::vector<std::string> journal = GetAudioKitJournal();
        for (auto line = journal.rbegin(); line != journal.rend(); ++line) {
            Vector3f* v[] = {&out.position, &out.velocity, &out.forward, &out.up};
            if (std::sscanf(line->c_str(), "System::set3DListenerAttributes 0 %f,%f,%f %f,%f,%f %f,%f,%f %f,%f,%f",
                            &v[0]->x, &v[0]->y, &v[0]->z, &v[1]->x, &v[1]->y, &v[1]->z, &v[2]->x, &v[2]->y,
                            &v[2]->z, &v[3]->x, &v[3]->y, &v[3]->z) == 12)
                return true;
        }
        return false;
    }

    // Two frames after a reset: the frame delta is the reset step (the fixed step, 0.02 s).
    void StartTime()
    {
        m_Time->ResetTime(true);
        m_Time->Update();
        m_Time->Update();
    }

    TimeManager* m_Time = nullptr;
};
