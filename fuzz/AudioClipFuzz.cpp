// Reads an audio clip's stored form from arbitrary bytes in both byte orders and wakes it as a loaded clip under a
// running audio manager on the kit stand-in, whose data folder holds one small sample bank. Resource paths that
// climb out of the folder, ranges past the file and nonsense formats must end in a clear error or a sound, never a
// crash; whatever happened, releasing the clip leaves no kit sound and no channel instance behind.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Audio/AudioClip.h"
#include "fuzz/AudioManagerFuzzSupport.h"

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

AudioManager* g_Manager = nullptr;

void StartAudioOnce()
{
    if (g_Manager)
        return;
    TestFileSystemHandler& local = AudioManagerFuzz::StartDataFolder();
    const std::string bank = AudioManagerFuzz::ToneBank(2, 2);
    local.AddFile("/game/Data/clip.resS", bank);
    local.AddFile("/game/secret.resS", bank);
    g_Manager = AudioManagerFuzz::StartManager();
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
