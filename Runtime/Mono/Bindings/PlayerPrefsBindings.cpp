// Internal calls of OrbelEngine.PlayerPrefs: the managed texts become UTF-8 and go to the preference store.
#include "Platform/Registry/PlayerPrefs.h"
#include "Runtime/Mono/ScriptingBindings.h"

namespace {
int32_t PlayerPrefs_TrySetInt(MonoString* key, int32_t value)
{
    return PlayerPrefs::SetInt(ScriptingStringArg(key).ToUTF8(), value);
}

int32_t PlayerPrefs_TrySetFloat(MonoString* key, float value)
{
    return PlayerPrefs::SetFloat(ScriptingStringArg(key).ToUTF8(), value);
}

int32_t PlayerPrefs_TrySetSetString(MonoString* key, MonoString* value)
{
    return PlayerPrefs::SetString(ScriptingStringArg(key).ToUTF8(), ScriptingStringArg(value).ToUTF8());
}

int32_t PlayerPrefs_GetInt(MonoString* key, int32_t defaultValue)
{
    return PlayerPrefs::GetInt(ScriptingStringArg(key).ToUTF8(), defaultValue);
}

float PlayerPrefs_GetFloat(MonoString* key, float defaultValue)
{
    return PlayerPrefs::GetFloat(ScriptingStringArg(key).ToUTF8(), defaultValue);
}

MonoString* PlayerPrefs_GetString(MonoString* key, MonoString* defaultValue)
{
    const EngineString text =
        PlayerPrefs::GetString(ScriptingStringArg(key).ToUTF8(), ScriptingStringArg(defaultValue).ToUTF8());
    return ScriptingStringFromUTF8WithLength(text.data(), text.size());
}

int32_t PlayerPrefs_HasKey(MonoString* key)
{
    return PlayerPrefs::HasKey(ScriptingStringArg(key).ToUTF8());
}

void PlayerPrefs_DeleteKey(MonoString* key)
{
    PlayerPrefs::DeleteKey(ScriptingStringArg(key).ToUTF8());
}

void PlayerPrefs_DeleteAll()
{
    PlayerPrefs::DeleteAll();
}

void PlayerPrefs_Save()
{
    PlayerPrefs::Save();
}

const char* const kPlayerPrefsNames[] = {
    "OrbelEngine.PlayerPrefs::TrySetInt",
    "OrbelEngine.PlayerPrefs::TrySetFloat",
    "OrbelEngine.PlayerPrefs::TrySetSetString",
    "OrbelEngine.PlayerPrefs::GetInt",
    "OrbelEngine.PlayerPrefs::GetFloat",
    "OrbelEngine.PlayerPrefs::GetString",
    "OrbelEngine.PlayerPrefs::HasKey",
    "OrbelEngine.PlayerPrefs::DeleteKey",
    "OrbelEngine.PlayerPrefs::DeleteAll",
    "OrbelEngine.PlayerPrefs::Save",
    nullptr,
};

const void* const kPlayerPrefsFunctions[] = {
    reinterpret_cast<const void*>(&PlayerPrefs_TrySetInt),
    reinterpret_cast<const void*>(&PlayerPrefs_TrySetFloat),
    reinterpret_cast<const void*>(&PlayerPrefs_TrySetSetString),
    reinterpret_cast<const void*>(&PlayerPrefs_GetInt),
    reinterpret_cast<const void*>(&PlayerPrefs_GetFloat),
    reinterpret_cast<const void*>(&PlayerPrefs_GetString),
    reinterpret_cast<const void*>(&PlayerPrefs_HasKey),
    reinterpret_cast<const void*>(&PlayerPrefs_DeleteKey),
    reinterpret_cast<const void*>(&PlayerPrefs_DeleteAll),
    reinterpret_cast<const void*>(&PlayerPrefs_Save),
};
static_assert(sizeof(kPlayerPrefsNames) / sizeof(kPlayerPrefsNames[0]) ==
                  sizeof(kPlayerPrefsFunctions) / sizeof(kPlayerPrefsFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterPlayerPrefsBindings()
{
    RegisterInternalCallFamily(kPlayerPrefsNames, kPlayerPrefsFunctions);
}
