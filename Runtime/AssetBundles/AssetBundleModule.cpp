#include "Runtime/AssetBundles/Scripting/AssetBundleScriptBindings.h"
#include "Runtime/Foundation/Utilities/ModuleCallbacks.h"
#include "Runtime/Mono/InternalCalls.h"

namespace {
// Bundles are no optional module: their family joins the other added families from here.
struct AssetBundleBindingsRegistrar
{
    AssetBundleBindingsRegistrar() { AddInternalCallRegistration(&RegisterAssetBundleScriptBindings); }
} g_AssetBundleBindings;
} // namespace
