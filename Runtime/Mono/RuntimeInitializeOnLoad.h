#pragma once

#include <cstdint>
#include <vector>

// Static script methods designated to run once around the awakening of the first scene. The stored lists belong
// to a settings manager above this area; it hands them over through RuntimeInitializeMethodSource.

struct RuntimeInitializeMethodName
{
    const char* assembly = nullptr;
    const char* nameSpace = nullptr;
    const char* className = nullptr;
    const char* methodName = nullptr;
};

class RuntimeInitializeMethodSource
{
public:
    enum Order : int
    {
        kBeforeSceneEngine,
        kAfterSceneEngine,
        kBeforeScene,
        kAfterScene,
    };

    virtual ~RuntimeInitializeMethodSource() = default;
    virtual std::vector<int32_t> CopyOrder(Order order) const = 0;
    // The names of one method; false when an index on the way leads outside its list (stored data is outside input).
    virtual bool ResolveMethod(int32_t methodIndex, RuntimeInitializeMethodName& out) const = 0;
};

// The seam: where the handlers find the loaded source (null when there is none).
using RuntimeInitializeSourceGetter = const RuntimeInitializeMethodSource* (*)();
void SetRuntimeInitializeMethodSource(RuntimeInitializeSourceGetter getter);

// Registered with the engine events around a scene's awakening; they run only for load modes 2 and 4, the engine
// list before the game list.
void RegisterRuntimeInitializeOnLoadHandlers();
void UnregisterRuntimeInitializeOnLoadHandlers();
void RuntimeInitializeBeforeSceneAwake(class Scene* scene, void* loadedObjects, int loadMode);
void RuntimeInitializeAfterSceneAwake(class Scene* scene, void* loadedObjects, int loadMode);

// Each method in order: an index outside its lists is skipped with one error, a missing class or method silently;
// an exception is logged and the next method runs.
void ExecuteRuntimeInitializeMethods(const RuntimeInitializeMethodSource& source, const std::vector<int32_t>& order);
