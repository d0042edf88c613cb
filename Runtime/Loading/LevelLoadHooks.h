#pragma once

// Steps of finishing a single scene load that belong to the player above the loading code. Engine
// initialisation installs them; a missing hook is skipped.
struct LevelLoadHooks
{
    void (*resetInputAxes)();    // before the new scene's objects wake
    void (*completeLevelLoad)(); // after they woke (CompleteLevelLoad)
    void (*didLoadLevel)();      // last: restarts the time since level load (TimeManager::DidLoadLevel)
};

// Hide flag 4 (bit 16 of the flags word): the object outlives the loads and the clean-up that replace its scene.
constexpr int kHideFlagKeptOnLoad = 4;

// Null removes them. The table must outlive its installation.
void SetLevelLoadHooks(const LevelLoadHooks* hooks);
const LevelLoadHooks* GetLevelLoadHooks();

// Destroys the objects of the scenes a single load replaces (everything not stored in a file and not kept),
// unloads those scenes and logs "UnloadTime: %f ms".
void UnloadTime();
