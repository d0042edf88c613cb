#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

class AsyncOperation;

// The engine comes up in two halves (without, then with graphics) and goes down in one (CleanupEngine, from the
// quit sequence). Main thread only.

bool PlayerInitEngineNoGraphics(const EngineString& dataFolder, const EngineString& applicationDataFolder);
bool InitializeEngineNoGraphics();
bool PlayerInitEngineGraphics(bool unused = false);
// Once: later calls return true and do nothing until CleanupEngine.
bool InitializeEngineGraphics();
bool IsEngineGraphicsInitialized();

void PlayerLoadFirstScene();
// The load operation when async (the caller owns one reference), else null.
AsyncOperation* LoadFirstScene(bool async);

void CleanupEngine();
void CleanupAllObjects();
// The managers' step of CleanupAllObjects: slots 26 down to 1 are destroyed and cleared; PlayerSettings (slot 0)
// stays as the last manager alive.
void DestroyManagersExceptPlayerSettings();
// After a scene was integrated (called through the loading code).
void CompleteLevelLoad();
void UnloadFileObjects(const EngineString& path);

// Once the data folder's archive ("data.orbel3d") is mounted, its nodes answer paths of the data folder before the
// disk does. Prints why it could not be; a folder without the archive is left as it was.
void MountPlayerDataArchive(const EngineString& dataFolder, const EngineString& archivePath);
void RegisterBuiltinResourcePaths(const EngineString& dataFolder);
