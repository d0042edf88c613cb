#pragma once

#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/FileSystem.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// A handler over files held in memory that logs every call it receives as "<operation> <path>", so tests can
// see which handler answered and that a refused path reached none.
class TestFileSystemHandler : public FileSystemHandler
{
public:
    // Claims the paths that begin with ownedPrefix (none when empty).
    explicit TestFileSystemHandler(const char* name, std::string ownedPrefix = std::string())
        : m_Name(name), m_OwnedPrefix(std::move(ownedPrefix))
    {
    }
    ~TestFileSystemHandler() override
    {
        for (OpenRecord* record : m_OpenRecords)
            delete record;
    }

    void AddFile(const std::string& path, std::string bytes) { m_Nodes[path] = Node{false, std::move(bytes)}; }
    void AddDirectory(const std::string& path) { m_Nodes[path] = Node{true, std::string()}; }
    bool HasNode(const std::string& path) const { return m_Nodes.count(path) != 0; }
    const std::string& Content(const std::string& path) { return m_Nodes[path].bytes; }

    // Entries of the log whose operation is the given one, with their paths.
    std::vector<std::string> Calls(const std::string& operation) const
    {
        std::vector<std::string> found;
        for (const std::string& call : log) {
            if (call.compare(0, operation.size() + 1, operation + " ") == 0)
                found.push_back(call.substr(operation.size() + 1));
        }
        return found;
    }

    std::vector<std::string> log;
    // Reads that reached past the end of a file (a reader must check sizes first).
    int readsPastEnd = 0;

    bool Open(FileEntry& entry, FileOpenMode mode, uint32_t) override
    {
        Log("Open", entry.m_Path);
        auto node = m_Nodes.find(entry.m_Path);
        if (mode == kFileOpenRead && (node == m_Nodes.end() || node->second.isDirectory)) {
            entry.m_LastError = kFileSystemErrorNotFound;
            return false;
        }
        if (mode == kFileOpenWrite || node == m_Nodes.end())
            m_Nodes[entry.m_Path] = Node{false, std::string()};
        OpenRecord* record = new OpenRecord{entry.m_Path, 0};
        if (mode == kFileOpenAppend)
            record->position = m_Nodes[entry.m_Path].bytes.size();
        m_OpenRecords.push_back(record);
        entry.m_OpenFileData = reinterpret_cast<uintptr_t>(record);
        entry.m_OwningHandler = this;
        entry.m_FileHandler = this;
        return true;
    }
    bool Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* bytesRead) override
    {
        OpenRecord* record = Record(entry);
        if (!record)
            return false;
        bool ok = ReadAt(entry, record->position, size, buffer, bytesRead);
        record->position += bytesRead ? *bytesRead : 0;
        return ok;
    }
    bool ReadAt(FileEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override
    {
        Log("ReadAt", entry.m_Path);
        OpenRecord* record = Record(entry);
        if (!record)
            return false;
        const std::string& bytes = m_Nodes[record->path].bytes;
        if (position + size > bytes.size())
            ++readsPastEnd;
        uint64_t count = position >= bytes.size() ? 0 : std::min<uint64_t>(size, bytes.size() - position);
        if (count > 0)
            std::memcpy(buffer, bytes.data() + position, count);
        if (bytesRead)
            *bytesRead = count;
        return true;
    }
    bool Write(FileEntry& entry, uint64_t size, const void* buffer, uint64_t* bytesWritten) override
    {
        OpenRecord* record = Record(entry);
        if (!record)
            return false;
        bool ok = WriteAt(entry, record->position, size, buffer, bytesWritten);
        record->position += size;
        return ok;
    }
    bool WriteAt(FileEntry& entry, uint64_t position, uint64_t size, const void* buffer,
                 uint64_t* bytesWritten) override
    {
        Log("WriteAt", entry.m_Path);
        OpenRecord* record = Record(entry);
        if (!record)
            return false;
        std::string& bytes = m_Nodes[record->path].bytes;
        if (bytes.size() < position + size)
            bytes.resize(position + size);
        std::memcpy(bytes.data() + position, buffer, size);
        if (bytesWritten)
            *bytesWritten = size;
        return true;
    }
    bool Close(FileEntry& entry) override
    {
        Log("Close", entry.m_Path);
        OpenRecord* record = Record(entry);
        if (!record)
            return false;
        m_OpenRecords.erase(std::find(m_OpenRecords.begin(), m_OpenRecords.end(), record));
        delete record;
        entry.m_OpenFileData = 0;
        return true;
    }
    // From the start only: what the callers under test use.
    bool Seek(FileEntry& entry, int64_t offset, FileSeekOrigin origin) override
    {
        OpenRecord* record = Record(entry);
        if (!record || origin != kFileSeekBegin || offset < 0)
            return false;
        record->position = static_cast<uint64_t>(offset);
        return true;
    }
    uint64_t Position(FileEntry& entry) override
    {
        OpenRecord* record = Record(entry);
        return record ? record->position : 0;
    }
    uint64_t Size(FileEntry& entry) override
    {
        Log("Size", entry.m_Path);
        auto node = m_Nodes.find(entry.m_Path);
        return node == m_Nodes.end() ? 0 : node->second.bytes.size();
    }

    bool IsOwner(const char* path) override
    {
        Log("IsOwner", path);
        return !m_OwnedPrefix.empty() && std::strncmp(path, m_OwnedPrefix.c_str(), m_OwnedPrefix.size()) == 0;
    }
    const char* GetName() const override { return m_Name; }
    bool IsDirectory(FileEntry& entry) override
    {
        Log("IsDirectory", entry.m_Path);
        auto node = m_Nodes.find(entry.m_Path);
        return node != m_Nodes.end() && node->second.isDirectory;
    }
    bool Delete(FileEntry& entry, bool) override
    {
        Log("Delete", entry.m_Path);
        return m_Nodes.erase(entry.m_Path) != 0 || NotFound(entry);
    }
    bool Move(FileEntry& entry, FileEntry& destination) override
    {
        Log("Move", entry.m_Path);
        auto node = m_Nodes.find(entry.m_Path);
        if (node == m_Nodes.end())
            return NotFound(entry);
        m_Nodes[destination.m_Path] = node->second;
        m_Nodes.erase(entry.m_Path);
        return true;
    }
    bool Enumerate(FileEntry& entry, FileEntryInfoList& out, bool, uint32_t filter) override
    {
        Log("Enumerate", entry.m_Path);
        if (!HasNode(entry.m_Path))
            return NotFound(entry);
        std::string prefix = std::string(entry.m_Path) + "/";
        for (const auto& [path, node] : m_Nodes) {
            if (path.compare(0, prefix.size(), prefix) != 0 || path.find('/', prefix.size()) != std::string::npos)
                continue;
            FileEntryInfo info{};
            SetFileEntryInfoPath(info, path.c_str());
            info.isDirectory = node.isDirectory;
            if (PassesEnumerationFilter(info, filter))
                out.push_back(info);
        }
        return true;
    }
    bool Exists(FileEntry& entry) override
    {
        Log("Exists", entry.m_Path);
        return HasNode(entry.m_Path) || NotFound(entry);
    }

private:
    struct Node
    {
        bool isDirectory = false;
        std::string bytes;
    };
    struct OpenRecord
    {
        std::string path;
        uint64_t position;
    };

    void Log(const char* operation, const char* path) { log.push_back(std::string(operation) + " " + path); }
    static bool NotFound(FileEntry& entry)
    {
        entry.m_LastError = kFileSystemErrorNotFound;
        return false;
    }
    static OpenRecord* Record(FileEntry& entry) { return reinterpret_cast<OpenRecord*>(entry.m_OpenFileData); }

    const char* m_Name;
    std::string m_OwnedPrefix;
    std::map<std::string, Node> m_Nodes;
    std::vector<OpenRecord*> m_OpenRecords;
};

// Creates the process-wide file system with test handlers as its local (default) and memory handlers, and
// destroys it again.
class TestFileSystemScope
{
public:
    TestFileSystemScope()
    {
        local = NewWithLabel<TestFileSystemHandler>(kMemFile, "Local");
        memory = NewWithLabel<TestFileSystemHandler>(kMemFile, "Memory", "mem:/");
        fileSystem = CreateFileSystem(local, memory);
    }
    ~TestFileSystemScope() { DestroyFileSystem(); }
    TestFileSystemScope(const TestFileSystemScope&) = delete;
    TestFileSystemScope& operator=(const TestFileSystemScope&) = delete;

    TestFileSystemHandler* local;
    TestFileSystemHandler* memory;
    FileSystem* fileSystem;
};
