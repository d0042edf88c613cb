#include "Platform/Registry/PlayerPrefs.h"

#include "Platform/Registry/Registry.h"
#include "Runtime/Files/ApplicationFolders.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"

#include <cstring>
#include <vector>

namespace {
// A company or product name that is empty or holds "\" would name another key than the game's own.
bool IsUsableName(const EngineString& name)
{
    return !name.empty() && name.find('\\') == EngineString::npos;
}

bool GetGameKeyNames(EngineString& company, EngineString& product)
{
    GetCompanyAndProduct(company, product);
    return IsUsableName(company) && IsUsableName(product);
}

// The game's key for one operation; failed when the names are unusable or the key cannot be opened.
class PlayerPrefsKey
{
public:
    explicit PlayerPrefsKey(bool create)
    {
        EngineString company, product;
        if (!GetGameKeyNames(company, product))
            return;
        const EngineString path = "Software\\" + company + "\\" + product;
        LONG result = create ? RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), REG_OPTION_NON_VOLATILE,
                                              KEY_ALL_ACCESS, &m_Key, nullptr)
                             : RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &m_Key);
        if (result != ERROR_SUCCESS)
            m_Key = nullptr;
    }
    ~PlayerPrefsKey()
    {
        if (m_Key)
            RegCloseKey(m_Key);
    }
    PlayerPrefsKey(const PlayerPrefsKey&) = delete;
    PlayerPrefsKey& operator=(const PlayerPrefsKey&) = delete;

    bool Failed() const { return m_Key == nullptr; }
    HKEY Get() const { return m_Key; }

private:
    HKEY m_Key = nullptr;
};

// The hashed name first; when that query fails, the bare key. Type and data are those of the query that
// succeeded.
bool QueryValue(HKEY key, const EngineString& name, DWORD& type, std::vector<uint8_t>& data)
{
    for (const EngineString& valueName : {PlayerPrefs::GetValueName(name), name}) {
        DWORD size = 0;
        if (RegQueryValueEx(key, valueName.c_str(), &type, nullptr, &size) != ERROR_SUCCESS)
            continue;
        data.assign(size, 0);
        if (RegQueryValueEx(key, valueName.c_str(), &type, data.data(), &size) != ERROR_SUCCESS)
            return false;
        data.resize(size);
        return true;
    }
    return false;
}

bool WriteValue(const EngineString& name, DWORD type, const void* data, size_t size)
{
    PlayerPrefsKey key(true);
    if (key.Failed())
        return false;
    return RegSetValueEx(key.Get(), PlayerPrefs::GetValueName(name).c_str(), type, static_cast<const uint8_t*>(data),
                         static_cast<DWORD>(size)) == ERROR_SUCCESS;
}

// Stored little-endian whatever the machine.
template <typename Integer> void PutLittleEndian(Integer value, uint8_t* out)
{
    for (size_t i = 0; i < sizeof(Integer); ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

template <typename Integer> Integer GetLittleEndian(const uint8_t* in)
{
    Integer value = 0;
    for (size_t i = 0; i < sizeof(Integer); ++i)
        value |= static_cast<Integer>(in[i]) << (8 * i);
    return value;
}

// Reads a value of the accepted types and exact size.
bool ReadFixed(const EngineString& name, size_t size, std::vector<uint8_t>& data)
{
    PlayerPrefsKey key(false);
    DWORD type = REG_NONE;
    return !key.Failed() && QueryValue(key.Get(), name, type, data) && (type == REG_BINARY || type == REG_DWORD) &&
           data.size() == size;
}
} // namespace

uint32_t PlayerPrefs::HashKey(const EngineString& key)
{
    uint32_t hash = 5381;
    for (char c : key) {
        hash *= 33;
        hash ^= static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(c)));
    }
    return hash;
}

EngineString PlayerPrefs::GetValueName(const EngineString& key)
{
    return key + "_h" + UIntToString(HashKey(key));
}

bool PlayerPrefs::SetInt(const EngineString& key, int32_t value)
{
    uint8_t bytes[4];
    PutLittleEndian(static_cast<uint32_t>(value), bytes);
    return WriteValue(key, REG_DWORD, bytes, sizeof(bytes));
}

bool PlayerPrefs::SetFloat(const EngineString& key, float value)
{
    // The float widened to a double, stored as eight bytes of type DWORD.
    const double wide = value;
    uint64_t bits = 0;
    std::memcpy(&bits, &wide, sizeof(bits));
    uint8_t bytes[8];
    PutLittleEndian(bits, bytes);
    return WriteValue(key, REG_DWORD, bytes, sizeof(bytes));
}

bool PlayerPrefs::SetString(const EngineString& key, const EngineString& value)
{
    return WriteValue(key, REG_BINARY, value.c_str(), value.size() + 1);
}

int32_t PlayerPrefs::GetInt(const EngineString& key, int32_t defaultValue)
{
    std::vector<uint8_t> data;
    if (!ReadFixed(key, 4, data))
        return defaultValue;
    return static_cast<int32_t>(GetLittleEndian<uint32_t>(data.data()));
}

float PlayerPrefs::GetFloat(const EngineString& key, float defaultValue)
{
    std::vector<uint8_t> data;
    if (!ReadFixed(key, 8, data))
        return defaultValue;
    const uint64_t bits = GetLittleEndian<uint64_t>(data.data());
    double wide = 0.0;
    std::memcpy(&wide, &bits, sizeof(wide));
    return static_cast<float>(wide);
}

EngineString PlayerPrefs::GetString(const EngineString& key, const EngineString& defaultValue)
{
    PlayerPrefsKey opened(false);
    DWORD type = REG_NONE;
    std::vector<uint8_t> data;
    if (opened.Failed() || !QueryValue(opened.Get(), key, type, data) || data.empty())
        return defaultValue;
    if (type == REG_SZ) {
        for (uint8_t byte : data) {
            if (byte >= 0x80)
                return defaultValue;
        }
    } else if (type != REG_BINARY) {
        return defaultValue;
    }
    const char* text = reinterpret_cast<const char*>(data.data());
    return EngineString(text, strnlen(text, data.size()));
}

bool PlayerPrefs::HasKey(const EngineString& key)
{
    PlayerPrefsKey opened(false);
    if (opened.Failed())
        return false;
    for (const EngineString& valueName : {GetValueName(key), key}) {
        if (RegQueryValueEx(opened.Get(), valueName.c_str(), nullptr, nullptr, nullptr) == ERROR_SUCCESS)
            return true;
    }
    return false;
}

void PlayerPrefs::DeleteKey(const EngineString& key)
{
    PlayerPrefsKey opened(true);
    if (opened.Failed())
        return;
    RegDeleteValue(opened.Get(), GetValueName(key).c_str());
    RegDeleteValue(opened.Get(), key.c_str());
}

void PlayerPrefs::DeleteAll()
{
    EngineString company, product;
    if (!GetGameKeyNames(company, product)) {
        ReportMessage(FormatString("Failed to delete the player preferences under 'Software\\%s\\%s': the company "
                                   "and product names must be non-empty and hold no '\\'.",
                                   company.c_str(), product.c_str())
                          .c_str(),
                      0, "", 0, kReportError);
        return;
    }
    HKEY companyKey = nullptr;
    const EngineString companyPath = "Software\\" + company;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, companyPath.c_str(), 0, DELETE | KEY_READ, &companyKey) != ERROR_SUCCESS)
        return;
    RegDeleteTree(companyKey, product.c_str());
    RegCloseKey(companyKey);
}
