// Internal calls of OrbelEngine.AssetBundle and AssetBundleManifest (engine object wrappers) and of
// AssetBundleRequest and AssetBundleCreateRequest (pointer wrappers of their load operations).
#include "Runtime/AssetBundles/Scripting/AssetBundleScriptBindings.h"

#include "Runtime/AssetBundles/AssetBundleLoadAssetOperation.h"
#include "Runtime/AssetBundles/AssetBundleLoadOperation.h"
#include "Runtime/AssetBundles/AssetBundleManifest.h"
#include "Runtime/AssetBundles/AssetBundleUnload.h"
#include "Runtime/Mono/ApplicationScriptBindings.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjects.h"

#include <vector>

namespace {
bool IsClassOrSubclass(MonoClass* candidate, MonoClass* wanted)
{
    return candidate && wanted && (candidate == wanted || Mono().mono_class_is_subclass_of(candidate, wanted, false));
}

bool ClassIDMatches(int classID, const void* data)
{
    ScriptingManager* manager = GetScriptingManager();
    MonoClass* klass = manager ? manager->GetClassForClassID(classID) : nullptr;
    return IsClassOrSubclass(klass, static_cast<MonoClass*>(const_cast<void*>(data)));
}

bool ObjectMatches(Object& object, const void* data)
{
    MonoObject* wrapper = ScriptingWrapperFor(&object);
    return wrapper &&
           IsClassOrSubclass(Mono().mono_object_get_class(wrapper), static_cast<MonoClass*>(const_cast<void*>(data)));
}

MonoArray* NewStringArray(const std::vector<EngineString>& texts)
{
    MonoArray* array = NewScriptingArray(GetScriptingManager()->GetCorlibClassCache().string, texts.size());
    if (!array)
        return nullptr;
    for (size_t index = 0; index < texts.size(); ++index)
        Mono().mono_gc_wbarrier_generic_store(Mono().mono_array_addr_with_size(array, sizeof(MonoObject*), index),
                                              reinterpret_cast<MonoObject*>(ScriptingStringFromUTF8WithLength(
                                                  texts[index].c_str(), texts[index].size())));
    return array;
}

MonoArray* NewObjectArray(const std::vector<Object*>& objects)
{
    return FillScriptingObjectArray(GetCommonScriptingClasses().object, objects.data(), objects.size());
}

// Asset loads refuse a streamed-scene bundle before anything else.
AssetBundle& LoadableBundle(MonoObject* self)
{
    AssetBundle& bundle = ScriptingThis<AssetBundle>(self);
    if (bundle.IsStreamedSceneAssetBundle())
        RaiseInvalidOperationException("This method cannot be used on a streamed scene AssetBundle.");
    return bundle;
}

// ---- AssetBundle ----

MonoObject* AssetBundle_get_mainAsset(MonoObject* self)
{
    return ScriptingWrapperFor(ScriptingThis<AssetBundle>(self).GetMainAsset());
}

int32_t AssetBundle_get_isStreamedSceneAssetBundle(MonoObject* self)
{
    return ScriptingThis<AssetBundle>(self).IsStreamedSceneAssetBundle();
}

int32_t AssetBundle_Contains(MonoObject* self, MonoString* name)
{
    AssetBundle& bundle = ScriptingThis<AssetBundle>(self);
    return bundle.Contains(ScriptingStringArg(name).ToUTF8());
}

// Members of an older API, kept so that old scripts still bind: they find nothing.
MonoObject* AssetBundle_Removed()
{
    return nullptr;
}

MonoObject* AssetBundle_LoadAsset_Internal(MonoObject* self, MonoString* name, MonoObject* type)
{
    AssetBundle& bundle = LoadableBundle(self);
    const AssetTypeFilter filter = MakeScriptingTypeFilter(ScriptingClassFromSystemType(type));
    return ScriptingWrapperFor(bundle.LoadAssetOfType(ScriptingStringArg(name).ToUTF8(), filter));
}

MonoArray* AssetBundle_LoadAssetWithSubAssets_Internal(MonoObject* self, MonoString* name, MonoObject* type)
{
    AssetBundle& bundle = LoadableBundle(self);
    const AssetTypeFilter filter = MakeScriptingTypeFilter(ScriptingClassFromSystemType(type));
    std::vector<Object*> found;
    bundle.LoadAssetsOfType(ScriptingStringArg(name).ToUTF8(), filter, found);
    return NewObjectArray(found);
}

MonoObject* NewLoadAssetRequest(MonoObject* self, MonoString* name, MonoObject* type, bool all)
{
    AssetBundle& bundle = LoadableBundle(self);
    const AssetTypeFilter filter = MakeScriptingTypeFilter(ScriptingClassFromSystemType(type));
    AssetBundleLoadAssetOperation* operation =
        AssetBundleLoadAssetOperation::Create(bundle, ScriptingStringArg(name).ToUTF8(), filter, all);
    return NewAsyncOperationWrapperOfClass(operation, GetCommonScriptingClasses().assetBundleRequest);
}

MonoObject* AssetBundle_LoadAssetAsync_Internal(MonoObject* self, MonoString* name, MonoObject* type)
{
    return NewLoadAssetRequest(self, name, type, false);
}

MonoObject* AssetBundle_LoadAssetWithSubAssetsAsync_Internal(MonoObject* self, MonoString* name, MonoObject* type)
{
    return NewLoadAssetRequest(self, name, type, true);
}

MonoArray* AssetBundle_GetAllAssetNames(MonoObject* self)
{
    std::vector<EngineString> names;
    ScriptingThis<AssetBundle>(self).GetAllAssetNames(names);
    return NewStringArray(names);
}

MonoArray* AssetBundle_GetAllScenePaths(MonoObject* self)
{
    std::vector<EngineString> paths;
    ScriptingThis<AssetBundle>(self).GetAllScenePaths(paths);
    return NewStringArray(paths);
}

// The native operation a request wraps; a request without one raises "GetRef".
template <typename Operation> Operation& WrappedOperation(MonoObject* self, MonoClass* klass)
{
    MonoClassField* field = klass ? Mono().mono_class_get_field_from_name(klass, "m_Ptr") : nullptr;
    Operation* operation = nullptr;
    if (self && field)
        Mono().mono_field_get_value(self, field, &operation);
    return ScriptingHandleRef(operation);
}

MonoObject* NewCreateRequest(AssetBundleLoadOperation* operation)
{
    return NewAsyncOperationWrapperOfClass(operation, GetCommonScriptingClasses().assetBundleCreateRequest);
}

MonoObject* AssetBundle_LoadFromMemoryAsync(MonoArray* bytes, uint32_t crc)
{
    if (!bytes)
        return nullptr;
    return NewCreateRequest(
        LoadAssetBundleFromMemoryAsync(ScriptingArrayElements(bytes), ScriptingArrayLength(bytes), crc));
}

MonoObject* AssetBundle_LoadFromMemory(MonoArray* bytes, uint32_t crc)
{
    if (!bytes)
        return nullptr;
    return ScriptingWrapperFor(
        LoadAssetBundleFromMemory(ScriptingArrayElements(bytes), ScriptingArrayLength(bytes), crc));
}

MonoObject* AssetBundle_LoadFromFileAsync(MonoString* path, uint32_t crc, uint64_t offset)
{
    return NewCreateRequest(LoadAssetBundleFromFileAsync(ScriptingStringArg(path).ToUTF8(), crc, offset));
}

MonoObject* AssetBundle_LoadFromFile(MonoString* path, uint32_t crc, uint64_t offset)
{
    return ScriptingWrapperFor(LoadAssetBundleFromFile(ScriptingStringArg(path).ToUTF8(), crc, offset));
}

void AssetBundle_Unload(MonoObject* self, int32_t unloadAllLoadedObjects)
{
    UnloadAssetBundleFiles(&ScriptingThis<AssetBundle>(self), ScriptingBoolArg(unloadAllLoadedObjects));
}

// ---- AssetBundleCreateRequest ----

AssetBundleLoadOperation& CreateRequest(MonoObject* self)
{
    return WrappedOperation<AssetBundleLoadOperation>(self, GetCommonScriptingClasses().assetBundleCreateRequest);
}

MonoObject* AssetBundleCreateRequest_get_assetBundle(MonoObject* self)
{
    return ScriptingWrapperFor(CreateRequest(self).GetBundle());
}

void AssetBundleCreateRequest_DisableCompatibilityChecks(MonoObject* self)
{
    CreateRequest(self).DisableCompatibilityChecks();
}

// ---- AssetBundleRequest ----

AssetBundleLoadAssetOperation& Request(MonoObject* self)
{
    return WrappedOperation<AssetBundleLoadAssetOperation>(self, GetCommonScriptingClasses().assetBundleRequest);
}

MonoObject* AssetBundleRequest_get_asset(MonoObject* self)
{
    return ScriptingWrapperFor(Request(self).GetAsset());
}

MonoArray* AssetBundleRequest_get_allAssets(MonoObject* self)
{
    std::vector<Object*> found;
    Request(self).CollectLoadedAssets(found, false);
    return NewObjectArray(found);
}

// ---- AssetBundleManifest ----

MonoArray* AssetBundleManifest_GetAllAssetBundles(MonoObject* self)
{
    std::vector<EngineString> names;
    ScriptingThis<AssetBundleManifest>(self).GetAllAssetBundles(names);
    return NewStringArray(names);
}

MonoArray* AssetBundleManifest_GetAllAssetBundlesWithVariant(MonoObject* self)
{
    std::vector<EngineString> names;
    ScriptingThis<AssetBundleManifest>(self).GetAllAssetBundlesWithVariant(names);
    return NewStringArray(names);
}

void AssetBundleManifest_INTERNAL_CALL_GetAssetBundleHash(MonoObject* self, MonoString* name, Hash128* value)
{
    AssetBundleManifest& manifest = ScriptingThis<AssetBundleManifest>(self);
    *value = manifest.GetAssetBundleHash(ScriptingStringArg(name).ToUTF8());
}

using DependencyQuery = void (AssetBundleManifest::*)(const EngineString&, std::vector<EngineString>&) const;

MonoArray* QueryDependencies(MonoObject* self, MonoString* name, DependencyQuery query)
{
    AssetBundleManifest& manifest = ScriptingThis<AssetBundleManifest>(self);
    std::vector<EngineString> names;
    (manifest.*query)(ScriptingStringArg(name).ToUTF8(), names);
    return NewStringArray(names);
}

MonoArray* AssetBundleManifest_GetDirectDependencies(MonoObject* self, MonoString* name)
{
    return QueryDependencies(self, name, &AssetBundleManifest::GetDirectDependencies);
}

MonoArray* AssetBundleManifest_GetAllDependencies(MonoObject* self, MonoString* name)
{
    return QueryDependencies(self, name, &AssetBundleManifest::GetAllDependencies);
}

const char* const kAssetBundleNames[] = {
    "OrbelEngine.AssetBundle::get_mainAsset",
    "OrbelEngine.AssetBundle::get_isStreamedSceneAssetBundle",
    "OrbelEngine.AssetBundle::Contains",
    "OrbelEngine.AssetBundle::Load",
    "OrbelEngine.AssetBundle::LoadAsync",
    "OrbelEngine.AssetBundle::LoadAll",
    "OrbelEngine.AssetBundle::LoadAsset_Internal",
    "OrbelEngine.AssetBundle::LoadAssetAsync_Internal",
    "OrbelEngine.AssetBundle::LoadAssetWithSubAssets_Internal",
    "OrbelEngine.AssetBundle::LoadAssetWithSubAssetsAsync_Internal",
    "OrbelEngine.AssetBundle::GetAllAssetNames",
    "OrbelEngine.AssetBundle::GetAllScenePaths",
    "OrbelEngine.AssetBundle::LoadFromMemoryAsync",
    "OrbelEngine.AssetBundle::LoadFromMemory",
    "OrbelEngine.AssetBundle::LoadFromFileAsync",
    "OrbelEngine.AssetBundle::LoadFromFile",
    "OrbelEngine.AssetBundle::Unload",
    "OrbelEngine.AssetBundleCreateRequest::get_assetBundle",
    "OrbelEngine.AssetBundleCreateRequest::DisableCompatibilityChecks",
    "OrbelEngine.AssetBundleRequest::get_asset",
    "OrbelEngine.AssetBundleRequest::get_allAssets",
    "OrbelEngine.AssetBundleManifest::GetAllAssetBundles",
    "OrbelEngine.AssetBundleManifest::GetAllAssetBundlesWithVariant",
    "OrbelEngine.AssetBundleManifest::INTERNAL_CALL_GetAssetBundleHash",
    "OrbelEngine.AssetBundleManifest::GetDirectDependencies",
    "OrbelEngine.AssetBundleManifest::GetAllDependencies",
    nullptr,
};
const void* const kAssetBundleFunctions[] = {
    reinterpret_cast<const void*>(&AssetBundle_get_mainAsset),
    reinterpret_cast<const void*>(&AssetBundle_get_isStreamedSceneAssetBundle),
    reinterpret_cast<const void*>(&AssetBundle_Contains),
    reinterpret_cast<const void*>(&AssetBundle_Removed),
    reinterpret_cast<const void*>(&AssetBundle_Removed),
    reinterpret_cast<const void*>(&AssetBundle_Removed),
    reinterpret_cast<const void*>(&AssetBundle_LoadAsset_Internal),
    reinterpret_cast<const void*>(&AssetBundle_LoadAssetAsync_Internal),
    reinterpret_cast<const void*>(&AssetBundle_LoadAssetWithSubAssets_Internal),
    reinterpret_cast<const void*>(&AssetBundle_LoadAssetWithSubAssetsAsync_Internal),
    reinterpret_cast<const void*>(&AssetBundle_GetAllAssetNames),
    reinterpret_cast<const void*>(&AssetBundle_GetAllScenePaths),
    reinterpret_cast<const void*>(&AssetBundle_LoadFromMemoryAsync),
    reinterpret_cast<const void*>(&AssetBundle_LoadFromMemory),
    reinterpret_cast<const void*>(&AssetBundle_LoadFromFileAsync),
    reinterpret_cast<const void*>(&AssetBundle_LoadFromFile),
    reinterpret_cast<const void*>(&AssetBundle_Unload),
    reinterpret_cast<const void*>(&AssetBundleCreateRequest_get_assetBundle),
    reinterpret_cast<const void*>(&AssetBundleCreateRequest_DisableCompatibilityChecks),
    reinterpret_cast<const void*>(&AssetBundleRequest_get_asset),
    reinterpret_cast<const void*>(&AssetBundleRequest_get_allAssets),
    reinterpret_cast<const void*>(&AssetBundleManifest_GetAllAssetBundles),
    reinterpret_cast<const void*>(&AssetBundleManifest_GetAllAssetBundlesWithVariant),
    reinterpret_cast<const void*>(&AssetBundleManifest_INTERNAL_CALL_GetAssetBundleHash),
    reinterpret_cast<const void*>(&AssetBundleManifest_GetDirectDependencies),
    reinterpret_cast<const void*>(&AssetBundleManifest_GetAllDependencies),
};
static_assert(sizeof(kAssetBundleNames) / sizeof(kAssetBundleNames[0]) ==
                  sizeof(kAssetBundleFunctions) / sizeof(kAssetBundleFunctions[0]) + 1,
              "one function per name");
} // namespace

AssetTypeFilter MakeScriptingTypeFilter(MonoClass* klass)
{
    AssetTypeFilter filter;
    filter.matchesClassID = &ClassIDMatches;
    filter.matchesObject = &ObjectMatches;
    filter.data = klass;
    return filter;
}

void RegisterAssetBundleScriptBindings()
{
    RegisterInternalCallFamily(kAssetBundleNames, kAssetBundleFunctions);
}
