#pragma once

#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/Mono/ScriptingTypes.h"

// Enters the internal calls of AssetBundle, AssetBundleRequest and AssetBundleManifest into the scripting runtime.
void RegisterAssetBundleScriptBindings();

// Assets whose managed class is the class or derives from it (by the managed class of their stored class before
// they load, by their wrapper's class once loaded).
AssetTypeFilter MakeScriptingTypeFilter(MonoClass* klass);
