#include "Runtime/SystemInfo/DeviceIdentifier.h"

#include "Platform/Registry/Registry.h"
#include "Runtime/Files/ApplicationFolders.h"
#include "Runtime/SystemInfo/SystemInformation.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>

namespace {
constexpr const char* kMachineIdPath = "/etc/machine-id";
constexpr const char* kDeviceGuidKey = "Software\\Orbel Technologies";
constexpr const char* kDeviceGuidValue = "DeviceId";
constexpr size_t kMachineIdDigits = 32;
// Room for the ID, a newline and one byte more, so a longer file is seen as too long.
constexpr size_t kMachineIdReadLimit = kMachineIdDigits + 2;
constexpr DWORD kStoredGuidBufferSize = 128;

struct DeviceIdentifierCache
{
    std::once_flag once;
    EngineString identifier;
};
std::unique_ptr<DeviceIdentifierCache> g_Cache = std::make_unique<DeviceIdentifierCache>();
EngineString g_MachineIdPath;

bool IsLowerHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

bool ReadMachineId(EngineString& id)
{
    const EngineString path = g_MachineIdPath.empty() ? EngineString(kMachineIdPath) : g_MachineIdPath;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    char bytes[kMachineIdReadLimit];
    const size_t size = std::fread(bytes, 1, sizeof(bytes), file);
    std::fclose(file);
    return ParseMachineId(bytes, size, id);
}

EngineString FormatGuid(const uint8_t (&bytes)[16])
{
    char text[39];
    std::snprintf(text, sizeof(text), "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9],
                  bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return EngineString(text);
}

// A random (version 4) GUID; false when no random bytes could be had.
bool MakeGuid(EngineString& guid)
{
    uint8_t bytes[16];
    if (RAND_bytes(bytes, sizeof(bytes)) != 1)
        return false;
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    guid = FormatGuid(bytes);
    return true;
}

EngineString ReadOrStoreGuid(HKEY key)
{
    uint8_t buffer[kStoredGuidBufferSize];
    DWORD size = sizeof(buffer);
    if (RegQueryValueEx(key, kDeviceGuidValue, nullptr, buffer, &size) == ERROR_SUCCESS) {
        EngineString text(reinterpret_cast<const char*>(buffer), size);
        while (!text.empty() && text.back() == '\0')
            text.pop_back();
        if (!text.empty())
            return text;
    }
    EngineString guid;
    if (!MakeGuid(guid))
        return kZeroDeviceGuid;
    const LONG written = RegSetValueEx(key, kDeviceGuidValue, REG_SZ, reinterpret_cast<const uint8_t*>(guid.c_str()),
                                       static_cast<DWORD>(guid.size() + 1));
    return written == ERROR_SUCCESS ? guid : EngineString(kZeroDeviceGuid);
}

EngineString ComputeIdentifier()
{
    EngineString key;
    if (!ReadMachineId(key))
        key = GetStoredDeviceGuid();
    EngineString company, product;
    GetCompanyAndProduct(company, product);
    return HmacSha1Hex(key, company + "/" + product);
}
} // namespace

bool ParseMachineId(const char* bytes, size_t size, EngineString& id)
{
    if (size == kMachineIdDigits + 1 && bytes[kMachineIdDigits] == '\n')
        size = kMachineIdDigits;
    if (size != kMachineIdDigits)
        return false;
    for (size_t i = 0; i < size; ++i)
        if (!IsLowerHexDigit(bytes[i]))
            return false;
    id.assign(bytes, size);
    return true;
}

EngineString HmacSha1Hex(const EngineString& key, const EngineString& message)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    size_t length = 0;
    if (!EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA1", nullptr, key.data(), key.size(),
                   reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, sizeof(digest),
                   &length))
        return EngineString();
    static const char kDigits[] = "0123456789abcdef";
    EngineString text;
    for (size_t i = 0; i < length; ++i) {
        text += kDigits[digest[i] >> 4];
        text += kDigits[digest[i] & 0x0F];
    }
    return text;
}

EngineString GetStoredDeviceGuid()
{
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, kDeviceGuidKey, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, &key,
                       nullptr) != ERROR_SUCCESS)
        return kZeroDeviceGuid;
    const EngineString guid = ReadOrStoreGuid(key);
    RegCloseKey(key);
    return guid;
}

EngineString GetMachineDeviceIdentifier()
{
    DeviceIdentifierCache& cache = *g_Cache;
    std::call_once(cache.once, [&cache] { cache.identifier = ComputeIdentifier(); });
    return cache.identifier;
}

void InstallMachineDeviceIdentifier()
{
    SetDeviceUniqueIdentifierSource(&GetMachineDeviceIdentifier);
}

void SetMachineIdPath(const EngineString& path)
{
    g_MachineIdPath = path;
}

void ResetMachineDeviceIdentifier()
{
    g_Cache = std::make_unique<DeviceIdentifierCache>();
}
