#pragma once

#include "Runtime/Animation/Director/FrameData.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>
#include <map>
#include <vector>

class Playable;

// The frame methods a script playable class declares; each may be empty.
struct ScriptPlayableCallbacks
{
    ScriptingMethod prepareFrame;
    ScriptingMethod processFrame;
    ScriptingMethod onSetTime;
    ScriptingMethod onSetPlayState;
};

// What script frame methods receive: the managed FrameData value type's layout.
struct ScriptFrameData
{
    int32_t updateId;
    double time;
    double lastTime;
    float timeScale;
};

ScriptFrameData MakeScriptFrameData(const FrameData& data);

// Which script classes declare frame methods, looked up once per class. Methods the engine's Playable class
// declares itself never count. Main thread only.
class ScriptPlayableCallbackCache
{
public:
    // -1 when the class (or the class it stands for) declares none of the four, else the entry's 1-based index.
    int16_t GetScriptCallbackIndex(MonoClass* klass);
    // Null for an index that names no entry.
    const ScriptPlayableCallbacks* GetScriptCallbacks(int16_t index) const;
    void Clear();

private:
    std::map<MonoClass*, int16_t> m_Indices;
    std::vector<ScriptPlayableCallbacks> m_Callbacks;
};

// What nodes need of the director's manager, which installs it when it is created and removes it (null) when it
// goes: the callback cache and where script-created nodes are announced. Without it a node has no script
// callbacks and is not announced.
struct PlayableManagerHooks
{
    ScriptPlayableCallbackCache* callbacks;
    void (*announce)(Playable* node);
};
void SetPlayableManagerHooks(const PlayableManagerHooks* hooks);
const PlayableManagerHooks* GetPlayableManagerHooks();
