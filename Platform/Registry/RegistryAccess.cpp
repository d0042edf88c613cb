#include "Platform/Registry/RegistryAccess.h"

#include <cstdlib>

namespace {
constexpr DWORD kStringBufferSize = 4096;
constexpr size_t kExpandedLength = 2047;

HKEY OpenForQuery(HKEY root, const char* key, bool use32BitView)
{
    HKEY opened = nullptr;
    if (use32BitView) {
        if (RegOpenKeyEx(root, key, 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &opened) != ERROR_SUCCESS)
            return nullptr;
        return opened;
    }
    if (RegOpenKeyEx(root, key, 0, KEY_QUERY_VALUE, &opened) == ERROR_SUCCESS && opened)
        return opened;
    if (RegOpenKeyEx(root, key, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &opened) != ERROR_SUCCESS)
        return nullptr;
    return opened;
}

// The data of a text value without its last unit, the terminator.
EngineString WithoutTerminator(const uint8_t* data, DWORD size)
{
    return EngineString(reinterpret_cast<const char*>(data), size - 1);
}
} // namespace

bool RegistryReadDword(HKEY root, const char* key, const char* name, DWORD& value, bool use32BitView)
{
    HKEY opened = OpenForQuery(root, key, use32BitView);
    if (!opened)
        return false;
    uint8_t bytes[4] = {};
    DWORD type = REG_NONE;
    DWORD size = sizeof(bytes);
    LONG result = RegQueryValueEx(opened, name, &type, bytes, &size);
    RegCloseKey(opened);
    if (result != ERROR_SUCCESS || size != sizeof(bytes) || (type != REG_DWORD && type != REG_BINARY))
        return false;
    value = static_cast<DWORD>(bytes[0]) | static_cast<DWORD>(bytes[1]) << 8 | static_cast<DWORD>(bytes[2]) << 16 |
            static_cast<DWORD>(bytes[3]) << 24;
    return true;
}

bool RegistryReadString(HKEY root, const char* key, const char* name, EngineString& text, bool use32BitView)
{
    HKEY opened = OpenForQuery(root, key, use32BitView);
    if (!opened)
        return false;
    uint8_t buffer[kStringBufferSize];
    DWORD type = REG_NONE;
    DWORD size = sizeof(buffer);
    LONG result = RegQueryValueEx(opened, name, &type, buffer, &size);
    RegCloseKey(opened);
    if (result != ERROR_SUCCESS || size == 0)
        return false;
    if (type == REG_SZ || type == REG_MULTI_SZ) {
        text = WithoutTerminator(buffer, size);
        return true;
    }
    if (type == REG_EXPAND_SZ) {
        const EngineString raw = WithoutTerminator(buffer, size);
        if (!ExpandEnvironmentStrings(raw, text, kExpandedLength))
            text = raw;
        return true;
    }
    return false;
}

bool RegistryWriteString(HKEY root, const char* key, const char* name, const char* text, bool use32BitView)
{
    HKEY created = nullptr;
    REGSAM access = KEY_SET_VALUE | (use32BitView ? KEY_WOW64_32KEY : 0);
    if (RegCreateKeyEx(root, key, REG_OPTION_NON_VOLATILE, access, &created, nullptr) != ERROR_SUCCESS)
        return false;
    const EngineString value(text ? text : "");
    LONG result = RegSetValueEx(created, name, REG_SZ, reinterpret_cast<const uint8_t*>(value.c_str()),
                                static_cast<DWORD>(value.size() + 1));
    RegCloseKey(created);
    return result == ERROR_SUCCESS;
}

EngineString RegistryReadStringAnyRoot(const char* key, const char* name, const char* defaultText, bool use32BitView)
{
    EngineString text;
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT}) {
        if (RegistryReadString(root, key, name, text, use32BitView))
            return text;
    }
    return EngineString(defaultText ? defaultText : "");
}

DWORD GetRegistryDword(const char* key, const char* name, DWORD defaultValue, bool use32BitView)
{
    DWORD value = 0;
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        if (RegistryReadDword(root, key, name, value, use32BitView))
            return value;
    }
    return defaultValue;
}

EngineString GetRegistryString(const char* key, const char* name, const char* defaultText, bool use32BitView)
{
    return RegistryReadStringAnyRoot(key, name, defaultText, use32BitView);
}

bool SetRegistryString(const char* key, const char* name, const char* text, bool use32BitView)
{
    return RegistryWriteString(HKEY_CURRENT_USER, key, name, text, use32BitView);
}

bool SetRegistryYesNo(const char* name, bool flag)
{
    return RegistryWriteString(HKEY_CURRENT_USER, kPlayerRegistryKey, name, flag ? "yes" : "no", false);
}

bool GetRegistryYesNo(const char* name, bool defaultFlag)
{
    EngineString text;
    if (!RegistryReadString(HKEY_CURRENT_USER, kPlayerRegistryKey, name, text, false))
        return defaultFlag;
    if (text == "yes")
        return true;
    if (text == "no")
        return false;
    return defaultFlag;
}

bool ExpandEnvironmentStrings(const EngineString& text, EngineString& out, size_t maxLength)
{
    out.clear();
    size_t position = 0;
    while (position < text.size()) {
        size_t open = text.find('%', position);
        size_t close = open == EngineString::npos ? EngineString::npos : text.find('%', open + 1);
        if (close == EngineString::npos) {
            out += text.substr(position);
            break;
        }
        out += text.substr(position, open - position);
        const EngineString variable = text.substr(open + 1, close - open - 1);
        const char* value = variable.empty() ? nullptr : std::getenv(variable.c_str());
        if (value) {
            out += value;
            position = close + 1;
        } else {
            // Not a variable: the first '%' stays and the second may open the next reference.
            out += text.substr(open, close - open);
            position = close;
        }
    }
    return out.size() <= maxLength;
}
