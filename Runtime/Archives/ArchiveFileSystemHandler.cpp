#include "Runtime/Archives/ArchiveFileSystemHandler.h"

#include "Runtime/Files/FileEntry.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/PathNameUtility.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"

#include <cstring>

namespace {
// One open node: its reader (a reference and an OpenFile held) and the position.
struct ArchiveFile
{
    ArchiveFile(ArchiveStorageReader* r, const ArchiveNode* n) : reader(r), node(n)
    {
        reader->AddRef();
        reader->OpenFile();
    }
    ~ArchiveFile()
    {
        reader->CloseFile();
        reader->Release();
    }
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    bool ReadAt(uint64_t at, uint64_t size, void* buffer, uint64_t* bytesRead)
    {
        ClearByteCount(bytesRead);
        if (at > node->size)
            return false;
        const uint64_t count = std::min(size, node->size - at);
        uint64_t got = 0;
        if (count > 0 && !reader->Read(node->offset + at, count, buffer, &got))
            return false;
        position = at + got;
        if (bytesRead)
            *bytesRead = got;
        return true;
    }
    bool Seek(int64_t offset, FileSeekOrigin origin)
    {
        // Worked out in 128 bits: no offset wraps a position around.
        __extension__ typedef __int128 Wide;
        Wide target = offset;
        if (origin == kFileSeekCurrent)
            target += static_cast<Wide>(position);
        else if (origin == kFileSeekEnd)
            target = static_cast<Wide>(node->size) - offset;
        if (target < 0 || target >= static_cast<Wide>(node->size))
            return false;
        position = static_cast<uint64_t>(target);
        return true;
    }

    ArchiveStorageReader* reader;
    const ArchiveNode* node;
    uint64_t position = 0;
};

ArchiveFile* OpenArchiveFile(FileEntry& entry)
{
    return reinterpret_cast<ArchiveFile*>(entry.m_OpenFileData);
}

bool IsPathSeparator(char c)
{
    return c == '/' || c == '\\';
}
} // namespace

ArchiveFileSystemHandler::ArchiveFileSystemHandler(const char* prefix)
    : m_Prefix(prefix ? prefix : ""), m_Readers(kMemFile)
{
    if (!m_Prefix.empty() && m_Prefix.back() == '/')
        m_Prefix.pop_back();
}

ArchiveFileSystemHandler::~ArchiveFileSystemHandler()
{
    for (auto& [path, reader] : m_ReadersByPath)
        reader->Release();
}

bool ArchiveFileSystemHandler::MountArchiveFile(const char* archivePath, const char* mountPrefix)
{
    ArchiveStorageReader* reader = ArchiveStorageReader::Create();
    if (!reader)
        return false;
    if (reader->Open(archivePath) != 0) {
        reader->Release();
        return false;
    }
    reader->SetMountPrefix(mountPrefix);
    {
        MutexLock lock(m_Mutex);
        const EngineString path(archivePath ? archivePath : "");
        if (m_ReadersByPath.find(path) == m_ReadersByPath.end()) {
            m_ReadersByPath.emplace(path, reader);
            AddArchiveLocked(*reader);
            reader->CloseFile(); // reopened by the first read
            return true;
        }
    }
    reader->Release();
    return false;
}

bool ArchiveFileSystemHandler::AddArchive(ArchiveStorageReader& reader)
{
    MutexLock lock(m_Mutex);
    AddArchiveLocked(reader);
    return true;
}

void ArchiveFileSystemHandler::AddArchiveLocked(ArchiveStorageReader& reader)
{
    m_Readers.push_back(&reader);
    for (const ArchiveNode& node : reader.GetNodes())
        m_Nodes[reader.GetMountPrefix() + node.path] = NodeRef(&reader, &node);
}

void ArchiveFileSystemHandler::RemoveArchive(ArchiveStorageReader& reader)
{
    MutexLock lock(m_Mutex);
    RemoveArchiveLocked(reader);
}

void ArchiveFileSystemHandler::RemoveArchiveLocked(ArchiveStorageReader& reader)
{
    auto mounted = std::find(m_Readers.begin(), m_Readers.end(), &reader);
    if (mounted == m_Readers.end())
        return;
    // A key that a later archive took over stays with that archive.
    for (auto node = m_Nodes.begin(); node != m_Nodes.end();) {
        if (node->second.first == &reader)
            node = m_Nodes.erase(node);
        else
            ++node;
    }
    m_Readers.erase(mounted);
}

bool ArchiveFileSystemHandler::HasArchives()
{
    MutexLock lock(m_Mutex);
    return !m_Readers.empty();
}

std::string_view ArchiveFileSystemHandler::ToKey(const char* path) const
{
    std::string_view key(path ? path : "");
    if (!m_Prefix.empty() && key.compare(0, m_Prefix.size(), m_Prefix) == 0)
        key.remove_prefix(m_Prefix.size());
    if (!key.empty() && key.front() == '/')
        key.remove_prefix(1);
    return key;
}

bool ArchiveFileSystemHandler::FindNode(const char* path, NodeRef& found)
{
    auto node = m_Nodes.find(ToKey(path));
    if (node == m_Nodes.end())
        return false;
    found = node->second;
    return true;
}

bool ArchiveFileSystemHandler::Open(FileEntry& entry, FileOpenMode mode, uint32_t)
{
    if (mode != kFileOpenRead)
        return false;
    ArchiveFile* file = nullptr;
    {
        MutexLock lock(m_Mutex);
        NodeRef node;
        if (!FindNode(entry.m_Path, node)) {
            entry.m_LastError = kFileSystemErrorNotFound;
            return false;
        }
        file = NewWithLabel<ArchiveFile>(kMemFile, node.first, node.second);
    }
    if (!file) {
        entry.m_LastError = kFileSystemErrorFailure;
        return false;
    }
    entry.m_OpenFileData = reinterpret_cast<uintptr_t>(file);
    entry.m_OwningHandler = this;
    entry.m_FileHandler = this;
    return true;
}

bool ArchiveFileSystemHandler::Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    ArchiveFile* file = OpenArchiveFile(entry);
    if (!file) {
        ClearByteCount(bytesRead);
        return false;
    }
    return file->ReadAt(file->position, size, buffer, bytesRead);
}

bool ArchiveFileSystemHandler::ReadAt(FileEntry& entry, uint64_t position, uint64_t size, void* buffer,
                                      uint64_t* bytesRead)
{
    ArchiveFile* file = OpenArchiveFile(entry);
    if (!file) {
        ClearByteCount(bytesRead);
        return false;
    }
    return file->ReadAt(position, size, buffer, bytesRead);
}

bool ArchiveFileSystemHandler::Write(FileEntry&, uint64_t, const void*, uint64_t* bytesWritten)
{
    ClearByteCount(bytesWritten);
    return false;
}

bool ArchiveFileSystemHandler::WriteAt(FileEntry&, uint64_t, uint64_t, const void*, uint64_t* bytesWritten)
{
    ClearByteCount(bytesWritten);
    return false;
}

bool ArchiveFileSystemHandler::Close(FileEntry& entry)
{
    ArchiveFile* file = OpenArchiveFile(entry);
    if (!file)
        return false;
    DeleteWithLabel(file, kMemFile);
    entry.m_OpenFileData = 0;
    entry.m_LastError = kFileSystemErrorNone;
    return true;
}

bool ArchiveFileSystemHandler::Seek(FileEntry& entry, int64_t offset, FileSeekOrigin origin)
{
    ArchiveFile* file = OpenArchiveFile(entry);
    return file && file->Seek(offset, origin);
}

uint64_t ArchiveFileSystemHandler::Position(FileEntry& entry)
{
    ArchiveFile* file = OpenArchiveFile(entry);
    return file ? file->position : 0;
}

bool ArchiveFileSystemHandler::SetLength(FileEntry&, uint64_t)
{
    return false;
}

uint64_t ArchiveFileSystemHandler::Size(FileEntry& entry)
{
    if (ArchiveFile* file = OpenArchiveFile(entry))
        return file->node->size;
    MutexLock lock(m_Mutex);
    NodeRef node;
    return FindNode(entry.m_Path, node) ? node.second->size : 0;
}

bool ArchiveFileSystemHandler::IsOwner(const char* path)
{
    return path && !m_Prefix.empty() && std::strstr(path, m_Prefix.c_str()) != nullptr;
}

void ArchiveFileSystemHandler::ToAbsolutePath(EngineString& out, const char* path)
{
    const char* input = path ? path : "";
    if (IsAbsolutePath(input) || input[0] == '/')
        out = input;
    else
        out = AppendPathName(m_Prefix, input);
}

bool ArchiveFileSystemHandler::IsAbsolutePath(const char* path)
{
    return path && !m_Prefix.empty() && StartsWith(path, m_Prefix.c_str());
}

bool ArchiveFileSystemHandler::GetParentDirectory(const char* path, EngineString& out)
{
    out = GetParentPathName(path ? path : "");
    MutexLock lock(m_Mutex);
    NodeRef node;
    return FindNode(out.c_str(), node);
}

bool ArchiveFileSystemHandler::IsDirectory(FileEntry& entry)
{
    MutexLock lock(m_Mutex);
    NodeRef node;
    return FindNode(entry.m_Path, node) && (node.second->flags & kArchiveNodeDirectory) != 0;
}

bool ArchiveFileSystemHandler::IsHidden(FileEntry&)
{
    return false;
}

bool ArchiveFileSystemHandler::IsSymbolicLink(FileEntry&)
{
    return false;
}

TimeStamp ArchiveFileSystemHandler::GetModificationTime(FileEntry&)
{
    return TimeStamp();
}

bool ArchiveFileSystemHandler::IsLocked(FileEntry&)
{
    return false;
}

bool ArchiveFileSystemHandler::SetAttributes(FileEntry&, uint32_t, uint32_t)
{
    return false;
}

bool ArchiveFileSystemHandler::CreateAsFile(FileEntry&)
{
    return false;
}

bool ArchiveFileSystemHandler::CreateAsDirectory(FileEntry&)
{
    return false;
}

bool ArchiveFileSystemHandler::Delete(FileEntry&, bool)
{
    return false;
}

bool ArchiveFileSystemHandler::MoveToTrash(FileEntry&)
{
    return false;
}

bool ArchiveFileSystemHandler::Canonicalize(FileEntry&, FileEntry&)
{
    return false;
}

bool ArchiveFileSystemHandler::Lock(FileEntry&, FileLockOperation)
{
    return false;
}

bool ArchiveFileSystemHandler::Copy(FileEntry&, FileEntry&)
{
    return false;
}

bool ArchiveFileSystemHandler::Move(FileEntry& entry, FileEntry&)
{
    entry.m_LastError = kFileSystemErrorNotSupported;
    return false;
}

bool ArchiveFileSystemHandler::Enumerate(FileEntry& entry, FileEntryInfoList& out, bool recursive, uint32_t filter)
{
    std::string_view directory = ToKey(entry.m_Path);
    if (!directory.empty() && IsPathSeparator(directory.back()))
        directory.remove_suffix(1);
    const bool absolute = IsAbsolutePath(entry.m_Path);
    MutexLock lock(m_Mutex);
    auto node = m_Nodes.begin();
    if (!directory.empty()) {
        node = m_Nodes.find(directory);
        if (node == m_Nodes.end())
            return false;
        ++node;
    }
    const size_t start = directory.empty() ? 0 : directory.size() + 1;
    for (; node != m_Nodes.end() && node->first.compare(0, directory.size(), directory) == 0; ++node) {
        const EngineString& key = node->first;
        // "a/b" is below "a"; "a-b" and "ab" only share its letters.
        if (!directory.empty() && (key.size() <= start || key[directory.size()] != '/'))
            continue;
        if (!recursive && key.find('/', start) != EngineString::npos)
            continue;
        FileEntryInfo info{};
        SetFileEntryInfoPath(info, absolute ? (m_Prefix + "/" + key).c_str() : key.c_str());
        info.isDirectory = (node->second.second->flags & kArchiveNodeDirectory) != 0;
        if (PassesEnumerationFilter(info, filter))
            out.push_back(info);
    }
    return true;
}

bool ArchiveFileSystemHandler::Touch(FileEntry&)
{
    return false;
}

bool ArchiveFileSystemHandler::Exists(FileEntry& entry)
{
    MutexLock lock(m_Mutex);
    NodeRef node;
    return FindNode(entry.m_Path, node);
}
