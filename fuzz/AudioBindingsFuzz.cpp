// Drives the audio internal calls from a managed script with arguments carved off the input: indices, offsets,
// lengths, channels, curve types, presets, delays and recording sizes, on live objects and on destroyed ones (whose
// wrappers have lost their native object). The managed runtime starts once over the engine assembly and the audio
// binding scripts; the kit runs its no-sound output, with one listed record driver and the microphone allowed.
#include "FuzzScriptRuntime.h"
#include "FuzzSupport.h"
#include "Platform/AudioKit/AudioKitStandIn.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Scripting/AudioScriptBindings.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/AsyncOperation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/UserAuthorization.h"

#include <cstring>

namespace {
constexpr int kOperationCount = 30;

struct Session
{
    ScriptingMethod call;
    // Live targets by kind, then the wrappers of destroyed ones.
    MonoObject* targets[6] = {};
    MonoObject* clip = nullptr;
};

template <typename T> T* AddComponent(GameObject& gameObject)
{
    auto* component = static_cast<T*>(ProduceObject(T::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    component->Reset();
    gameObject.AddComponentInternal(component);
    return component;
}

MonoObject* Keep(MonoObject* object)
{
    if (object)
        g_MonoEntryPoints.mono_gchandle_new(object, true);
    return object;
}

Session* Start()
{
    RegisterAudioClassCallbacks();
    AddInternalCallRegistration(&RegisterAudioScriptBindings);
    MonoManager* manager =
        StartFuzzScriptRuntime("/tmp/orbel-audio-bindings-fuzz-XXXXXX", {ORBEL_AUDIO_BINDING_SCRIPTS});
    if (!manager)
        return nullptr;
    SetAudioKitManualMixing(true);
    AudioKitRecordDriver mic;
    mic.name = "Mic";
    SetAudioKitRecordDrivers({mic, mic});
    auto* audio = static_cast<AudioManager*>(
        ProduceObject(AudioManager::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    audio->Reset();
    ManagerContext::Get().SetManager(ManagerContext::kAudioManager, audio);
    audio->AwakeAfterLoad(0);
    if (AsyncOperation* request = GetUserAuthorization().Request(kUserAuthorizationMicrophone)) {
        GetUserAuthorization().Reply(true, false);
        request->Release();
    }
    auto* session = new Session();
    session->call = GetScriptingMethod("AudioBindingScripts.dll", "AudioBindingTests", "FuzzCalls", "Call");
    if (!session->call)
        return nullptr;
    auto* gameObject =
        static_cast<GameObject*>(ProduceObject(GameObject::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    gameObject->Reset();
    gameObject->AddComponentInternal(
        static_cast<Transform*>(ProduceObject(Transform::kClassID, 0, kMemTransform, ObjectCreationMode::Default)));
    AudioSource* source = AddComponent<AudioSource>(*gameObject);
    Object* live[] = {source, AddComponent<AudioEchoFilter>(*gameObject), AddComponent<AudioReverbFilter>(*gameObject),
                      AddComponent<AudioReverbZone>(*gameObject), AddComponent<AudioLowPassFilter>(*gameObject)};
    gameObject->AwakeAfterLoad(kAwakeCreatedByCode);
    for (size_t i = 0; i < 5; ++i)
        session->targets[i] = Keep(ScriptingWrapperFor(live[i]));
    // A destroyed source: its wrapper stays, its native object is gone.
    auto* gone =
        static_cast<AudioSource*>(ProduceObject(AudioSource::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    gone->Reset();
    session->targets[5] = Keep(ScriptingWrapperFor(gone));
    DeleteObject(gone);
    auto* clip =
        static_cast<AudioClip*>(ProduceObject(AudioClip::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    clip->CreateUserSound("Fuzz", 4000, 2, 8000, false);
    source->SetAudioClip(clip);
    session->clip = Keep(ScriptingWrapperFor(clip));
    return session;
}

template <typename T> T Take(const uint8_t*& data, size_t& size)
{
    T value{};
    if (size >= sizeof(T)) {
        std::memcpy(&value, data, sizeof(T));
        data += sizeof(T);
        size -= sizeof(T);
    }
    return value;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Session* session = Start();
    if (!session)
        __builtin_trap();
    // Calls of 16 bytes each: operation, target, two integers, a float, a length.
    while (size >= 2) {
        const int op = Take<uint8_t>(data, size) % kOperationCount;
        MonoObject* target = session->targets[Take<uint8_t>(data, size) % 6];
        const int32_t a = Take<int32_t>(data, size);
        const int32_t b = Take<int16_t>(data, size);
        const float f = Take<float>(data, size);
        const int32_t length = Take<int16_t>(data, size);
        ManagedCall call(session->call);
        call.AddInt(op);
        call.AddObject(target);
        call.AddObject(session->clip);
        call.AddInt(a);
        call.AddInt(b);
        call.AddFloat(f);
        call.AddInt(length);
        call.Invoke(nullptr);
    }
    // As a frame ends: the manager's update, then the sound manager's, which releases the sounds of clips gone.
    if (AudioManager* audio = GetAudioManagerPointer()) {
        audio->Update();
        if (SoundManager* sounds = audio->GetSoundManager())
            sounds->Update();
        MixAudioKitBlocks(1);
    }
    return 0;
}
