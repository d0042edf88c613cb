#pragma once

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Mono/MonoTypes.h"

#include <atomic>

// What a source and a listener on one game object report when both want its script filter.
inline constexpr char kSharedScriptFilterWarning[] =
    "GameObject has both an AudioSource and an AudioListener attached. While built-in filters like lowpass are "
    "instantiated separately, the custom script DSP filter components may only be used by either the AudioSource or "
    "AudioListener at a time. In this case it was attached to the AudioListener first, so it remains connected to "
    "this.";

class AudioListener;
class AudioSource;
class MonoBehaviour;
class ScriptFilterRegistry;

// The native side of a script behaviour whose class reads "OnAudioFilterRead": a kit DSP whose read callback, on
// the kit's mixing thread, hands each block to the script's method in the registry's managed array and passes on
// what it wrote. Sources put it in their wet group and listeners in the listener group like a built-in filter; a
// source without a clip may play it as its sound. A source or a listener claims it, whichever comes first.
class AudioCustomFilter
{
public:
    explicit AudioCustomFilter(MonoBehaviour& behaviour);
    virtual ~AudioCustomFilter();
    AudioCustomFilter(const AudioCustomFilter&) = delete;
    AudioCustomFilter& operator=(const AudioCustomFilter&) = delete;

    // The DSP, unless audio is disabled: bypassed unless the behaviour runs (enabled and in its managers), the
    // behaviour's enabled state switching it from then on; the current managed domain is recorded each time.
    void CreateDSP();
    AudioKit::DSP* GetDSP();
    AudioKit::DSP* GetDSPIfCreated() const { return m_DSP; }
    // A source playing it stops first (with its one-shots).
    void ReleaseDSP();

    MonoBehaviour& GetBehaviour() const { return *m_Behaviour; }
    AudioSource* GetPlayingSource() const { return m_PlayingSource; }
    void SetPlayingSource(AudioSource* source) { m_PlayingSource = source; }
    AudioListener* GetListener() const { return m_Listener; }
    void SetListener(AudioListener* listener) { m_Listener = listener; }
    bool IsInCallback() const { return m_InCallback.load(); }
    // The bypass the DSP had when the sound system closed, given back when it is made again.
    bool GetSavedBypassState() const { return m_SavedBypassState; }
    void SetSavedBypassState(bool bypass) { m_SavedBypassState = bypass; }

    // The filter behind a DSP's user data, read from the main thread; null for a built-in unit.
    static AudioCustomFilter* FromDSP(AudioKit::DSP* dsp);
    // One block, on the mixing thread: see AudioCustomFilter.cpp.
    static int ReadCallback(AudioKit::DSPState* state, float* in, float* out, unsigned length, int inChannels,
                            int outChannels);

private:
    void Process(const float* in, float* out, unsigned length, int inChannels);

    MonoBehaviour* m_Behaviour;
    MonoDomain* m_Domain = nullptr;
    // The audio manager's, alive as long as the manager: the callback needs no manager to reach it.
    ScriptFilterRegistry* m_Registry = nullptr;
    AudioKit::DSP* m_DSP = nullptr;
    std::atomic<bool> m_InCallback{false};
    AudioSource* m_PlayingSource = nullptr;
    AudioListener* m_Listener = nullptr;
    bool m_SavedBypassState = true;
};
