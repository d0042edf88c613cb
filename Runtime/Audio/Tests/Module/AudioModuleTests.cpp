#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioTypes.h"
#include "Runtime/Audio/Tests/Support/AudioManagerFixture.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Utilities/ModuleCallbacks.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Network/WWWMemory.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Textures/BaseVideoTexture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
std::vector<std::string> g_TextureLog;

// A video texture that writes every operation the module calls to the log, under its own name.
class TestVideoTexture : public BaseVideoTexture
{
public:
    explicit TestVideoTexture(const char* name)
        : BaseVideoTexture(kMemTexture, ObjectCreationMode::Default), m_Name(name)
    {
    }
    int GetWidth() const override { return 4; }
    int GetHeight() const override { return 4; }
    void Stop() override
    {
        Log("stop");
        BaseVideoTexture::Stop();
    }
    void Pause() override
    {
        Log("pause");
        BaseVideoTexture::Pause();
    }
    void UnloadFromGfxDevice(bool forced) override { Log(forced ? "unload forced" : "unload"); }
    void UploadToGfxDevice() override { Log("upload"); }
    void UpdateVideoTexture() override
    {
        Log("update");
        SetDidUpdateThisFrame(true);
    }
    void VideoTextureHookA() override { Log("hook A"); }
    void VideoTextureHookB() override { Log("hook B"); }

private:
    void Log(const char* what) { g_TextureLog.push_back(m_Name + " " + what); }
    std::string m_Name;
};

// The module as the engine starts it: created by the module-initialise array, freed by the clean-up array.
class AudioModuleTest : public AudioManagerTest
{
protected:
    void SetUp() override
    {
        AudioManagerTest::SetUp();
        g_TextureLog.clear();
        ModuleCallbacks::RunInitialize();
        ModuleCallbacks::Get().initialize.Invoke();
        m_Module = GetAudioModuleInterface();
        ASSERT_NE(m_Module, nullptr);
    }
    void TearDown() override
    {
        ModuleCallbacks::Get().cleanup.Invoke();
        EXPECT_EQ(GetAudioModuleInterface(), nullptr);
        AudioManagerTest::TearDown();
    }
    AudioModuleInterface* m_Module = nullptr;
};
} // namespace

TEST(AudioTypes, ExtensionsNameTheirTypesAndOnlyLoadableOnesAreKnown)
{
    struct Case
    {
        const char* extension;
        int type;
    };
    const Case cases[] = {{"ogg", 14}, {"mp2", 13}, {"mp3", 13}, {"wav", 20}, {"it", 10},  {"xm", 21},
                          {"s3m", 17}, {"mod", 12}, {"OGG", 0},  {"wa", 0},   {"wavx", 0}, {"", 0}};
    for (const Case& test : cases)
        EXPECT_EQ(GetAudioTypeFromExtension(test.extension), test.type) << test.extension;
    EXPECT_EQ(GetAudioTypeFromExtension(nullptr), 0);
}

TEST_F(AudioModuleTest, KnownFileTypesAreTheLoadableOnes)
{
    for (const char* known : {"ogg", "wav", "it", "xm", "s3m", "mod"})
        EXPECT_TRUE(m_Module->IsKnownAudioFileType(known)) << known;
    for (const char* unknown : {"mp2", "mp3", "aif", "Wav", ""})
        EXPECT_FALSE(m_Module->IsKnownAudioFileType(unknown)) << unknown;
}

TEST_F(AudioModuleTest, ManagerOperationsAnswerNeutrallyWithoutAManager)
{
    EXPECT_EQ(m_Module->GetOutputDriverCount(), 0);
    const AudioKit::Guid guid = AudioKitGuidFromName("Speakers");
    EXPECT_FALSE(m_Module->SelectOutputDriverByGUID(&guid));
    m_Module->SetPreferredRecordDriverGUID(&guid);
    m_Module->SetPaused(true);
    m_Module->SetApplicationPaused(true);
    m_Module->UpdateAudioBehaviours();
    m_Module->Update();
    m_Module->ApplyAudioManagerSettings(0);
}

TEST_F(AudioModuleTest, AStreamedClipOfAnUnknownTypeIsDestroyedAndNoneReturned)
{
    UseStereoDriver();
    LoadManager();
    WWWMemory* download = new WWWMemory("http://example.invalid/sound.xyz");
    {
        ReportCapture capture;
        EXPECT_EQ(m_Module->CreateStreamedAudioClip(download, true, false, 0), nullptr);
        EXPECT_TRUE(capture.Contains(
            "Unable to determine the audio type from the URL (http://example.invalid/sound.xyz) . Please specify "
            "the type."));
    }
    EXPECT_FALSE(HasObjectOfClass(AudioClip::kClassID));
    EXPECT_EQ(download->GetRefCount(), 1);

    // A type the caller names makes a clip that holds the download.
    AudioClip* clip = m_Module->CreateStreamedAudioClip(download, false, false, kAudioTypeOGGVORBIS);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetDownload(), download);
    EXPECT_EQ(clip->GetAudioType(), kAudioTypeOGGVORBIS);
    DeleteObject(clip);
    EXPECT_EQ(download->GetRefCount(), 1);
    download->Release();
}

TEST_F(AudioModuleTest, ManagerOperationsReachTheLoadedManager)
{
    UseStereoDriver();
    AudioManager& manager = LoadManager();
    EXPECT_EQ(m_Module->GetOutputDriverCount(), 1);
    const AudioKit::Guid guid = AudioKitGuidFromName("Speakers");
    EXPECT_TRUE(m_Module->SelectOutputDriverByGUID(&guid));

    m_Module->SetApplicationPaused(true);
    EXPECT_TRUE(manager.IsPaused(true));
    m_Module->SetApplicationPaused(false);
    m_Module->SetPaused(true);
    EXPECT_FALSE(manager.IsPaused(true));
    EXPECT_TRUE(manager.GetListenerPause());
    m_Module->SetPaused(false);

    ClearAudioKitJournal();
    m_Module->Update();
    EXPECT_LT(IndexOf(GetAudioKitJournal(), "System::update"), GetAudioKitJournal().size());
}

TEST_F(AudioModuleTest, VideoTexturesAreWalkedInRegistrationOrder)
{
    auto first = std::make_unique<TestVideoTexture>("first");
    auto second = std::make_unique<TestVideoTexture>("second");
    second->Play();
    second->SetDidUpdateThisFrame(true);
    first->SetDidUpdateThisFrame(true);

    // Each frame: the updated flag goes, and only a playing texture updates.
    m_Module->UpdateVideoTextures();
    EXPECT_EQ(g_TextureLog, std::vector<std::string>{"second update"});
    EXPECT_FALSE(first->GetDidUpdateThisFrame());
    EXPECT_TRUE(second->GetDidUpdateThisFrame());

    g_TextureLog.clear();
    m_Module->VideoTexturesOnUnload();
    m_Module->VideoTexturesHookA();
    m_Module->VideoTexturesHookB();
    EXPECT_EQ(g_TextureLog, (std::vector<std::string>{"first pause", "second pause", "first hook A",
                                                      "second hook A", "first hook B", "second hook B"}));
    EXPECT_FALSE(second->IsPlaying());

    // At shutdown each stops, drops its device texture (not forced) and uploads again, one texture after the other.
    second->Play();
    g_TextureLog.clear();
    m_Module->StopVideoTextures();
    EXPECT_EQ(g_TextureLog, (std::vector<std::string>{"first stop", "first unload", "first upload", "second stop",
                                                      "second unload", "second upload"}));
    EXPECT_FALSE(second->IsPlaying());

    // A destroyed texture leaves the registry; a new one comes after those still alive.
    first.reset();
    auto third = std::make_unique<TestVideoTexture>("third");
    g_TextureLog.clear();
    m_Module->VideoTexturesOnUnload();
    EXPECT_EQ(g_TextureLog, (std::vector<std::string>{"second pause", "third pause"}));
}
