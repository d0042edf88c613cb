// Reads an audio source's stored form from arbitrary bytes in both byte orders, and through its own layout stamped
// with every stored version (version 1 builds a rolloff curve from its distance settings), then wakes it on an
// active game object under a running audio manager on the kit stand-in, with a listener and a small clip, and
// plays, updates, mixes and stops it. Whatever was read, the checked settings end within their ranges, the kit
// mixes finite samples, and once stopped and removed the source leaves no channel behind.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "fuzz/AudioManagerFuzzSupport.h"

#include <cmath>
#include <string>
#include <vector>

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

using AudioManagerFuzz::Make;
using AudioManagerFuzz::MixFinite;
using AudioManagerFuzz::Stage;

Stage& StartAudioOnce()
{
    return AudioManagerFuzz::StartStage();
}

void CheckRanges(const AudioSource& source)
{
    Check(source.GetVolume() >= 0.0f && source.GetVolume() <= 1.0f);
    Check(source.GetPitch() >= -3.0f && source.GetPitch() <= 3.0f);
    Check(source.GetPriority() >= 0 && source.GetPriority() <= 256);
    Check(source.GetDopplerLevel() >= 0.0f && source.GetDopplerLevel() <= 5.0f);
    Check(source.GetMinDistance() >= 0.0f);
    Check(source.GetMaxDistance() >= source.GetMinDistance());
    Check(source.GetPan() >= -1.0f && source.GetPan() <= 1.0f);
    for (int type = 0; type < kAudioSourceCurveCount; ++type)
        Check(source.GetCurve(type).GetKeyCount() > 0);
}

// Awake on an active game object: play, a few audio frames with mixing, the parameters again, a one-shot, stop.
void Exercise(AudioSource& source)
{
    Stage& stage = StartAudioOnce();
    source.CheckConsistency();
    CheckRanges(source);

    GameObject* gameObject = Make<GameObject>();
    Transform* transform = Make<Transform>();
    gameObject->AddComponentInternal(transform);
    gameObject->AddComponentInternal(&source);
    gameObject->Activate();
    source.AwakeAfterLoad(kAwakeActivation);
    if (!source.GetAudioClip())
        source.SetAudioClip(stage.clip);
    source.Play(0.0);
    for (int frame = 0; frame < 3; ++frame) {
        stage.manager->Update();
        MixFinite(2);
    }
    source.ApplyParameters();
    source.IsPlaying();
    source.GetTimeSamples();
    source.PlayOneShot(stage.clip, source.GetVolume());
    source.Pause();
    stage.manager->Update();
    source.UnPause();
    stage.manager->Update();
    MixFinite(1);
    source.Stop(true);
    stage.manager->Update();
    Check(!source.GetMainChannel().IsValid() && source.GetOneShotCount() == 0);

    source.Deactivate(kDeactivateNormal);
    DeleteObject(transform);
    DeleteObject(gameObject);
    source.SetGameObjectInternal(nullptr);
    stage.manager->Update();
    Check(GetSoundManager()->GetChannelCount() == 0);
    dynamic_array<uint8_t> written(kMemTempAlloc);
    WriteObjectToBuffer(source, written);
}

void ReadEveryStoredVersion(AudioSource& source, const dynamic_array<uint8_t>& buffer)
{
    ReadThroughEveryStoredVersion(source, buffer, AudioSource::kStoredVersion, Exercise);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterAudioClassCallbacks);
    StartAudioOnce();
    ReadObjectInBothByteOrders<AudioSource>(AudioSource::kClassID, data, size, Exercise, ReadEveryStoredVersion);
    ClearAudioKitJournal();
    return 0;
}
