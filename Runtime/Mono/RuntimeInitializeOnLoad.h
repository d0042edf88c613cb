#pragma once

#include "Runtime/Objects/RuntimeInitializeMethodSource.h"

#include <cstdint>
#include <vector>

class Scene;

// Static script methods designated to run once around the awakening of the first scene. The handlers run only for
// load modes 2 and 4, the engine list before the game list, over the installed RuntimeInitializeMethodSource.
void RegisterRuntimeInitializeOnLoadHandlers();
void UnregisterRuntimeInitializeOnLoadHandlers();
void RuntimeInitializeBeforeSceneAwake(Scene* scene, void* loadedObjects, int loadMode);
void RuntimeInitializeAfterSceneAwake(Scene* scene, void* loadedObjects, int loadMode);

// Each method in order: an index outside its lists is skipped with one error, a missing class or method silently;
// an exception is logged and the next method runs.
void ExecuteRuntimeInitializeMethods(const RuntimeInitializeMethodSource& source, const std::vector<int32_t>& order);
