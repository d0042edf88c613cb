// Reads a built-in audio filter or a reverb zone from arbitrary bytes in both byte orders (the low-pass also through
// its layout stamped with versions 2 and 3, whose older form rescales its curve by the source's max distance) and
// applies it: on an active game object beside a playing source under a running audio manager on the kit stand-in,
// with a listener, it is woken, mixed, switched off and on, given script values and removed. The first two bytes
// choose the class, the next four a script value. Whatever was read, the checked fields end within their ranges,
// the kit mixes finite samples, and removal leaves none of its kit objects behind.
//
// Stored values that reach a division or an index, each reviewed: the reverb presets (zone and filter) index the
// table only from 0 to 26; the low-pass curve is read at distance / MaxDistance only for a positive MaxDistance, and
// its older form is rescaled only by a finite positive factor; the echo delay and the chorus delay and depth become
// frames within the kit's ranges; a zone's distances are ordered before the kit weighs the listener between them
// (a zero span weighs 0 or 1); every reverb property is held within the unit's ranges before it sizes a line or a
// gain.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "fuzz/AudioManagerFuzzSupport.h"

#include <cmath>
#include <cstring>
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

bool Within(float value, float low, float high)
{
    return value >= low && value <= high;
}

// The ranges CheckConsistency keeps.
void CheckRanges(AudioFilter& filter)
{
    if (auto* f = dynamic_cast<AudioLowPassFilter*>(&filter)) {
        Check(Within(f->GetLowpassResonanceQ(), 1, 10) && f->GetCutoffCurve().GetKeyCount() > 0);
        Check(Within(f->GetCutoffFrequency(), 10, 22000));
    } else if (auto* f = dynamic_cast<AudioHighPassFilter*>(&filter)) {
        Check(Within(f->GetCutoffFrequency(), 10, 22000) && Within(f->GetHighpassResonanceQ(), 1, 10));
    } else if (auto* f = dynamic_cast<AudioEchoFilter*>(&filter)) {
        Check(f->GetDelay() >= 10 && f->GetDelay() <= 5000 && Within(f->GetDecayRatio(), 0, 1));
        Check(Within(f->GetWetMix(), 0, 1) && Within(f->GetDryMix(), 0, 1));
    } else if (auto* f = dynamic_cast<AudioDistortionFilter*>(&filter)) {
        Check(Within(f->GetDistortionLevel(), 0, 1));
    } else if (auto* f = dynamic_cast<AudioChorusFilter*>(&filter)) {
        Check(Within(f->GetDelay(), 0.1f, 100) && Within(f->GetRate(), 0, 20) && Within(f->GetDepth(), 0, 1));
        Check(Within(f->GetDryMix(), 0, 1) && Within(f->GetWetMix1(), 0, 1));
    } else if (auto* f = dynamic_cast<AudioReverbFilter*>(&filter)) {
        Check(Within(f->GetRoom(), -10000, 0) && Within(f->GetDecayTime(), 0.1f, 20));
        Check(Within(f->GetReverbLevel(), -10000, 2000) && Within(f->GetLFReference(), 20, 10000));
    }
}

// The script setters that take a float, with the input's value.
void SetFromScript(AudioFilter& filter, float value)
{
    if (auto* f = dynamic_cast<AudioLowPassFilter*>(&filter)) {
        f->SetCutoffFrequency(value);
        f->SetLowpassResonanceQ(value);
    } else if (auto* f = dynamic_cast<AudioHighPassFilter*>(&filter)) {
        f->SetCutoffFrequency(value);
    } else if (auto* f = dynamic_cast<AudioEchoFilter*>(&filter)) {
        f->SetDelay(value);
        f->SetDecayRatio(value);
    } else if (auto* f = dynamic_cast<AudioDistortionFilter*>(&filter)) {
        f->SetDistortionLevel(value);
    } else if (auto* f = dynamic_cast<AudioChorusFilter*>(&filter)) {
        f->SetDelay(value);
        f->SetDepth(value);
    } else if (auto* f = dynamic_cast<AudioReverbFilter*>(&filter)) {
        f->SetReverbPreset(std::isfinite(value) ? int(std::fmod(value, 1e9f)) : 0);
        f->SetDecayTime(value);
    }
}

// A game object at the origin with a transform, a source of the stage's clip and the component, activated.
struct Holder
{
    GameObject* gameObject = nullptr;
    Transform* transform = nullptr;
    AudioSource* source = nullptr;
};

Holder Hold(Component& component, Stage& stage)
{
    Holder holder;
    holder.gameObject = Make<GameObject>();
    holder.transform = Make<Transform>();
    holder.source = Make<AudioSource>();
    holder.source->Reset();
    holder.source->SetPlayOnAwake(false);
    holder.source->SetAudioClip(stage.clip);
    holder.gameObject->AddComponentInternal(holder.transform);
    holder.gameObject->AddComponentInternal(holder.source);
    holder.gameObject->AddComponentInternal(&component);
    holder.gameObject->Activate();
    holder.source->AwakeAfterLoad(kAwakeActivation);
    return holder;
}

// The component leaves (its kit objects with it), then the holder goes; the component is the reader's to delete.
void Release(Holder& holder, Behaviour& component, Stage& stage)
{
    holder.source->Stop(true);
    component.Deactivate(kDeactivateNormal);
    holder.source->Deactivate(kDeactivateNormal);
    holder.source->ReleaseResources();
    if (auto* filter = dynamic_cast<AudioFilter*>(&component))
        filter->ReleaseDSP();
    if (auto* zone = dynamic_cast<AudioReverbZone*>(&component))
        zone->ReleaseReverb();
    DeleteObject(holder.source);
    DeleteObject(holder.transform);
    DeleteObject(holder.gameObject);
    component.SetGameObjectInternal(nullptr);
    stage.manager->Update();
    Check(GetSoundManager()->GetChannelCount() == 0);
}

void Play(Holder& holder, Stage& stage, int frames)
{
    holder.source->Play(0.0);
    for (int frame = 0; frame < frames; ++frame) {
        stage.manager->Update();
        MixFinite(2);
    }
}

float g_ScriptValue = 0.0f;

void ExerciseFilter(AudioFilter& filter)
{
    Stage& stage = StartAudioOnce();
    filter.CheckConsistency();
    CheckRanges(filter);
    Holder holder = Hold(filter, stage);
    filter.AwakeAfterLoad(kAwakeActivation);
    Play(holder, stage, 2);
    filter.SetEnabled(false);
    MixFinite(1);
    filter.SetEnabled(true);
    SetFromScript(filter, g_ScriptValue);
    holder.source->UpdateAllChannels3D();
    Play(holder, stage, 1);
    Release(holder, filter, stage);
    dynamic_array<uint8_t> written(kMemTempAlloc);
    WriteObjectToBuffer(filter, written);
}

void ExerciseZone(AudioReverbZone& zone)
{
    Stage& stage = StartAudioOnce();
    zone.CheckConsistency();
    Check(zone.GetMinDistance() >= 0 && zone.GetMaxDistance() >= zone.GetMinDistance());
    Check(Within(zone.GetDecayTime(), 0.1f, 20) && Within(zone.GetHFReference(), 1000, 20000));
    Check(zone.GetRoom() >= -10000 && zone.GetRoom() <= 0);
    Holder holder = Hold(zone, stage);
    zone.AwakeAfterLoad(kAwakeActivation);
    Play(holder, stage, 2);
    zone.SetReverbPreset(std::isfinite(g_ScriptValue) ? int(std::fmod(g_ScriptValue, 1e9f)) : -1);
    zone.SetMinDistance(g_ScriptValue);
    zone.SetDecayTime(g_ScriptValue);
    Check(zone.GetMaxDistance() >= zone.GetMinDistance());
    Play(holder, stage, 2);
    Release(holder, zone, stage);
    dynamic_array<uint8_t> written(kMemTempAlloc);
    WriteObjectToBuffer(zone, written);
}

void ReadLowPassVersions(AudioLowPassFilter& filter, const dynamic_array<uint8_t>& buffer)
{
    TypeTree tree;
    GenerateTypeTree(filter, tree);
    for (int version : {2, 3}) {
        tree.Nodes()[0].m_Version = static_cast<int16_t>(version);
        ReadObjectWithTypeTree(filter, tree, buffer);
        ExerciseFilter(filter);
    }
}

template <typename T> void ReadFilter(const uint8_t* data, size_t size)
{
    ReadObjectInBothByteOrders<T>(T::kClassID, data, size, [](T& filter) { ExerciseFilter(filter); });
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterAudioClassCallbacks);
    StartAudioOnce();
    FuzzInput input(data, size);
    const size_t kind = input.TakeSize(6);
    uint32_t bits = uint32_t(input.TakeSize(65535)) << 16;
    bits |= uint32_t(input.TakeSize(65535));
    std::memcpy(&g_ScriptValue, &bits, sizeof(bits));
    const uint8_t* rest = input.Rest();
    const size_t length = input.RestSize();
    switch (kind) {
    case 0:
        ReadObjectInBothByteOrders<AudioLowPassFilter>(
            AudioLowPassFilter::kClassID, rest, length, [](AudioLowPassFilter& f) { ExerciseFilter(f); },
            ReadLowPassVersions);
        break;
    case 1:
        ReadFilter<AudioHighPassFilter>(rest, length);
        break;
    case 2:
        ReadFilter<AudioEchoFilter>(rest, length);
        break;
    case 3:
        ReadFilter<AudioDistortionFilter>(rest, length);
        break;
    case 4:
        ReadFilter<AudioChorusFilter>(rest, length);
        break;
    case 5:
        ReadFilter<AudioReverbFilter>(rest, length);
        break;
    default:
        ReadObjectInBothByteOrders<AudioReverbZone>(AudioReverbZone::kClassID, rest, length, ExerciseZone);
        break;
    }
    ClearAudioKitJournal();
    return 0;
}
