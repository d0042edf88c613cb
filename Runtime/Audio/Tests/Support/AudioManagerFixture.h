#pragma once

#include "Platform/AudioKit/AudioKitStandIn.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/Tests/Support/PlayerObjectFixture.h"

#include <algorithm>
#include <string>
#include <vector>

// The player's object fixture with the audio class, over a fresh kit stand-in that mixes only when the test asks;
// nothing of the kit may be left alive afterwards.
class AudioManagerTest : public PlayerObjectTest
{
protected:
    void RegisterMoreClassCallbacks() override { RegisterAudioClassCallbacks(); }

    void SetUp() override
    {
        PlayerObjectTest::SetUp();
        ResetAudioKitStandIn();
        SetAudioKitManualMixing(true);
    }

    void TearDown() override
    {
        UnloadManager();
        EXPECT_EQ(ReportLiveAudioKitObjects(), std::vector<std::string>());
        ResetAudioKitStandIn();
        PlayerObjectTest::TearDown();
    }

    static void UseStereoDriver(int speakerMode = AudioKit::kSpeakerModeStereo)
    {
        AudioKitDriver driver;
        driver.name = "Speakers";
        driver.guid = AudioKitGuidFromName(driver.name);
        driver.speakerMode = speakerMode;
        SetAudioKitDrivers({driver});
    }

    AudioManager& MakeManager()
    {
        m_Manager = Produce<AudioManager>();
        ManagerContext::Get().SetManager(ManagerContext::kAudioManager, m_Manager);
        return *m_Manager;
    }

    AudioManager& LoadManager()
    {
        MakeManager().AwakeAfterLoad(0);
        return *m_Manager;
    }

    void UnloadManager()
    {
        if (!m_Manager)
            return;
        DeleteObject(m_Manager);
        ManagerContext::Get().SetManager(ManagerContext::kAudioManager, nullptr);
        m_Manager = nullptr;
    }

    static size_t IndexOf(const std::vector<std::string>& journal, const std::string& line)
    {
        return static_cast<size_t>(std::find(journal.begin(), journal.end(), line) - journal.begin());
    }

    AudioManager* m_Manager = nullptr;
};
