#include "Runtime/Mono/RuntimeInitializeOnLoad.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace {
// The first scene of the player loads with mode 2; mode 4 is the other start-up load.
bool RunsAtLoadMode(int loadMode)
{
    return loadMode == 2 || loadMode == 4;
}

void RunOrders(int loadMode, RuntimeInitializeMethodSource::Order engineOrder,
               RuntimeInitializeMethodSource::Order gameOrder)
{
    const RuntimeInitializeMethodSource* source = GetRuntimeInitializeMethodSource();
    if (!RunsAtLoadMode(loadMode) || !source)
        return;
    ExecuteRuntimeInitializeMethods(*source, source->CopyOrder(engineOrder));
    ExecuteRuntimeInitializeMethods(*source, source->CopyOrder(gameOrder));
}
} // namespace

void RegisterRuntimeInitializeOnLoadHandlers()
{
    EngineEventCallbacks& events = EngineEventCallbacks::Get();
    events.sceneObjectsLoaded.Register(&RuntimeInitializeBeforeSceneAwake);
    events.afterSceneObjectsLoaded.Register(&RuntimeInitializeAfterSceneAwake);
}

void UnregisterRuntimeInitializeOnLoadHandlers()
{
    EngineEventCallbacks& events = EngineEventCallbacks::Get();
    events.sceneObjectsLoaded.Unregister(&RuntimeInitializeBeforeSceneAwake);
    events.afterSceneObjectsLoaded.Unregister(&RuntimeInitializeAfterSceneAwake);
}

void RuntimeInitializeBeforeSceneAwake(Scene*, void*, int loadMode)
{
    RunOrders(loadMode, RuntimeInitializeMethodSource::kBeforeSceneEngine, RuntimeInitializeMethodSource::kBeforeScene);
}

void RuntimeInitializeAfterSceneAwake(Scene*, void*, int loadMode)
{
    RunOrders(loadMode, RuntimeInitializeMethodSource::kAfterSceneEngine, RuntimeInitializeMethodSource::kAfterScene);
}

void ExecuteRuntimeInitializeMethods(const RuntimeInitializeMethodSource& source, const std::vector<int32_t>& order)
{
    MonoManager* manager = GetMonoManager();
    for (int32_t index : order) {
        RuntimeInitializeMethodName name;
        if (!source.ResolveMethod(index, name)) {
            const EngineString text =
                FormatString("Skipping the runtime initialise method %d: its stored data refers outside its lists.",
                             static_cast<int>(index));
            ORBEL_ERROR(text.c_str());
            continue;
        }
        MonoClass* klass = manager ? manager->GetScriptClass(name.className, name.nameSpace, name.assembly) : nullptr;
        if (!klass)
            continue;
        ManagedCall call(FindMethodInClass(klass, name.methodName, -1, 0));
        if (!call.HasMethod())
            continue;
        // Checked: a designated method that takes an instance or parameters is reported, not called.
        call.InvokeChecked();
    }
}
