// Reads an audio clip's stored form from arbitrary bytes in both byte orders and wakes it as a loaded clip under a
// running audio manager on the kit stand-in, whose data folder holds one small sample bank. Resource paths that
// climb out of the folder, ranges past the file and nonsense formats must end in a clear error or a sound, never a
// crash; whatever happened, releasing the clip leaves no kit sound and no channel instance behind.
#include "fuzz/FuzzSupport.h"

#include "Platform/AudioKit/AudioKitStandIn.h"
#include "Platform/AudioKit/Writer/AudioKitWriter.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Files/ApplicationFolders.h"
#include "Runtime/Files/Tests/Support/TestFileSystemHandler.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Objects/ManagerContext.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

EngineString DataFolder()
{
    return "/game/Data";
}

AudioManager* g_Manager = nullptr;

void StartAudioOnce()
{
    if (g_Manager)
        return;
    auto* local = NewWithLabel<TestFileSystemHandler>(kMemFile, "Local");
    auto* memory = NewWithLabel<TestFileSystemHandler>(kMemFile, "Memory", "mem:/");
    CreateFileSystem(local, memory);
    SetDataFolderPathQuery(&DataFolder);
    local->AddDirectory("/game/Data");
    AudioKitWriter::BankSubsound subsound;
    subsound.channels = 2;
    subsound.rate = 22050;
    subsound.samples = AudioKitWriter::MakeTone(2205, 2, 22050);
    std::vector<uint8_t> bank;
    AudioKitWriter::WriteSoundBank({subsound, subsound}, bank);
    local->AddFile("/game/Data/clip.resS", std::string(bank.begin(), bank.end()));
    local->AddFile("/game/secret.resS", std::string(bank.begin(), bank.end()));

    SetAudioKitManualMixing(true);
    g_Manager = static_cast<AudioManager*>(
        ProduceObject(AudioManager::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    ManagerContext::Get().SetManager(ManagerContext::kAudioManager, g_Manager);
    g_Manager->AwakeAfterLoad(0);
}

void Exercise(AudioClip& clip)
{
    clip.AwakeAfterLoadInBackground();
    clip.AwakeAfterLoad(3);
    SoundManager* sounds = GetSoundManager();
    Check(sounds != nullptr);
    clip.GetMode();
    clip.GetSampleCount();
    clip.GetLengthSeconds();
    clip.LoadAudioData();
    SoundChannel channel = clip.CreateChannel(false, 1234);
    for (int frame = 0; frame < 4 && sounds->GetLoadingCount() > 0; ++frame) {
        sounds->Update();
        g_Manager->GetFMODSystem()->update();
    }
    float samples[64] = {};
    clip.GetData(samples, 16, 3);
    clip.SetData(samples, 16, 3);
    MixAudioKitBlocks(1);
    if (channel.IsValid())
        channel->Stop();
    clip.UnloadAudioData();
    clip.ReleaseSound();
    // Loads still running end within a bounded time; their sounds are released then, and the kit lets go of
    // ended channels at its update.
    for (int frame = 0; frame == 0 || (frame < 400 && sounds->GetLoadingCount() + sounds->GetDisposedCount() > 0);
         ++frame) {
        sounds->Update();
        g_Manager->GetFMODSystem()->update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Check(sounds->GetLoadedCount() == 0 && sounds->GetDisposedCount() == 0 && sounds->GetChannelCount() == 0);
    // The kit keeps its channels for reuse; no sound may be left.
    for (const std::string& object : ReportLiveAudioKitObjects())
        Check(object.rfind("Sound", 0) != 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterAudioClassCallbacks);
    StartAudioOnce();
    ReadObjectInBothByteOrders<AudioClip>(AudioClip::kClassID, data, size, Exercise);
    ClearAudioKitJournal();
    return 0;
}
