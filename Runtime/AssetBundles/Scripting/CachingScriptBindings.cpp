#include "Runtime/AssetBundles/Scripting/CachingScriptBindings.h"

#include "Runtime/AssetBundles/CachingManager.h"
#include "Runtime/Files/FileSystemTypes.h"
#include "Runtime/Foundation/Utilities/UnicodeConversion.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingManager.h"

#include <algorithm>
#include <cstring>

namespace {
// The managed CacheIndex value: name, bytes used, expires.
struct CacheIndexRecord
{
    MonoString* name;
    int32_t bytesUsed;
    int32_t expires;
};

BundleCache& CurrentCache()
{
    return GetCachingManager().GetCurrentCache();
}

int32_t Caching_get_enabled()
{
    return ScriptingBool(GetCachingManager().GetEnabled());
}

void Caching_set_enabled(int32_t value)
{
    GetCachingManager().SetEnabled(ScriptingBoolArg(value));
}

int32_t Caching_get_compressionEnabled()
{
    return ScriptingBool(GetCachingManager().GetCompressionEnabled());
}

void Caching_set_compressionEnabled(int32_t value)
{
    GetCachingManager().SetCompressionEnabled(ScriptingBoolArg(value));
}

int32_t Caching_get_ready()
{
    return ScriptingBool(CurrentCache().IsReady());
}

int64_t Caching_get_spaceOccupied()
{
    return CurrentCache().GetSpaceOccupied();
}

int64_t Caching_get_spaceFree()
{
    return int64_t(CurrentCache().GetSpaceFree());
}

int64_t Caching_get_maximumAvailableDiskSpace()
{
    return CurrentCache().GetMaximumAvailableDiskSpace();
}

void Caching_set_maximumAvailableDiskSpace(int64_t bytes)
{
    CurrentCache().SetMaximumAvailableDiskSpace(bytes);
}

int32_t Caching_get_expirationDelay()
{
    return CurrentCache().GetExpirationDelay();
}

void Caching_set_expirationDelay(int32_t seconds)
{
    CurrentCache().SetExpirationDelay(seconds);
}

int32_t Caching_CleanCache()
{
    return ScriptingBool(CurrentCache().CleanCache());
}

// A script's folder name, NULs and all: the usual conversion ends at a NUL, and "gone\0/.." cut there names
// "gone". Past a path's length nothing is converted: so long a name stays too long to name anything.
EngineString ScriptingFolderName(MonoString* string)
{
    EngineString text;
    if (string) {
        const auto* characters = reinterpret_cast<const char16_t*>(ScriptingStringCharacters(string));
        const size_t length = std::min<size_t>(size_t(ScriptingStringLength(string)), kMaxFilePathLength + 1);
        ConvertUTF16toUTF8(std::u16string_view(characters, length), text);
    }
    return text;
}

int32_t Caching_CleanNamedCache(MonoString* name)
{
    return ScriptingBool(GetCachingManager().CleanNamedCacheFromScript(ScriptingFolderName(name)));
}

int32_t Caching_INTERNAL_CALL_IsVersionCached(MonoString* url, const Hash128* hash)
{
    Hash128 version = hash ? *hash : Hash128();
    return ScriptingBool(GetCachingManager().IsVersionCached(ScriptingStringArg(url).ToUTF8(), version));
}

int32_t Caching_INTERNAL_CALL_MarkAsUsed(MonoString* url, const Hash128* hash)
{
    Hash128 version = hash ? *hash : Hash128();
    return ScriptingBool(GetCachingManager().MarkAsUsed(ScriptingStringArg(url).ToUTF8(), version));
}

// One record per cache of the list; bytes used held at the int32 limit rather than wrapped.
MonoArray* Caching_get_index()
{
    MonoClass* klass = GetScriptingClass(kEngineAssemblyName, "OrbelEngine", "CacheIndex");
    if (!klass)
        return nullptr;
    const BundleCacheList& caches = GetCachingManager().GetCacheList();
    MonoArray* array = NewScriptingArray(klass, caches.size());
    if (!array || ScriptingArrayElementSize(array) != sizeof(CacheIndexRecord))
        return array;
    MonoEntryPoints& mono = g_MonoEntryPoints;
    for (size_t index = 0; index < caches.size(); ++index) {
        BundleCache& cache = *caches[index];
        uint8_t* element = ScriptingArrayElements(array) + index * sizeof(CacheIndexRecord);
        int32_t bytesUsed = int32_t(std::min<int64_t>(cache.GetSpaceOccupied(), INT32_MAX));
        int32_t expires = int32_t(uint32_t(uint64_t(cache.GetExpirationTime())));
        std::memcpy(element + offsetof(CacheIndexRecord, bytesUsed), &bytesUsed, sizeof(bytesUsed));
        std::memcpy(element + offsetof(CacheIndexRecord, expires), &expires, sizeof(expires));
        MonoString* name = ScriptingStringFromUTF8(cache.GetName().c_str());
        mono.mono_gc_wbarrier_generic_store(element + offsetof(CacheIndexRecord, name),
                                            reinterpret_cast<MonoObject*>(name));
    }
    return array;
}

int32_t Caching_GetVersionFromCache(MonoString*)
{
    return -1;
}

int32_t Caching_DeleteFromCache(MonoString*)
{
    return 0;
}

const char* const kCachingNames[] = {
    "OrbelEngine.Caching::get_enabled",
    "OrbelEngine.Caching::set_enabled",
    "OrbelEngine.Caching::get_compressionEnabled",
    "OrbelEngine.Caching::set_compressionEnabled",
    "OrbelEngine.Caching::get_ready",
    "OrbelEngine.Caching::get_spaceOccupied",
    "OrbelEngine.Caching::get_spaceUsed",
    "OrbelEngine.Caching::get_spaceFree",
    "OrbelEngine.Caching::get_spaceAvailable",
    "OrbelEngine.Caching::get_maximumAvailableDiskSpace",
    "OrbelEngine.Caching::set_maximumAvailableDiskSpace",
    "OrbelEngine.Caching::get_expirationDelay",
    "OrbelEngine.Caching::set_expirationDelay",
    "OrbelEngine.Caching::CleanCache",
    "OrbelEngine.Caching::CleanNamedCache",
    "OrbelEngine.Caching::INTERNAL_CALL_IsVersionCached",
    "OrbelEngine.Caching::INTERNAL_CALL_MarkAsUsed",
    "OrbelEngine.Caching::get_index",
    "OrbelEngine.Caching::GetVersionFromCache",
    "OrbelEngine.Caching::DeleteFromCache",
    nullptr,
};

const void* const kCachingFunctions[] = {
    InternalCallEntry(&Caching_get_enabled),
    InternalCallEntry(&Caching_set_enabled),
    InternalCallEntry(&Caching_get_compressionEnabled),
    InternalCallEntry(&Caching_set_compressionEnabled),
    InternalCallEntry(&Caching_get_ready),
    InternalCallEntry(&Caching_get_spaceOccupied),
    InternalCallEntry(&Caching_get_spaceOccupied),
    InternalCallEntry(&Caching_get_spaceFree),
    InternalCallEntry(&Caching_get_spaceFree),
    InternalCallEntry(&Caching_get_maximumAvailableDiskSpace),
    InternalCallEntry(&Caching_set_maximumAvailableDiskSpace),
    InternalCallEntry(&Caching_get_expirationDelay),
    InternalCallEntry(&Caching_set_expirationDelay),
    InternalCallEntry(&Caching_CleanCache),
    InternalCallEntry(&Caching_CleanNamedCache),
    InternalCallEntry(&Caching_INTERNAL_CALL_IsVersionCached),
    InternalCallEntry(&Caching_INTERNAL_CALL_MarkAsUsed),
    InternalCallEntry(&Caching_get_index),
    InternalCallEntry(&Caching_GetVersionFromCache),
    InternalCallEntry(&Caching_DeleteFromCache),
};
} // namespace

void RegisterCachingScriptBindings()
{
    RegisterInternalCallFamily(kCachingNames, kCachingFunctions);
}
