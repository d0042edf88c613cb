#pragma once

class Object;

// What the collection of unused assets needs of the scripting runtime: a walk of the managed heap that reports
// the engine objects it reaches, and the script teardown of a behaviour about to go. The runtime installs it;
// without it the managed walk is off, and with the managed walk asked for, every object that has a managed
// wrapper counts as reached (nothing managed code may still hold is deleted).
struct UnusedAssetsScripting
{
    using MarkObjects = void (*)(const int* instanceIDs, int count, void* context);

    void* (*begin)(int capacity, MarkObjects markObjects, void* context);
    void (*fromStatics)(void* state);
    // From a behaviour's managed wrapper and its running coroutines.
    void (*fromRoot)(void* state, Object& behaviour);
    void (*end)(void* state);
    void (*teardownBehaviour)(Object& behaviour);
};
void SetUnusedAssetsScripting(const UnusedAssetsScripting* scripting);

// Destroys every loaded object that nothing live refers to, on the calling (main) thread, and logs the count
// and the time of each phase.
void UnloadUnusedAssets(bool includeManaged);
