#include "Runtime/AssetBundles/Scripting/AssetBundleScriptBindings.h"
#include "Runtime/Foundation/Utilities/ModuleCallbacks.h"
#include "Runtime/Mono/InternalCalls.h"

namespace {
void RegisterAssetBundleModuleCallbacks()
{
    AddInternalCallRegistration(&RegisterAssetBundleScriptBindings);
}

ModuleCallbackRegistrar g_AssetBundleModule(&RegisterAssetBundleModuleCallbacks);
} // namespace
