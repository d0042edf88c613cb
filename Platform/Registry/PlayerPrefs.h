#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <cstdint>

// The player's persistent preferences: integers, floats and strings under text keys, one registry value each
// below the current user's "Software\<company>\<product>" key (the player settings' names). Nothing is
// cached: every call opens the key, does one thing and closes it, so Save has nothing to do. No call raises.
class PlayerPrefs
{
public:
    // False when the key cannot be opened or created, or the value cannot be written.
    static bool SetInt(const EngineString& key, int32_t value);
    static bool SetFloat(const EngineString& key, float value);
    static bool SetString(const EngineString& key, const EngineString& value);

    // The stored value when it has an accepted type and size, otherwise the default.
    static int32_t GetInt(const EngineString& key, int32_t defaultValue = 0);
    static float GetFloat(const EngineString& key, float defaultValue = 0.0f);
    static EngineString GetString(const EngineString& key, const EngineString& defaultValue = EngineString());

    static bool HasKey(const EngineString& key);
    // Removes the hashed and the bare-named value; the game's key is created when missing.
    static void DeleteKey(const EngineString& key);
    // Removes the game's key with everything below it.
    static void DeleteAll();
    static void Save() {}

    // 5381, then per byte: times 33, exclusive-or the byte read as signed and sign-extended.
    static uint32_t HashKey(const EngineString& key);
    // key + "_h" + the hash in unsigned decimal.
    static EngineString GetValueName(const EngineString& key);
};

// Preference keys the player itself uses.
constexpr const char* kScreenWidthPreference = "Screenmanager Resolution Width";
constexpr const char* kScreenHeightPreference = "Screenmanager Resolution Height";
constexpr const char* kFullscreenPreference = "Screenmanager Is Fullscreen mode";
constexpr const char* kStereo3DPreference = "Screenmanager Stereo 3D";
constexpr const char* kGraphicsQualityPreference = "OrbelGraphicsQuality";
constexpr const char* kSelectMonitorPreference = "OrbelSelectMonitor";
