// Reads the audio settings from arbitrary bytes in both byte orders, then keeps them within their ranges and
// applies them on the kit stand-in (mixing only on request, so nothing runs behind the reader). Whatever was read,
// every setting ends within its range, the sound system starts or audio is off, and unloading leaves no kit object.
#include "fuzz/FuzzSupport.h"

#include "Platform/AudioKit/AudioKitStandIn.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Objects/ManagerContext.h"

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void Exercise(AudioManager& manager)
{
    manager.CheckConsistency();
    Check(manager.GetStoredVolume() >= 0.0f && manager.GetStoredVolume() <= 1.0f);
    Check(manager.GetSpeakerMode() >= 1 && manager.GetSpeakerMode() <= AudioManager::kMaxSpeakerMode);
    Check(manager.GetSampleRate() >= 0 && manager.GetSampleRate() <= AudioManager::kMaxSampleRate);
    Check(manager.GetDSPBufferSizeSetting() >= 0 && manager.GetDSPBufferSizeSetting() <= AudioManager::kMaxDSPBufferSize);
    Check(manager.GetVirtualVoiceCount() >= 1 && manager.GetVirtualVoiceCount() <= AudioManager::kMaxVirtualVoices);
    Check(manager.GetRealVoiceCount() >= 1 && manager.GetRealVoiceCount() <= AudioManager::kMaxRealVoices);
    ManagerContext::Get().SetManager(ManagerContext::kAudioManager, &manager);
    manager.AwakeAfterLoad(0);
    Check(manager.IsAudioDisabled() || manager.GetFMODSystem() != nullptr);
    if (manager.GetFMODSystem()) {
        MixAudioKitBlocks(1);
        manager.Update();
        manager.GetDSPTime();
    }
    manager.GetSpatializerDefinition();
    ManagerContext::Get().SetManager(ManagerContext::kAudioManager, nullptr);
    dynamic_array<uint8_t> written(kMemTempAlloc);
    WriteObjectToBuffer(manager, written);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterAudioClassCallbacks);
    SetAudioKitManualMixing(true);
    ReadObjectInBothByteOrders<AudioManager>(AudioManager::kClassID, data, size, Exercise);
    Check(ReportLiveAudioKitObjects().empty());
    ClearAudioKitJournal();
    return 0;
}
