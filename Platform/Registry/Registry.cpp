#include "Platform/Registry/Registry.h"

#include "Platform/Registry/ProcessorDescription.h"
#include "Platform/Registry/RegistryFile.h"
#include "Runtime/Files/LocalFileSystemHandler.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"

#include <map>
#include <mutex>
#include <vector>

struct RegistryKey
{
    int hive = 0;
    bool isRoot = false;
    REGSAM access = 0;
    std::vector<EngineString> path;
};

namespace {
enum Hive
{
    kClassesRoot,
    kCurrentUser,
    kLocalMachine,
};

RegistryKey g_Roots[] = {{kClassesRoot, true, KEY_ALL_ACCESS, {}},
                         {kCurrentUser, true, KEY_ALL_ACCESS, {}},
                         {kLocalMachine, true, KEY_ALL_ACCESS, {}}};

// A store holds one "<first>\<second>\<third>" key of a hive with all below it; the file form keeps only
// "Software\<company>\<product>" of the current user.
constexpr size_t kStoreDepth = 3;

bool SameName(const EngineString& a, const EngineString& b)
{
    return a.size() == b.size() && CompareIgnoreCase(a.c_str(), b.c_str()) == 0;
}

// "Software\<company>" keeps values of its own (shared by the company's products) in a store of its own.
bool IsCompanyKey(const std::vector<EngineString>& path)
{
    return path.size() == kStoreDepth - 1 && SameName(path[0], "Software");
}

// Keys above a store hold no values.
bool HoldsValues(const std::vector<EngineString>& path)
{
    return path.size() >= kStoreDepth || IsCompanyKey(path);
}

// The record belongs to the subkey or to a key below it.
bool IsAtOrBelow(const EngineString& recordKey, const EngineString& subkey)
{
    if (subkey.empty())
        return true;
    if (recordKey.size() < subkey.size())
        return false;
    EngineString head = recordKey.substr(0, subkey.size());
    return SameName(head, subkey) && (recordKey.size() == subkey.size() || recordKey[subkey.size()] == '\\');
}

class RegistryStorage
{
public:
    virtual ~RegistryStorage() = default;
    // Whether keys at this path can exist at all.
    virtual bool Holds(int hive, const std::vector<EngineString>& path) const = 0;
    virtual void Read(int hive, const std::vector<EngineString>& path, RegistryRecords& records) = 0;
    virtual bool Modify(int hive, const std::vector<EngineString>& path,
                        const std::function<bool(RegistryRecords&)>& change) = 0;
    virtual bool Remove(int hive, const std::vector<EngineString>& path) = 0;
    virtual bool FailOpen() const { return false; }
};

// The local machine's "HARDWARE\DESCRIPTION\System" describes the processor and is never written.
bool IsHardwareDescription(int hive, const std::vector<EngineString>& path)
{
    static const char* const kStore[] = {"HARDWARE", "DESCRIPTION", "System"};
    if (hive != kLocalMachine)
        return false;
    for (size_t i = 0; i < path.size() && i < kStoreDepth; ++i)
        if (!SameName(path[i], kStore[i]))
            return false;
    return true;
}

class FileStorage : public RegistryStorage
{
public:
    bool Holds(int hive, const std::vector<EngineString>& path) const override
    {
        return IsUserStore(hive, path) || IsHardwareDescription(hive, path);
    }
    void Read(int hive, const std::vector<EngineString>& path, RegistryRecords& records) override
    {
        records.clear();
        if (IsUserStore(hive, path))
            ReadRegistryFile(FilePath(path), records);
        else if (IsHardwareDescription(hive, path) && path.size() >= kStoreDepth)
            records = ReadProcessorDescription();
    }
    bool Modify(int hive, const std::vector<EngineString>& path,
                const std::function<bool(RegistryRecords&)>& change) override
    {
        return IsUserStore(hive, path) && ModifyRegistryFile(FilePath(path), change);
    }
    bool Remove(int hive, const std::vector<EngineString>& path) override
    {
        return IsUserStore(hive, path) && RemoveRegistryFile(FilePath(path));
    }

private:
    static bool IsUserStore(int hive, const std::vector<EngineString>& path)
    {
        return hive == kCurrentUser && (path.empty() || SameName(path[0], "Software"));
    }
    static EngineString FilePath(const std::vector<EngineString>& path)
    {
        if (IsCompanyKey(path))
            return GetRegistryCompanyFilePath(GetRegistryFolder(), path[1]);
        return GetRegistryFilePath(GetRegistryFolder(), path[1], path[2]);
    }
};

class MemoryStorage : public RegistryStorage
{
public:
    bool Holds(int, const std::vector<EngineString>&) const override { return true; }
    void Read(int hive, const std::vector<EngineString>& path, RegistryRecords& records) override
    {
        auto found = m_Stores.find(Name(hive, path));
        records = found == m_Stores.end() ? RegistryRecords() : found->second;
    }
    bool Modify(int hive, const std::vector<EngineString>& path,
                const std::function<bool(RegistryRecords&)>& change) override
    {
        if (failures.failWrite)
            return false;
        RegistryRecords records;
        Read(hive, path, records);
        if (change(records))
            m_Stores[Name(hive, path)] = records;
        return true;
    }
    bool Remove(int hive, const std::vector<EngineString>& path) override
    {
        return !failures.failWrite && m_Stores.erase(Name(hive, path)) != 0;
    }
    bool FailOpen() const override { return failures.failOpen; }

    RegistryFailures failures;

private:
    static EngineString Name(int hive, const std::vector<EngineString>& path)
    {
        EngineString name = IntToString(hive);
        for (size_t i = 0; i < kStoreDepth && i < path.size(); ++i)
            name += "\\" + ToLowerAsciiCopy(path[i]);
        return name;
    }
    std::map<EngineString, RegistryRecords> m_Stores;
};

std::recursive_mutex g_Mutex;
FileStorage g_FileStorage;
MemoryStorage g_MemoryStorage;
RegistryStorage* g_Storage = &g_FileStorage;
EngineString g_Folder;

bool IsValidKey(HKEY key)
{
    return key != nullptr;
}

// Splits "a\b\c"; an empty component is refused.
bool SplitKeyPath(const char* subKey, std::vector<EngineString>& out)
{
    if (!subKey || !*subKey)
        return true;
    const char* start = subKey;
    for (const char* c = subKey;; ++c) {
        if (*c == '\\' || *c == 0) {
            if (c == start)
                return false;
            out.emplace_back(start, static_cast<size_t>(c - start));
            if (*c == 0)
                return true;
            start = c + 1;
        }
    }
}

EngineString SubkeyOf(const std::vector<EngineString>& path)
{
    EngineString subkey;
    for (size_t i = kStoreDepth; i < path.size(); ++i) {
        if (!subkey.empty())
            subkey += "\\";
        subkey += path[i];
    }
    return subkey;
}

bool KeyExists(const RegistryRecords& records, const EngineString& subkey)
{
    for (const RegistryRecord& record : records) {
        if (IsAtOrBelow(record.subkey, subkey))
            return true;
    }
    return false;
}

bool IsValue(const RegistryRecord& record, const EngineString& subkey, const EngineString& name)
{
    return !record.keyOnly && SameName(record.subkey, subkey) && SameName(record.name, name);
}

// After a value goes, its key stays.
void KeepKey(RegistryRecords& records, const EngineString& subkey)
{
    if (!KeyExists(records, subkey)) {
        RegistryRecord mark;
        mark.subkey = subkey;
        mark.keyOnly = true;
        records.push_back(mark);
    }
}

LONG OpenOrCreate(HKEY key, const char* subKey, REGSAM access, HKEY* result, DWORD* disposition, bool create)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (!IsValidKey(key))
        return ERROR_INVALID_HANDLE;
    std::vector<EngineString> path = key->path;
    if (!SplitKeyPath(subKey, path))
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::recursive_mutex> lock(g_Mutex);
    if (g_Storage->FailOpen())
        return ERROR_ACCESS_DENIED;
    if (!g_Storage->Holds(key->hive, path))
        return create ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
    bool created = false;
    if (path.size() >= kStoreDepth) {
        const EngineString subkey = SubkeyOf(path);
        RegistryRecords records;
        g_Storage->Read(key->hive, path, records);
        if (!KeyExists(records, subkey)) {
            if (!create)
                return ERROR_FILE_NOT_FOUND;
            bool changed = g_Storage->Modify(key->hive, path, [&](RegistryRecords& current) {
                if (KeyExists(current, subkey))
                    return false;
                KeepKey(current, subkey);
                created = true;
                return true;
            });
            if (!changed)
                return ERROR_WRITE_FAULT;
        }
    }
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = new RegistryKey{key->hive, false, access, std::move(path)};
    return ERROR_SUCCESS;
}
} // namespace

HKEY const HKEY_CLASSES_ROOT = &g_Roots[kClassesRoot];
HKEY const HKEY_CURRENT_USER = &g_Roots[kCurrentUser];
HKEY const HKEY_LOCAL_MACHINE = &g_Roots[kLocalMachine];

LONG RegOpenKeyEx(HKEY key, const char* subKey, DWORD, REGSAM access, HKEY* result)
{
    return OpenOrCreate(key, subKey, access, result, nullptr, false);
}

LONG RegCreateKeyEx(HKEY key, const char* subKey, DWORD, REGSAM access, HKEY* result, DWORD* disposition)
{
    return OpenOrCreate(key, subKey, access, result, disposition, true);
}

LONG RegCloseKey(HKEY key)
{
    if (!IsValidKey(key))
        return ERROR_INVALID_HANDLE;
    if (!key->isRoot)
        delete key;
    return ERROR_SUCCESS;
}

LONG RegQueryValueEx(HKEY key, const char* name, DWORD* type, uint8_t* data, DWORD* size)
{
    if (!IsValidKey(key))
        return ERROR_INVALID_HANDLE;
    if (data && !size)
        return ERROR_INVALID_PARAMETER;
    if (!(key->access & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    if (!HoldsValues(key->path))
        return ERROR_FILE_NOT_FOUND;
    const EngineString valueName(name ? name : "");
    const EngineString subkey = SubkeyOf(key->path);
    std::lock_guard<std::recursive_mutex> lock(g_Mutex);
    RegistryRecords records;
    g_Storage->Read(key->hive, key->path, records);
    for (const RegistryRecord& record : records) {
        if (!IsValue(record, subkey, valueName))
            continue;
        if (type)
            *type = record.type;
        const DWORD needed = static_cast<DWORD>(record.data.size());
        if (!data) {
            if (size)
                *size = needed;
            return ERROR_SUCCESS;
        }
        const DWORD room = *size;
        *size = needed;
        if (room < needed)
            return ERROR_MORE_DATA;
        std::copy(record.data.begin(), record.data.end(), data);
        return ERROR_SUCCESS;
    }
    return ERROR_FILE_NOT_FOUND;
}

LONG RegSetValueEx(HKEY key, const char* name, DWORD type, const uint8_t* data, DWORD size)
{
    if (!IsValidKey(key))
        return ERROR_INVALID_HANDLE;
    if (!data && size != 0)
        return ERROR_INVALID_PARAMETER;
    if (!(key->access & KEY_SET_VALUE) || !HoldsValues(key->path))
        return ERROR_ACCESS_DENIED;
    RegistryRecord value;
    value.subkey = SubkeyOf(key->path);
    value.name = name ? name : "";
    value.type = type;
    if (size)
        value.data.assign(data, data + size);
    std::lock_guard<std::recursive_mutex> lock(g_Mutex);
    bool written = g_Storage->Modify(key->hive, key->path, [&](RegistryRecords& records) {
        for (RegistryRecord& record : records) {
            if (IsValue(record, value.subkey, value.name)) {
                record = value;
                return true;
            }
        }
        records.push_back(value);
        return true;
    });
    return written ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

LONG RegDeleteValue(HKEY key, const char* name)
{
    if (!IsValidKey(key))
        return ERROR_INVALID_HANDLE;
    if (!(key->access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    if (!HoldsValues(key->path))
        return ERROR_FILE_NOT_FOUND;
    const EngineString subkey = SubkeyOf(key->path);
    const EngineString valueName(name ? name : "");
    LONG result = ERROR_FILE_NOT_FOUND;
    std::lock_guard<std::recursive_mutex> lock(g_Mutex);
    bool written = g_Storage->Modify(key->hive, key->path, [&](RegistryRecords& records) {
        size_t before = records.size();
        std::erase_if(records, [&](const RegistryRecord& record) { return IsValue(record, subkey, valueName); });
        if (records.size() == before)
            return false;
        KeepKey(records, subkey);
        result = ERROR_SUCCESS;
        return true;
    });
    return written ? result : ERROR_WRITE_FAULT;
}

LONG RegDeleteTree(HKEY key, const char* subKey)
{
    if (!IsValidKey(key))
        return ERROR_INVALID_HANDLE;
    std::vector<EngineString> path = key->path;
    if (!SplitKeyPath(subKey, path))
        return ERROR_INVALID_PARAMETER;
    // Whole stores only from their own key down: a tree above one would span several files.
    if (path.size() < kStoreDepth)
        return ERROR_ACCESS_DENIED;
    std::lock_guard<std::recursive_mutex> lock(g_Mutex);
    if (path.size() == kStoreDepth)
        return g_Storage->Remove(key->hive, path) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    const EngineString subkey = SubkeyOf(path);
    LONG result = ERROR_FILE_NOT_FOUND;
    bool written = g_Storage->Modify(key->hive, path, [&](RegistryRecords& records) {
        size_t before = records.size();
        std::erase_if(records, [&](const RegistryRecord& record) { return IsAtOrBelow(record.subkey, subkey); });
        if (records.size() == before)
            return false;
        result = ERROR_SUCCESS;
        return true;
    });
    return written ? result : ERROR_WRITE_FAULT;
}

void SetRegistryFolder(const EngineString& folder)
{
    std::lock_guard<std::recursive_mutex> lock(g_Mutex);
    g_Folder = folder;
}

EngineString GetRegistryFolder()
{
    std::lock_guard<std::recursive_mutex> lock(g_Mutex);
    if (!g_Folder.empty())
        return g_Folder;
    LocalFileSystemHandler local;
    return local.GetUserDataFolder();
}

void UseMemoryRegistry()
{
    std::lock_guard<std::recursive_mutex> lock(g_Mutex);
    g_MemoryStorage = MemoryStorage();
    g_Storage = &g_MemoryStorage;
}

void UseFileRegistry()
{
    std::lock_guard<std::recursive_mutex> lock(g_Mutex);
    g_MemoryStorage = MemoryStorage();
    g_Storage = &g_FileStorage;
}

void SetRegistryFailures(const RegistryFailures& failures)
{
    std::lock_guard<std::recursive_mutex> lock(g_Mutex);
    g_MemoryStorage.failures = failures;
}
