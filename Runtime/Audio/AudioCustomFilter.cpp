#include "Runtime/Audio/AudioCustomFilter.h"

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/ScriptFilterRegistry.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"

#include <algorithm>
#include <cstring>

using namespace AudioKit;

namespace {
const char* const kCustomFilterPath = "Runtime/Audio/AudioCustomFilter";

// The kit keeps the description's user data (the filter) where the read callback finds it without a call.
int KeepFilterInState(DSPState* state)
{
    void* filter = nullptr;
    if (state && state->instance && state->instance->getUserData(&filter) == kOK)
        state->plugindata = filter;
    return kOK;
}

void PassOn(const float* in, float* out, size_t floats)
{
    if (in != out)
        std::memcpy(out, in, floats * sizeof(float));
}
} // namespace

AudioCustomFilter::AudioCustomFilter(MonoBehaviour& behaviour) : m_Behaviour(&behaviour)
{
    CreateDSP();
}

AudioCustomFilter::~AudioCustomFilter()
{
    ReleaseDSP();
}

void AudioCustomFilter::CreateDSP()
{
    AudioManager* manager = GetEnabledAudioManager();
    if (!manager)
        return;
    if (!m_DSP) {
        m_Registry = &manager->GetScriptFilterRegistry();
        DSPDescription description;
        std::strncpy(description.name, "OnAudioFilterRead", sizeof(description.name) - 1);
        description.channels = 0;
        description.create = &KeepFilterInState;
        description.read = &ReadCallback;
        description.userdata = this;
        // Bypassed unless its behaviour already runs: enabling and disabling switch it from then on, and a unit
        // made again after the sound system was rebuilt must not stay silent until the behaviour is switched.
        const bool running = m_Behaviour->GetEnabled() && m_Behaviour->IsAddedToManager();
        if (CheckAudioKitResult(manager->GetFMODSystem()->createDSP(&description, &m_DSP), kCustomFilterPath, __LINE__,
                                "GetAudioManager().GetFMODSystem()->createDSP(&dspdesc, &m_DSP)") == kOK)
            CheckAudioKitResult(m_DSP->setBypass(!running), kCustomFilterPath, __LINE__, "m_DSP->setBypass(true)");
        else
            m_DSP = nullptr;
    }
    m_Domain = GetScriptingDomain();
}

AudioKit::DSP* AudioCustomFilter::GetDSP()
{
    if (!m_DSP)
        CreateDSP();
    return m_DSP;
}

void AudioCustomFilter::ReleaseDSP()
{
    if (!m_DSP)
        return;
    if (m_PlayingSource)
        m_PlayingSource->Stop(true);
    CheckAudioKitResult(m_DSP->release(), kCustomFilterPath, __LINE__, "m_DSP->release()");
    m_DSP = nullptr;
}

AudioCustomFilter* AudioCustomFilter::FromDSP(AudioKit::DSP* dsp)
{
    void* filter = nullptr;
    if (!dsp || dsp->getUserData(&filter) != kOK)
        return nullptr;
    return static_cast<AudioCustomFilter*>(filter);
}

// A disabled behaviour, a block the array cannot hold, a behaviour without an instance and a script that threw
// leave the block as it came: the input passes on.
int AudioCustomFilter::ReadCallback(DSPState* state, float* in, float* out, unsigned length, int inChannels, int)
{
    auto* filter = state ? static_cast<AudioCustomFilter*>(state->plugindata) : nullptr;
    const size_t floats = size_t(length) * size_t(std::max(inChannels, 0));
    if (!filter || !filter->m_Behaviour->GetEnabled()) {
        PassOn(in, out, floats);
        return kOK;
    }
    filter->Process(in, out, length, inChannels);
    return kOK;
}

void AudioCustomFilter::Process(const float* in, float* out, unsigned length, int inChannels)
{
    const size_t floats = size_t(length) * size_t(std::max(inChannels, 0));
    m_InCallback.store(true);
    // The kit's thread joins the filter's domain for the call; a thread the runtime knows already stays as it is.
    const bool attached =
        !IsMainThread() && !IsThreadAttachedToScripting() && AttachCurrentThreadToDomain(m_Domain) != 0;
    bool written = false;
    if (ScriptFilterRegistry* registry = m_Registry) {
        MutexLock lock(registry->GetFilterLock());
        MonoArray* array = registry->GetFilterBuffer(floats);
        if (!array && floats > registry->GetFilterCapacity() && registry->FirstOversizedBlock()) {
            const EngineString message =
                FormatString("OnAudioFilterRead: a block of %zu samples is more than the filter buffer's %zu; such "
                             "blocks pass on unfiltered.",
                             floats, registry->GetFilterCapacity());
            ReportMessage(message.c_str(), 0, "", __LINE__, kReportWarning, m_Behaviour->GetInstanceID());
        }
        MonoObject* instance = m_Behaviour->GetInstance();
        const MonoScriptCache* cache = m_Behaviour->GetScriptCache();
        if (array && instance && cache && cache->HasMethod(kSlotAudioFilterRead)) {
            float* data = registry->GetFilterData();
            std::memcpy(data, in, floats * sizeof(float));
            ManagedCall call(cache->GetMethod(kSlotAudioFilterRead));
            call.SetTarget(instance);
            call.SetLogExceptions(false);
            call.AddArray(array);
            call.AddInt(inChannels);
            MonoObject* exception = nullptr;
            call.Invoke(&exception);
            if (exception) {
                LogScriptingException(exception, m_Behaviour->GetInstanceID(), "");
            } else {
                std::memcpy(out, data, floats * sizeof(float));
                written = true;
            }
        }
    }
    if (!written)
        PassOn(in, out, floats);
    m_InCallback.store(false);
    if (attached)
        DetachCurrentThreadFromDomain();
}
