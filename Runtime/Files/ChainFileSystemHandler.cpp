#include "Runtime/Files/ChainFileSystemHandler.h"

#include "Runtime/Files/FileEntry.h"

#include <cstring>

void ChainFileSystemHandler::AddHandler(FileSystemHandler* handler)
{
    if (handler)
        m_Handlers.push_back(handler);
}

template <typename Ask> bool ChainFileSystemHandler::AnyAnswersTrue(Ask ask)
{
    for (auto handler = m_Handlers.rbegin(); handler != m_Handlers.rend(); ++handler) {
        if (ask(**handler))
            return true;
    }
    return false;
}

FileSystemHandler* ChainFileSystemHandler::FirstHolding(FileEntry& entry)
{
    for (auto handler = m_Handlers.rbegin(); handler != m_Handlers.rend(); ++handler) {
        if ((*handler)->Exists(entry))
            return *handler;
    }
    return nullptr;
}

bool ChainFileSystemHandler::Open(FileEntry& entry, FileOpenMode mode, uint32_t flags)
{
    return AnyAnswersTrue([&](FileSystemHandler& handler) { return handler.Open(entry, mode, flags); });
}

bool ChainFileSystemHandler::Read(FileEntry&, uint64_t, void*, uint64_t* bytesRead)
{
    ClearByteCount(bytesRead);
    return false;
}

bool ChainFileSystemHandler::ReadAt(FileEntry&, uint64_t, uint64_t, void*, uint64_t* bytesRead)
{
    ClearByteCount(bytesRead);
    return false;
}

bool ChainFileSystemHandler::Write(FileEntry&, uint64_t, const void*, uint64_t* bytesWritten)
{
    ClearByteCount(bytesWritten);
    return false;
}

bool ChainFileSystemHandler::WriteAt(FileEntry&, uint64_t, uint64_t, const void*, uint64_t* bytesWritten)
{
    ClearByteCount(bytesWritten);
    return false;
}

bool ChainFileSystemHandler::Close(FileEntry&)
{
    return true;
}

bool ChainFileSystemHandler::Seek(FileEntry&, int64_t, FileSeekOrigin)
{
    return false;
}

uint64_t ChainFileSystemHandler::Position(FileEntry&)
{
    return 0;
}

bool ChainFileSystemHandler::SetLength(FileEntry&, uint64_t)
{
    return false;
}

uint64_t ChainFileSystemHandler::Size(FileEntry& entry)
{
    FileSystemHandler* handler = FirstHolding(entry);
    return handler ? handler->Size(entry) : 0;
}

bool ChainFileSystemHandler::IsOwner(const char* path)
{
    return AnyAnswersTrue([&](FileSystemHandler& handler) { return handler.IsOwner(path); });
}

void ChainFileSystemHandler::ToAbsolutePath(EngineString& out, const char* path)
{
    const char* input = path ? path : "";
    for (auto handler = m_Handlers.rbegin(); handler != m_Handlers.rend(); ++handler) {
        (*handler)->ToAbsolutePath(out, path);
        if (std::strcmp(out.c_str(), input) != 0)
            return;
    }
    out = input;
}

bool ChainFileSystemHandler::IsAbsolutePath(const char* path)
{
    return AnyAnswersTrue([&](FileSystemHandler& handler) { return handler.IsAbsolutePath(path); });
}

bool ChainFileSystemHandler::GetParentDirectory(const char* path, EngineString& out)
{
    return AnyAnswersTrue([&](FileSystemHandler& handler) { return handler.GetParentDirectory(path, out); });
}

const char* ChainFileSystemHandler::GetFileName(const char* path)
{
    for (auto handler = m_Handlers.rbegin(); handler != m_Handlers.rend(); ++handler) {
        if (const char* name = (*handler)->GetFileName(path))
            return name;
    }
    return nullptr;
}

bool ChainFileSystemHandler::IsDirectory(FileEntry& entry)
{
    FileSystemHandler* handler = FirstHolding(entry);
    return handler && handler->IsDirectory(entry);
}

bool ChainFileSystemHandler::IsHidden(FileEntry& entry)
{
    FileSystemHandler* handler = FirstHolding(entry);
    return handler && handler->IsHidden(entry);
}

bool ChainFileSystemHandler::IsSymbolicLink(FileEntry& entry)
{
    FileSystemHandler* handler = FirstHolding(entry);
    return handler && handler->IsSymbolicLink(entry);
}

TimeStamp ChainFileSystemHandler::GetModificationTime(FileEntry& entry)
{
    FileSystemHandler* handler = FirstHolding(entry);
    return handler ? handler->GetModificationTime(entry) : TimeStamp();
}

bool ChainFileSystemHandler::IsLocked(FileEntry& entry)
{
    return AnyAnswersTrue([&](FileSystemHandler& handler) { return handler.IsLocked(entry); });
}

bool ChainFileSystemHandler::ReservedQueryA(FileEntry& entry, bool flag)
{
    return AnyAnswersTrue([&](FileSystemHandler& handler) { return handler.ReservedQueryA(entry, flag); });
}

bool ChainFileSystemHandler::SetAttributes(FileEntry& entry, uint32_t clearBits, uint32_t setBits)
{
    return AnyAnswersTrue([&](FileSystemHandler& handler) { return handler.SetAttributes(entry, clearBits, setBits); });
}

bool ChainFileSystemHandler::CreateAsFile(FileEntry& entry)
{
    return AnyAnswersTrue([&](FileSystemHandler& handler) { return handler.CreateAsFile(entry); });
}

bool ChainFileSystemHandler::CreateAsDirectory(FileEntry& entry)
{
    return AnyAnswersTrue([&](FileSystemHandler& handler) { return handler.CreateAsDirectory(entry); });
}

bool ChainFileSystemHandler::Delete(FileEntry& entry, bool recursive)
{
    return AnyAnswersTrue([&](FileSystemHandler& handler) { return handler.Delete(entry, recursive); });
}

bool ChainFileSystemHandler::MoveToTrash(FileEntry& entry)
{
    return Delete(entry, true);
}

bool ChainFileSystemHandler::Canonicalize(FileEntry& entry, FileEntry& out)
{
    return AnyAnswersTrue([&](FileSystemHandler& handler) { return handler.Canonicalize(entry, out); });
}

bool ChainFileSystemHandler::Lock(FileEntry& entry, FileLockOperation operation)
{
    return AnyAnswersTrue([&](FileSystemHandler& handler) { return handler.Lock(entry, operation); });
}

bool ChainFileSystemHandler::Copy(FileEntry& entry, FileEntry& destination)
{
    return AnyAnswersTrue([&](FileSystemHandler& handler) { return handler.Copy(entry, destination); });
}

bool ChainFileSystemHandler::Move(FileEntry& entry, FileEntry& destination)
{
    return AnyAnswersTrue([&](FileSystemHandler& handler) { return handler.Move(entry, destination); });
}

ReservedQueryResult ChainFileSystemHandler::ReservedQueryB(FileEntry& entry)
{
    for (auto handler = m_Handlers.rbegin(); handler != m_Handlers.rend(); ++handler) {
        ReservedQueryResult result = (*handler)->ReservedQueryB(entry);
        if (result.first != 0 || result.second != 0)
            return result;
    }
    return ReservedQueryResult();
}

bool ChainFileSystemHandler::ExistsUnlessFlagged(FileEntry& entry, int flag)
{
    return AnyAnswersTrue([&](FileSystemHandler& handler) { return handler.ExistsUnlessFlagged(entry, flag); });
}

bool ChainFileSystemHandler::Enumerate(FileEntry& entry, FileEntryInfoList& out, bool recursive, uint32_t filter)
{
    bool any = false;
    for (auto handler = m_Handlers.rbegin(); handler != m_Handlers.rend(); ++handler)
        any = (*handler)->Enumerate(entry, out, recursive, filter) || any;
    return any;
}

bool ChainFileSystemHandler::Touch(FileEntry&)
{
    return false;
}

bool ChainFileSystemHandler::Exists(FileEntry& entry)
{
    return AnyAnswersTrue([&](FileSystemHandler& handler) { return handler.Exists(entry); });
}
