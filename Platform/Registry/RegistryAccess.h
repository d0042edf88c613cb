#pragma once

#include "Platform/Registry/Registry.h"

// Reading a DWORD or a text from the current user's, the machine's or the classes' hive and writing a text to
// the current user's. Every key opened is closed before returning; a missing key or value, a wrong type or size
// gives "not found" and the caller's default. With use32BitView the key is opened once in the 32-bit view;
// without it a plain open that fails is tried once more in the 64-bit view.

bool RegistryReadDword(HKEY root, const char* key, const char* name, DWORD& value, bool use32BitView);
bool RegistryReadString(HKEY root, const char* key, const char* name, EngineString& text, bool use32BitView);
bool RegistryWriteString(HKEY root, const char* key, const char* name, const char* text, bool use32BitView);
// Current user, else local machine, else classes root, else the default (empty when null).
EngineString RegistryReadStringAnyRoot(const char* key, const char* name, const char* defaultText,
                                       bool use32BitView);

DWORD GetRegistryDword(const char* key, const char* name, DWORD defaultValue, bool use32BitView);
EngineString GetRegistryString(const char* key, const char* name, const char* defaultText, bool use32BitView);
bool SetRegistryString(const char* key, const char* name, const char* text, bool use32BitView);

// Yes/no flags of the player's key "Software\\Orbel\\OrbelStandalone" in the current user's hive: stored as "yes"
// or "no"; exactly those texts read as true and false, anything else (a missing value, "YES") as the default.
constexpr const char* kPlayerRegistryKey = "Software\\Orbel\\OrbelStandalone";
bool SetRegistryYesNo(const char* name, bool flag);
bool GetRegistryYesNo(const char* name, bool defaultFlag);

// "%NAME%" replaced by the environment variable's value; unknown names stay as written. False when the
// result would exceed maxLength characters.
bool ExpandEnvironmentStrings(const EngineString& text, EngineString& out, size_t maxLength);
