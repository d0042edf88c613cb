#include "Runtime/Files/MemoryFileSystemHandler.h"

#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/MemoryFile.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/PathNameUtility.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"

#include <cstring>

namespace {
constexpr size_t kMemoryFileChunkSize = 8192;

MemoryFile* OpenMemoryFile(FileEntry& entry)
{
    return reinterpret_cast<MemoryFile*>(entry.m_OpenFileData);
}

bool IsPathSeparator(char c)
{
    return c == '/' || c == '\\';
}

// Keys below a directory's: the key, its separator, then anything (everything for the root).
bool IsBelow(const EngineString& key, const EngineString& directory)
{
    if (directory.empty())
        return !key.empty();
    return key.size() > directory.size() + 1 && key.compare(0, directory.size(), directory) == 0 &&
           key[directory.size()] == '/';
}

bool IsDirectChild(const EngineString& key, const EngineString& directory)
{
    const size_t start = directory.empty() ? 0 : directory.size() + 1;
    return key.find('/', start) == EngineString::npos;
}
} // namespace

MemoryFileSystemHandler::MemoryFileSystemHandler(const char* prefix) : m_Prefix(prefix ? prefix : "")
{
    if (!m_Prefix.empty() && m_Prefix.back() == '/')
        m_Prefix.pop_back();
    AddNode(EngineString(), false);
}

MemoryFileSystemHandler::~MemoryFileSystemHandler()
{
    for (auto& [key, node] : m_Nodes) {
        if (node->data)
            node->data->Release();
        DeleteWithLabel(node, kMemFile);
    }
}

EngineString MemoryFileSystemHandler::ToKey(const char* path) const
{
    const char* start = path ? path : "";
    if (!m_Prefix.empty()) {
        if (const char* found = std::strstr(start, m_Prefix.c_str()))
            start = found + m_Prefix.size();
    }
    while (IsPathSeparator(*start))
        ++start;
    EngineString key(start);
    if (!key.empty() && IsPathSeparator(key.back()))
        key.pop_back();
    ToLowerAscii(key);
    return key;
}

MemoryFileSystemHandler::Node* MemoryFileSystemHandler::Find(const EngineString& key)
{
    auto node = m_Nodes.find(key);
    return node == m_Nodes.end() ? nullptr : node->second;
}

MemoryFileSystemHandler::Node* MemoryFileSystemHandler::AddNode(const EngineString& key, bool isFile)
{
    Node* node = NewWithLabel<Node>(kMemFile);
    if (isFile)
        node->data = CreateMemoryFileData<ChunkedMemoryFileData>(kMemFile, kMemoryFileChunkSize);
    m_Nodes[key] = node;
    return node;
}

void MemoryFileSystemHandler::EraseNode(NodeMap::iterator node)
{
    if (node->second->data)
        node->second->data->Release();
    DeleteWithLabel(node->second, kMemFile);
    m_Nodes.erase(node);
}

bool MemoryFileSystemHandler::HasDescendants(const EngineString& key)
{
    for (auto node = m_Nodes.upper_bound(key); node != m_Nodes.end() && StartsWith(node->first, key.c_str()); ++node) {
        if (IsBelow(node->first, key))
            return true;
    }
    return false;
}

bool MemoryFileSystemHandler::Open(FileEntry& entry, FileOpenMode mode, uint32_t)
{
    if (mode < kFileOpenRead || mode > kFileOpenAppend)
        return false;
    const EngineString key = ToKey(entry.m_Path);
    MemoryFile* file = nullptr;
    bool isDirectory = false;
    {
        MutexLock lock(m_Mutex);
        Node* node = Find(key);
        if (mode == kFileOpenRead) {
            if (node && (!node->data || node->state != kNodeOpenForWriting)) {
                node->state = kNodeOpenForReading;
                isDirectory = node->data == nullptr;
                if (!isDirectory)
                    file = NewWithLabel<MemoryFile>(kMemFile, kMemFile, node->data, mode);
            }
        } else {
            if (!node)
                node = AddNode(key, true);
            if (node->data && node->state != kNodeOpenForWriting) {
                node->state = kNodeOpenForWriting;
                file = NewWithLabel<MemoryFile>(kMemFile, kMemFile, node->data, mode);
                if (mode == kFileOpenWrite)
                    file->SetSize(0);
            }
        }
    }
    if (file && mode == kFileOpenAppend && !file->Seek(0, kFileSeekEnd)) {
        entry.m_OpenFileData = reinterpret_cast<uintptr_t>(file);
        Close(entry);
        return false;
    }
    if (!file) {
        if (isDirectory)
            entry.m_LastError = kFileSystemErrorFailure;
        return false;
    }
    entry.m_OpenFileData = reinterpret_cast<uintptr_t>(file);
    entry.m_OwningHandler = this;
    entry.m_FileHandler = this;
    return true;
}

bool MemoryFileSystemHandler::Close(FileEntry& entry)
{
    MemoryFile* file = OpenMemoryFile(entry);
    if (!file)
        return false;
    DeleteWithLabel(file, kMemFile);
    entry.m_OpenFileData = 0;
    entry.m_LastError = kFileSystemErrorNone;
    MutexLock lock(m_Mutex);
    // Only the node holds the store once the last open file is gone.
    if (Node* node = Find(ToKey(entry.m_Path)); node && (!node->data || node->data->GetReferenceCount() == 1))
        node->state = kNodeClosed;
    return true;
}

bool MemoryFileSystemHandler::Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    MemoryFile* file = OpenMemoryFile(entry);
    if (!file) {
        ClearByteCount(bytesRead);
        return false;
    }
    return file->Read(size, buffer, bytesRead);
}

bool MemoryFileSystemHandler::ReadAt(FileEntry& entry, uint64_t position, uint64_t size, void* buffer,
                                     uint64_t* bytesRead)
{
    MemoryFile* file = OpenMemoryFile(entry);
    if (!file) {
        ClearByteCount(bytesRead);
        return false;
    }
    return file->ReadAt(position, size, buffer, bytesRead);
}

bool MemoryFileSystemHandler::Write(FileEntry& entry, uint64_t size, const void* buffer, uint64_t* bytesWritten)
{
    MemoryFile* file = OpenMemoryFile(entry);
    if (!file) {
        ClearByteCount(bytesWritten);
        return false;
    }
    return file->Write(size, buffer, bytesWritten);
}

bool MemoryFileSystemHandler::WriteAt(FileEntry& entry, uint64_t position, uint64_t size, const void* buffer,
                                      uint64_t* bytesWritten)
{
    MemoryFile* file = OpenMemoryFile(entry);
    if (!file) {
        ClearByteCount(bytesWritten);
        return false;
    }
    return file->WriteAt(position, size, buffer, bytesWritten);
}

bool MemoryFileSystemHandler::Seek(FileEntry& entry, int64_t offset, FileSeekOrigin origin)
{
    MemoryFile* file = OpenMemoryFile(entry);
    return file && file->Seek(offset, origin);
}

uint64_t MemoryFileSystemHandler::Position(FileEntry& entry)
{
    MemoryFile* file = OpenMemoryFile(entry);
    return file ? file->Position() : 0;
}

bool MemoryFileSystemHandler::SetLength(FileEntry& entry, uint64_t size)
{
    MemoryFile* file = OpenMemoryFile(entry);
    return file && file->SetSize(size);
}

uint64_t MemoryFileSystemHandler::Size(FileEntry& entry)
{
    if (MemoryFile* file = OpenMemoryFile(entry))
        return file->Size();
    const EngineString key = ToKey(entry.m_Path);
    MutexLock lock(m_Mutex);
    Node* node = Find(key);
    return node && node->data ? node->data->Size() : 0;
}

bool MemoryFileSystemHandler::IsOwner(const char* path)
{
    return path && !m_Prefix.empty() && std::strstr(path, m_Prefix.c_str()) != nullptr;
}

void MemoryFileSystemHandler::ToAbsolutePath(EngineString& out, const char* path)
{
    out = AppendPathName(m_Prefix, path ? path : "");
}

bool MemoryFileSystemHandler::IsAbsolutePath(const char* path)
{
    return path && !m_Prefix.empty() && StartsWith(path, m_Prefix.c_str());
}

bool MemoryFileSystemHandler::GetParentDirectory(const char* path, EngineString& out)
{
    out = GetParentPathName(path ? path : "");
    const EngineString key = ToKey(out.c_str());
    MutexLock lock(m_Mutex);
    return Find(key) != nullptr;
}

bool MemoryFileSystemHandler::IsDirectory(FileEntry& entry)
{
    const EngineString key = ToKey(entry.m_Path);
    MutexLock lock(m_Mutex);
    Node* node = Find(key);
    return node && !node->data;
}

bool MemoryFileSystemHandler::IsHidden(FileEntry&)
{
    return false;
}

bool MemoryFileSystemHandler::IsSymbolicLink(FileEntry&)
{
    return false;
}

TimeStamp MemoryFileSystemHandler::GetModificationTime(FileEntry& entry)
{
    const EngineString key = ToKey(entry.m_Path);
    MutexLock lock(m_Mutex);
    Node* node = Find(key);
    return node ? node->modificationTime : TimeStamp();
}

bool MemoryFileSystemHandler::IsLocked(FileEntry& entry)
{
    const EngineString key = ToKey(entry.m_Path);
    MutexLock lock(m_Mutex);
    Node* node = Find(key);
    return node && node->data && node->state == kNodeOpenForWriting;
}

bool MemoryFileSystemHandler::SetAttributes(FileEntry&, uint32_t, uint32_t)
{
    return false;
}

bool MemoryFileSystemHandler::CreateAsFile(FileEntry& entry)
{
    const EngineString key = ToKey(entry.m_Path);
    MutexLock lock(m_Mutex);
    if (Find(key))
        return false;
    AddNode(key, true);
    return true;
}

bool MemoryFileSystemHandler::CreateAsDirectory(FileEntry& entry)
{
    const EngineString key = ToKey(entry.m_Path);
    MutexLock lock(m_Mutex);
    if (Find(key))
        return false;
    AddNode(key, false);
    return true;
}

bool MemoryFileSystemHandler::Delete(FileEntry& entry, bool recursive)
{
    const EngineString key = ToKey(entry.m_Path);
    if (key.empty())
        return false;
    MutexLock lock(m_Mutex);
    auto node = m_Nodes.find(key);
    if (node == m_Nodes.end())
        return false;
    if (!node->second->data && HasDescendants(key)) {
        if (!recursive)
            return false;
        for (auto below = std::next(node); below != m_Nodes.end() && StartsWith(below->first, key.c_str());) {
            auto next = std::next(below);
            if (IsBelow(below->first, key))
                EraseNode(below);
            below = next;
        }
    }
    EraseNode(node);
    return true;
}

bool MemoryFileSystemHandler::MoveToTrash(FileEntry& entry)
{
    return Delete(entry, true);
}

bool MemoryFileSystemHandler::Canonicalize(FileEntry&, FileEntry&)
{
    return false;
}

bool MemoryFileSystemHandler::Lock(FileEntry&, FileLockOperation)
{
    MutexLock lock(m_Mutex);
    return false;
}

bool MemoryFileSystemHandler::Copy(FileEntry&, FileEntry&)
{
    return false;
}

bool MemoryFileSystemHandler::Move(FileEntry& entry, FileEntry& destination)
{
    const EngineString sourceKey = ToKey(entry.m_Path);
    const EngineString destinationKey = ToKey(destination.m_Path);
    if (sourceKey.empty())
        return false;
    MutexLock lock(m_Mutex);
    auto source = m_Nodes.find(sourceKey);
    if (source == m_Nodes.end())
        return false;
    if (!source->second->data) {
        // Folders move by copying: the caller's fallback takes this code as its cue.
        entry.m_LastError = kFileSystemErrorNotSupported;
        return false;
    }
    Node* target = Find(destinationKey);
    if (target) {
        if (!target->data || target->state == kNodeOpenForWriting || target == source->second)
            return false;
        target->data->Release();
        target->data = nullptr;
    } else {
        target = AddNode(destinationKey, false);
    }
    target->data = source->second->data;
    source->second->data = nullptr;
    EraseNode(source);
    return true;
}

bool MemoryFileSystemHandler::Enumerate(FileEntry& entry, FileEntryInfoList& out, bool recursive, uint32_t filter)
{
    const bool absolute = IsAbsolutePath(entry.m_Path);
    const EngineString key = ToKey(entry.m_Path);
    MutexLock lock(m_Mutex);
    auto directory = m_Nodes.find(key);
    if (directory == m_Nodes.end())
        return false;
    for (auto node = std::next(directory); node != m_Nodes.end() && StartsWith(node->first, key.c_str()); ++node) {
        if (!IsBelow(node->first, key) || (!recursive && !IsDirectChild(node->first, key)))
            continue;
        FileEntryInfo info{};
        SetFileEntryInfoPath(info, absolute ? (m_Prefix + "/" + node->first).c_str() : node->first.c_str());
        info.isDirectory = node->second->data == nullptr;
        info.modificationTime = node->second->modificationTime;
        if (PassesEnumerationFilter(info, filter))
            out.push_back(info);
    }
    return true;
}

bool MemoryFileSystemHandler::Touch(FileEntry&)
{
    MutexLock lock(m_Mutex);
    return false;
}

bool MemoryFileSystemHandler::Exists(FileEntry& entry)
{
    const EngineString key = ToKey(entry.m_Path);
    MutexLock lock(m_Mutex);
    return Find(key) != nullptr;
}
