#pragma once

#include "Platform/Win32/ErrorCodes.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <cstdint>

// The registry calls the player makes, over keys with typed values and the Windows result codes. Names compare
// ASCII-case-insensitively; texts are UTF-8 throughout (there is no separate wide form). Current-user keys
// below "Software\<company>\<product>" live in one file per product (RegistryFile.h); the other hives are
// empty. Tests switch to an in-memory form in which every hive holds keys and failures can be injected.

using LONG = int32_t;
using DWORD = uint32_t;
using REGSAM = uint32_t;

struct RegistryKey;
using HKEY = RegistryKey*;

extern HKEY const HKEY_CLASSES_ROOT;
extern HKEY const HKEY_CURRENT_USER;
extern HKEY const HKEY_LOCAL_MACHINE;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM DELETE = 0x00010000;
constexpr REGSAM KEY_READ = 0x00020019;
constexpr REGSAM KEY_WRITE = 0x00020006;
constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// subKey is a "\"-separated path; an empty component is refused (ERROR_INVALID_PARAMETER).
LONG RegOpenKeyEx(HKEY key, const char* subKey, DWORD options, REGSAM access, HKEY* result);
// disposition may be null.
LONG RegCreateKeyEx(HKEY key, const char* subKey, DWORD options, REGSAM access, HKEY* result, DWORD* disposition);
LONG RegCloseKey(HKEY key);
// A null or empty name is the key's default value. With data null only type and size are answered; a buffer
// smaller than the value gives ERROR_MORE_DATA and the size needed.
LONG RegQueryValueEx(HKEY key, const char* name, DWORD* type, uint8_t* data, DWORD* size);
LONG RegSetValueEx(HKEY key, const char* name, DWORD type, const uint8_t* data, DWORD size);
LONG RegDeleteValue(HKEY key, const char* name);
// The subkey with all its values and subkeys; ERROR_FILE_NOT_FOUND when it does not exist.
LONG RegDeleteTree(HKEY key, const char* subKey);

// The folder below which the files live ("<folder>/Registry/..."); by default the user data folder. Empty
// restores the default.
void SetRegistryFolder(const EngineString& folder);
EngineString GetRegistryFolder();

// Test form: every hive in memory, emptied by each call.
void UseMemoryRegistry();
// Back to the files.
void UseFileRegistry();
struct RegistryFailures
{
    bool failOpen = false;   // opening and creating keys
    bool failWrite = false;  // setting and deleting values and keys
};
// Only in the memory form.
void SetRegistryFailures(const RegistryFailures& failures);
