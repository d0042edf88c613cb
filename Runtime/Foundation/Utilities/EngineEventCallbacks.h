#pragma once

#include "Runtime/Foundation/Logging/LogTypes.h"
#include "Runtime/Foundation/Utilities/CallbackArray.h"

class Scene;

// Shapes of the engine event callbacks. Arguments whose types live in higher areas travel as opaque pointers.
using EngineEventCallback = void (*)();
using SceneEventCallback = void (*)(Scene* scene);
using SceneObjectsLoadedCallback = void (*)(Scene* scene, void* loadedObjects, int loadMode);
using UnloadUnusedAssetsCallback = void (*)(void* unloadData);
using PauseStateCallback = void (*)(bool paused);
using CameraEventCallback = void (*)(void* camera);
using CullingEventCallback = void (*)(void* first, void* second);
using RenderNodesCallback = void (*)(void* output, int flag, void* data);
using ActiveSceneChangedCallback = void (*)(Scene* previous, Scene* next);
using GraphicsDeviceEventCallback = void (*)(int deviceEvent);

constexpr int kRendererKindCount = 11;

// The process-wide record of engine event registries, in registry order. A module's initialiser registers
// into the registry of its event; the owner of the event walks it. Constant-initialised, so registering works
// from the first static initialiser on, and nothing clears it at shutdown.
struct EngineEventCallbacks
{
    CallbackArray<EngineEventCallback> levelLoaded;                     // 0: last step of loading a level
    CallbackArray<EngineEventCallback> didReloadScripts;                // 1
    CallbackArray<SceneEventCallback> sceneUnloading;                   // 2
    CallbackArray<EngineEventCallback> didUnloadPreviousLevelResources; // 3
    CallbackArray<EngineEventCallback> beforeLoadingThreadOperation;    // 4: fired on the loading thread
    CallbackArray<SceneObjectsLoadedCallback> sceneObjectsLoaded;       // 5
    CallbackArray<SceneObjectsLoadedCallback> afterSceneObjectsLoaded;  // 6
    CallbackArray<UnloadUnusedAssetsCallback> markUnusedAssets;         // 7
    CallbackArray<EngineEventCallback> levelObjectsIntegrated;          // 8: before levelLoaded
    CallbackArray<EngineEventCallback> reserved9;                       // 9
    CallbackArray<EngineEventCallback> globalGameManagersLoaded;        // 10
    CallbackArray<EngineEventCallback> beforeGfxDeviceCreated;          // 11
    CallbackArray<EngineEventCallback> graphicsInitialized;             // 12
    CallbackArray<EngineEventCallback> beforeCleanupObjects;            // 13
    CallbackArray<EngineEventCallback> afterCleanupObjects;             // 14
    CallbackArray<EngineEventCallback> reserved15;                      // 15
    CallbackArray<EngineEventCallback> reserved16;                      // 16
    CallbackArray<EngineEventCallback> reserved17;                      // 17
    CallbackArray<EngineEventCallback> reserved18;                      // 18
    CallbackArray<EngineEventCallback> audioConfigurationChanged;       // 19
    CallbackArray<PauseStateCallback> pauseStateChanged;                // 20
    CallbackArray<EngineEventCallback> quitting;                        // 21
    CallbackArray<EngineEventCallback> reserved22;                      // 22
    CallbackArray<EngineEventCallback> reserved23;                      // 23
    CallbackArray<EngineEventCallback> unfired24;                       // 24: registered into, never fired
    CallbackArray<CameraEventCallback> cameraEvent25;                   // 25: a script-requested camera render
    CallbackArray<CameraEventCallback> cameraEvent26;                   // 26
    CallbackArray<CullingEventCallback> cullingEvent;                   // 27
    CallbackArray<RenderNodesCallback> renderNodes[kRendererKindCount]; // 28 + renderer kind
    CallbackArray<LogMessageCallback> logMessage;                       // 39: fired on the reporting thread
    CallbackArray<ActiveSceneChangedCallback> activeSceneChanged;       // 40
    CallbackArray<GraphicsDeviceEventCallback> graphicsDeviceEvent;     // 41

    static EngineEventCallbacks& Get();
};
