#include "Runtime/Animation/Director/ScriptPlayableCallbacks.h"

#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjects.h"

#include <cstddef>
#include <limits>

static_assert(offsetof(ScriptFrameData, updateId) == 0 && offsetof(ScriptFrameData, time) == 8 &&
                  offsetof(ScriptFrameData, lastTime) == 16 && offsetof(ScriptFrameData, timeScale) == 24,
              "the managed FrameData value type's layout");

ScriptFrameData MakeScriptFrameData(const FrameData& data)
{
    return ScriptFrameData{data.updateId, data.currentTime.time, data.previousTime.time, data.timeScale};
}

namespace {
const PlayableManagerHooks* g_Hooks = nullptr;

MonoClass* PlayableClass()
{
    return HasCommonScriptingClasses() ? GetCommonScriptingClasses().playable : nullptr;
}

MonoClass* DirectorClass(const char* name)
{
    return GetScriptingClass("OrbelEngine.dll", "OrbelEngine.Experimental.Director", name);
}

MonoClass* CorlibClass(MonoClass* CorlibClassCache::*member)
{
    ScriptingManager* scripting = GetScriptingManager();
    return scripting ? scripting->GetCorlibClassCache().*member : nullptr;
}

// The method of that name the class declares below the engine's Playable, when its parameters are a prefix of what
// the engine passes: arguments go over by position, so any other list would be read as something it is not.
ScriptingMethod FindCallback(MonoClass* klass, MonoClass* stop, const char* name,
                             std::initializer_list<MonoClass*> passed)
{
    const ScriptingMethod method = FindMethodInHierarchy(name, klass, stop);
    if (!method)
        return method;
    const int declared = GetMethodParameterCount(method.method);
    const int count = declared <= static_cast<int>(passed.size()) ? declared : static_cast<int>(passed.size());
    return CheckMethodParameters(method, klass, passed.begin(), count, nullptr) ? method : ScriptingMethod();
}

ScriptPlayableCallbacks FindCallbacks(MonoClass* klass, MonoClass* stop)
{
    MonoClass* frameData = DirectorClass("FrameData");
    ScriptPlayableCallbacks callbacks;
    callbacks.prepareFrame = FindCallback(klass, stop, "PrepareFrame", {frameData});
    callbacks.processFrame =
        FindCallback(klass, stop, "ProcessFrame", {frameData, CorlibClass(&CorlibClassCache::object)});
    callbacks.onSetTime = FindCallback(klass, stop, "OnSetTime", {CorlibClass(&CorlibClassCache::single)});
    callbacks.onSetPlayState = FindCallback(klass, stop, "OnSetPlayState", {DirectorClass("PlayState")});
    return callbacks;
}

bool HasAny(const ScriptPlayableCallbacks& callbacks)
{
    return callbacks.prepareFrame || callbacks.processFrame || callbacks.onSetTime || callbacks.onSetPlayState;
}
} // namespace

int16_t ScriptPlayableCallbackCache::GetScriptCallbackIndex(MonoClass* klass)
{
    if (!klass)
        return -1;
    auto found = m_Indices.find(klass);
    if (found != m_Indices.end())
        return found->second;
    MonoClass* stop = PlayableClass();
    MonoClass* key = SkipParameterizedClasses(klass, stop);
    found = m_Indices.find(key);
    if (found != m_Indices.end())
        return found->second;

    const ScriptPlayableCallbacks callbacks = FindCallbacks(key, stop);
    // The index is 16 bits wide: a class past the last index is treated as having no callbacks.
    int16_t index = -1;
    if (HasAny(callbacks) && m_Callbacks.size() < static_cast<size_t>(std::numeric_limits<int16_t>::max())) {
        m_Callbacks.push_back(callbacks);
        index = static_cast<int16_t>(m_Callbacks.size());
    }
    m_Indices[key] = index;
    return index;
}

const ScriptPlayableCallbacks* ScriptPlayableCallbackCache::GetScriptCallbacks(int16_t index) const
{
    if (index <= 0 || static_cast<size_t>(index) > m_Callbacks.size())
        return nullptr;
    return &m_Callbacks[static_cast<size_t>(index) - 1];
}

void ScriptPlayableCallbackCache::Clear()
{
    m_Indices.clear();
    m_Callbacks.clear();
    m_Callbacks.shrink_to_fit();
}

void SetPlayableManagerHooks(const PlayableManagerHooks* hooks)
{
    g_Hooks = hooks;
}

const PlayableManagerHooks* GetPlayableManagerHooks()
{
    return g_Hooks;
}
