#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <vector>

class AssetBundle;

// Ends a loaded bundle: out of the registry, its objects destroyed (unloadAllLoadedObjects) or only forgotten by
// their files (they live on, and a new load of the bundle makes new ones), the AssetBundle object destroyed, its
// files closed, its archive unmounted and released, and its data folder unlocked (a cache entry) or deleted.
// A bundle unloaded already reports "Resource file has already been unloaded.".
void UnloadAssetBundleFiles(AssetBundle* bundle, bool unloadAllLoadedObjects);
// Closes the serialized files of the paths.
void UnloadSerializedFileList(const std::vector<EngineString>& paths);
