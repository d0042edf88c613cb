#pragma once

#include "Platform/AudioKit/Writer/AudioKitWriter.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/Tests/Support/AudioManagerFixture.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Files/ApplicationFolders.h"
#include "Runtime/Files/Tests/Support/TestFileSystemHandler.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

// A data folder in a test file system, where tests put sample banks for their clips.
class SoundBankFolder
{
public:
    static constexpr const char* kDataFolder = "/game/Data";

    void Mount()
    {
        SetDataFolderPathQuery(&DataFolder);
        m_Files.local->AddDirectory(kDataFolder);
    }
    static void Unmount() { SetDataFolderPathQuery(nullptr); }
    static EngineString DataFolder() { return kDataFolder; }

    // A bank of tones (one subsound per entry: channels, frames) at the path, in 16-bit PCM unless the encoding says
    // otherwise; returns its byte size.
    size_t AddBank(const std::string& path, const std::vector<std::pair<int, size_t>>& subsounds, int rate = 44100,
                   AudioKitWriter::BankEncoding encoding = AudioKitWriter::kBankPCM16)
    {
        std::vector<AudioKitWriter::BankSubsound> entries;
        for (const auto& [channels, frames] : subsounds) {
            AudioKitWriter::BankSubsound entry;
            entry.encoding = encoding;
            entry.channels = channels;
            entry.rate = rate;
            entry.samples = AudioKitWriter::MakeTone(frames, channels, rate);
            entries.push_back(std::move(entry));
        }
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(AudioKitWriter::WriteSoundBank(entries, bytes));
        m_Files.local->AddFile(path, std::string(bytes.begin(), bytes.end()));
        return bytes.size();
    }

    // Makes the clip read the whole file at the path, as stored in a game file.
    AudioClip& PointClipAt(AudioClip& clip, const std::string& path, int loadType, int channels, int frequency,
                           float length, bool preload)
    {
        StreamedResource resource;
        resource.m_Source = path.c_str();
        resource.m_Size = m_Files.local->Content(path).size();
        clip.SetResource(resource);
        clip.SetLoadType(loadType);
        clip.SetFormat(channels, frequency, 16, length);
        clip.SetPreloadAudioData(preload);
        return clip;
    }

private:
    TestFileSystemScope m_Files;
};

// A running audio manager over the kit stand-in with a bank folder for its clips.
class SoundTest : public AudioManagerTest
{
protected:
    void SetUp() override
    {
        AudioManagerTest::SetUp();
        m_Banks.Mount();
        UseStereoDriver();
        LoadManager();
        ASSERT_NE(GetSoundManager(), nullptr);
    }

    void TearDown() override
    {
        AudioManagerTest::TearDown();
        SoundBankFolder::Unmount();
    }

    size_t AddBank(const std::string& path, const std::vector<std::pair<int, size_t>>& subsounds, int rate = 44100)
    {
        return m_Banks.AddBank(path, subsounds, rate);
    }

    AudioClip& MakeClip(const std::string& path, int loadType, int channels, int frequency, float length,
                        bool preload = true)
    {
        return m_Banks.PointClipAt(*Produce<AudioClip>(), path, loadType, channels, frequency, length, preload);
    }

    // One frame of the audio module: the sound manager, then the kit.
    void Frame()
    {
        GetSoundManager()->Update();
        m_Manager->GetFMODSystem()->update();
    }

    // Frames until the predicate holds or about two seconds have passed.
    template <typename Predicate> bool FrameUntil(Predicate done)
    {
        for (int i = 0; i < 400 && !done(); ++i) {
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }

    SoundBankFolder m_Banks;
};
