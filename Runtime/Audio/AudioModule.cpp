#include "Runtime/Audio/AudioModule.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/AudioTypes.h"
#include "Runtime/Audio/Scripting/AudioScriptBindings.h"
#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/ModuleCallbacks.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaceLifetime.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Foundation/Utilities/VideoTextureRegistry.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"

namespace {
// Every operation forwards to the loaded audio manager and answers neutrally without one.
class AudioModule final : public AudioModuleInterface
{
public:
    void SetPaused(bool paused) override
    {
        if (AudioManager* manager = GetAudioManagerPointer())
            manager->SetListenerPause(paused);
    }
    void SetApplicationPaused(bool paused) override
    {
        if (AudioManager* manager = GetAudioManagerPointer())
            manager->SetApplicationPause(paused);
    }
    void UpdateAudioBehaviours() override
    {
        if (AudioManager* manager = GetAudioManagerPointer())
            manager->FixedUpdate();
    }
    void Update() override
    {
        AudioManager* manager = GetAudioManagerPointer();
        if (!manager)
            return;
        manager->Update();
        if (SoundManager* sounds = manager->GetSoundManager())
            sounds->Update();
    }
    void StopVideoTextures() override
    {
        for (VideoTextureOperations* texture : GetVideoTextures()) {
            texture->Stop();
            texture->UnloadFromGfxDevice(false);
            texture->UploadToGfxDevice();
        }
    }
    void UpdateVideoTextures() override
    {
        for (VideoTextureOperations* texture : GetVideoTextures()) {
            texture->SetDidUpdateThisFrame(false);
            if (texture->IsPlaying())
                texture->UpdateVideoTexture();
        }
    }
    void VideoTexturesOnUnload() override
    {
        for (VideoTextureOperations* texture : GetVideoTextures())
            texture->Pause();
    }
    void VideoTexturesHookA() override
    {
        for (VideoTextureOperations* texture : GetVideoTextures())
            texture->VideoTextureHookA();
    }
    void VideoTexturesHookB() override
    {
        for (VideoTextureOperations* texture : GetVideoTextures())
            texture->VideoTextureHookB();
    }
    AudioClip* CreateStreamedAudioClip(WWW* download, bool stream, bool compressed, int type) override
    {
        auto* clip =
            static_cast<AudioClip*>(ProduceObject(AudioClip::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        if (!clip)
            return nullptr;
        clip->Reset();
        if (!clip->InitStream(download, nullptr, stream, compressed, type)) {
            DeleteObject(clip);
            return nullptr;
        }
        return clip;
    }
    bool IsKnownAudioFileType(const char* extension) override
    {
        const int type = GetAudioTypeFromExtension(extension);
        return type != kAudioTypeUnknown && type != kAudioTypeMPEG;
    }
    AudioKit::DSP* GetOrCreateFilterDSP(AudioCustomFilter* filter) override
    {
        return filter ? filter->GetDSP() : nullptr;
    }
    AudioCustomFilter* CreateCustomFilter(MonoBehaviour& behaviour) override
    {
        return NewWithLabel<AudioCustomFilter>(kMemAudio, behaviour);
    }
    void DeleteCustomFilter(AudioCustomFilter* filter) override
    {
        if (filter)
            DeleteWithLabel(filter, kMemAudio);
    }
    AudioKit::DSP* GetFilterDSP(AudioCustomFilter* filter) override
    {
        return filter ? filter->GetDSPIfCreated() : nullptr;
    }
    void SetDSPBypass(AudioKit::DSP* dsp, bool bypass) override
    {
        if (dsp)
            CheckAudioKitResult(dsp->setBypass(bypass), "Runtime/Audio/AudioModule", __LINE__,
                                "dsp->setBypass(bypass)");
    }
    void ApplyAudioManagerSettings(int mode) override
    {
        if (AudioManager* manager = GetAudioManagerPointer())
            manager->AwakeAfterLoad(mode);
    }
    bool SelectOutputDriverByGUID(const AudioKit::Guid* guid) override
    {
        AudioManager* manager = GetAudioManagerPointer();
        return manager && manager->SelectOutputDriverByGUID(guid);
    }
    void SetPreferredRecordDriverGUID(const AudioKit::Guid* guid) override
    {
        if (AudioManager* manager = GetAudioManagerPointer())
            manager->SetPreferredRecordDriverGUID(guid);
    }
    int GetOutputDriverCount() override
    {
        AudioManager* manager = GetAudioManagerPointer();
        return manager ? manager->GetNumOutputDrivers() : 0;
    }
};

void CreateAudioModuleInterface()
{
    PublishModuleInterface<AudioModule>(&SetAudioModuleInterface, kMemAudio);
}

void DestroyAudioModuleInterface()
{
    WithdrawModuleInterface(&GetAudioModuleInterface, &SetAudioModuleInterface, kMemAudio);
}

void RegisterAudioModule()
{
    // The main table first, the mixer's own table after it.
    AppendModuleCallbacks({&CreateAudioModuleInterface, [](void*) { RegisterAudioClassCallbacks(); },
                           [] {
                               RegisterAudioScriptBindings();
                               RegisterAudioMixerBindings();
                           },
                           &DestroyAudioModuleInterface});
}
} // namespace

// Named by the programs that carry the module, which link it in by this name.
extern ModuleCallbackRegistrar g_AudioModule;
ModuleCallbackRegistrar g_AudioModule(kModuleAudio, &RegisterAudioModule);

void RegisterAudioModuleClassCallbacks()
{
    RegisterClassCallbacks(AudioBehaviour::kClassID, &AudioBehaviour::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(AudioListener::kClassID, &AudioListener::RegisterClass, &AudioListener::InitializeClass,
                           nullptr, nullptr);
    RegisterAudioSourceClassCallbacks();
    RegisterClassCallbacks(AudioReverbZone::kClassID, &AudioReverbZone::RegisterClass, nullptr, nullptr, nullptr);
    RegisterAudioFilterClassCallbacks();
    RegisterAudioMixerClassCallbacks();
}
