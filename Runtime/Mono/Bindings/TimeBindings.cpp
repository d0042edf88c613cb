// The internal calls of OrbelEngine.Time: one value of the time source each, times narrowed to float.
#include "Runtime/Mono/ScriptTimeSource.h"
#include "Runtime/Mono/ScriptingBindings.h"

namespace {
ScriptTimeSource* g_ScriptTimeSource = nullptr;

template <auto Getter> auto TimeRead()
{
    using Value = decltype((g_ScriptTimeSource->*Getter)());
    return g_ScriptTimeSource ? (g_ScriptTimeSource->*Getter)() : Value();
}

template <auto Getter> float TimeReadFloat()
{
    return static_cast<float>(TimeRead<Getter>());
}

template <auto Getter> int32_t TimeReadInt()
{
    return TimeRead<Getter>();
}

template <auto Setter, typename Value> void TimeWrite(Value value)
{
    if (g_ScriptTimeSource)
        (g_ScriptTimeSource->*Setter)(value);
}

using TimeBindingSource = ScriptTimeSource;

const char* const kTimeNames[] = {
    "OrbelEngine.Time::get_time",
    "OrbelEngine.Time::get_timeSinceLevelLoad",
    "OrbelEngine.Time::get_deltaTime",
    "OrbelEngine.Time::get_fixedTime",
    "OrbelEngine.Time::get_unscaledTime",
    "OrbelEngine.Time::get_unscaledDeltaTime",
    "OrbelEngine.Time::get_fixedDeltaTime",
    "OrbelEngine.Time::set_fixedDeltaTime",
    "OrbelEngine.Time::get_maximumDeltaTime",
    "OrbelEngine.Time::set_maximumDeltaTime",
    "OrbelEngine.Time::get_smoothDeltaTime",
    "OrbelEngine.Time::get_timeScale",
    "OrbelEngine.Time::set_timeScale",
    "OrbelEngine.Time::get_frameCount",
    "OrbelEngine.Time::get_renderedFrameCount",
    "OrbelEngine.Time::get_realtimeSinceStartup",
    "OrbelEngine.Time::get_captureFramerate",
    "OrbelEngine.Time::set_captureFramerate",
    nullptr,
};

const void* const kTimeFunctions[] = {
    InternalCallEntry(&TimeReadFloat<&TimeBindingSource::GetTime>),
    InternalCallEntry(&TimeReadFloat<&TimeBindingSource::GetTimeSinceLevelLoad>),
    InternalCallEntry(&TimeReadFloat<&TimeBindingSource::GetDeltaTime>),
    InternalCallEntry(&TimeReadFloat<&TimeBindingSource::GetFixedTimeValue>),
    InternalCallEntry(&TimeReadFloat<&TimeBindingSource::GetUnscaledTime>),
    InternalCallEntry(&TimeReadFloat<&TimeBindingSource::GetUnscaledDeltaTime>),
    InternalCallEntry(&TimeReadFloat<&TimeBindingSource::GetFixedDeltaTime>),
    InternalCallEntry(&TimeWrite<&TimeBindingSource::SetFixedDeltaTime, float>),
    InternalCallEntry(&TimeReadFloat<&TimeBindingSource::GetMaximumDeltaTime>),
    InternalCallEntry(&TimeWrite<&TimeBindingSource::SetMaximumDeltaTime, float>),
    InternalCallEntry(&TimeReadFloat<&TimeBindingSource::GetSmoothDeltaTime>),
    InternalCallEntry(&TimeReadFloat<&TimeBindingSource::GetTimeScale>),
    InternalCallEntry(&TimeWrite<&TimeBindingSource::SetTimeScale, float>),
    InternalCallEntry(&TimeReadInt<&TimeBindingSource::GetFrameCount>),
    InternalCallEntry(&TimeReadInt<&TimeBindingSource::GetRenderedFrameCount>),
    InternalCallEntry(&TimeReadFloat<&TimeBindingSource::GetRealtimeSinceStartup>),
    InternalCallEntry(&TimeReadInt<&TimeBindingSource::GetCaptureFramerate>),
    InternalCallEntry(&TimeWrite<&TimeBindingSource::SetCaptureFramerate, int32_t>),
};
static_assert(sizeof(kTimeNames) / sizeof(kTimeNames[0]) == sizeof(kTimeFunctions) / sizeof(kTimeFunctions[0]) + 1,
              "one function per name");
} // namespace

void SetScriptTimeSource(ScriptTimeSource* source)
{
    g_ScriptTimeSource = source;
}

ScriptTimeSource* GetScriptTimeSource()
{
    return g_ScriptTimeSource;
}

void RegisterTimeBindings()
{
    RegisterInternalCallFamily(kTimeNames, kTimeFunctions);
}
