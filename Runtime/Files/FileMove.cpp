#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileEntry.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/PathNameUtility.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
constexpr uint64_t kCopyBufferSize = 65536;

void ReportMoveError(const char* format, const char* source, const char* destination, const char* third = nullptr)
{
    ReportMessage(FormatString(format, source, destination, third).c_str(), 0, "", __LINE__, kReportError);
}

const char* kCleanupFailed = "Unable to cleanup copied data after failed file move operation from '%s' to '%s'.";
const char* kRollbackFailed =
    "Error while rolling data back after failed file move operation from '%s' to '%s'. Backup is located at '%s'";

bool SameHandlers(const FileEntry& a, const FileEntry& b)
{
    return a.m_OwningHandler == b.m_OwningHandler && a.m_FileHandler == b.m_FileHandler;
}

// After the last '/' or '\'.
const char* LastComponent(const char* path)
{
    const char* name = path;
    for (const char* c = path; *c; ++c) {
        if (*c == '/' || *c == '\\')
            name = c + 1;
    }
    return name;
}

bool StreamCopy(FileEntry& source, FileEntry& destination)
{
    FileAccessor in;
    FileAccessor out;
    if (!in.Open(source, kFileOpenRead) || !out.Open(destination, kFileOpenWrite))
        return false;
    const uint64_t size = in.Size();
    if (size == 0)
        return out.Close();
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min(size, kCopyBufferSize)));
    uint64_t total = 0;
    while (total < size) {
        uint64_t read = 0;
        uint64_t written = 0;
        if (!in.Read(buffer.size(), buffer.data(), &read) || read == 0)
            break;
        if (!out.Write(read, buffer.data(), &written) || written != read)
            break;
        total += written;
    }
    return out.Close() && total == size;
}

// The copy of a failed move goes again; says so when it cannot.
void RemoveCopy(FileEntry& source, FileEntry& destination)
{
    if (!destination.Delete(true))
        ReportMoveError(kCleanupFailed, source.GetPath(), destination.GetPath());
}
} // namespace

bool FileEntry::CopyTo(FileEntry& destination, uint32_t flags)
{
    if (!IsBound() || !destination.IsBound())
        return false;
    if (flags & kCopyDeleteDestinationFirst)
        destination.Delete(true);
    if (IsDirectory()) {
        destination.CreateAsDirectory();
        FileEntryInfoList children(kMemFile);
        if (!m_OwningHandler->Enumerate(*this, children, false, 0))
            return false;
        for (const FileEntryInfo& child : children) {
            FileEntry from(child.path);
            FileEntry to(AppendPathName(destination.GetPath(), LastComponent(child.path)).c_str());
            if (!from.CopyTo(to, kCopyDeleteDestinationFirst))
                return false;
        }
        return true;
    }
    if ((flags & kCopySucceedWhenSourceExists) && Exists())
        return true;
    if (SameHandlers(*this, destination))
        return m_OwningHandler->Copy(*this, destination);
    return StreamCopy(*this, destination);
}

bool FileEntry::MoveWithCopyFallback(FileEntry& destination, uint32_t flags)
{
    if (!CopyTo(destination, flags)) {
        RemoveCopy(*this, destination);
        return false;
    }
    if (!IsDirectory()) {
        if (Delete(false))
            return true;
        RemoveCopy(*this, destination);
        return false;
    }
    // A folder goes aside first, so that a failing delete leaves it whole under another name.
    FileEntry aside(AppendPathNameExtension(GetPath(), "tmp").c_str());
    const bool movedAside = Move(aside);
    if (!movedAside && m_LastError != kFileSystemErrorDifferentHandlers &&
        m_LastError != kFileSystemErrorNotSupported) {
        RemoveCopy(*this, destination);
        return false;
    }
    FileEntry& removed = movedAside ? aside : *this;
    if (removed.Delete(true))
        return true;
    const int32_t error = removed.m_LastError;
    // What the delete left is not the whole folder: it goes back to its path and the copy fills it up again.
    if (movedAside && !aside.Move(*this))
        ReportMoveError(kRollbackFailed, GetPath(), destination.GetPath(), aside.GetPath());
    if (destination.CopyTo(*this, 0))
        RemoveCopy(*this, destination);
    else
        ReportMoveError(kRollbackFailed, GetPath(), destination.GetPath(), destination.GetPath());
    m_LastError = error;
    return false;
}

bool FileEntry::MoveTo(FileEntry& destination, uint32_t flags)
{
    if (!IsBound() || !destination.IsBound())
        return false;
    if (Move(destination))
        return true;
    if (m_LastError != kFileSystemErrorDifferentHandlers && m_LastError != kFileSystemErrorNotSupported)
        return false;
    const bool keepBackup = (flags & kMoveKeepBackup) && !(flags & kMoveOverwrite) && destination.Exists();
    FileEntry backup(AppendPathNameExtension(destination.GetPath(), "bak").c_str());
    if (keepBackup) {
        if (!destination.Move(backup))
            return false;
        backup.SetAttributes(11, kFileAttributeTemporary | kFileAttributeNotContentIndexed);
    }
    if (!MoveWithCopyFallback(destination, flags)) {
        if (keepBackup && !backup.Move(destination))
            ReportMoveError(kRollbackFailed, GetPath(), destination.GetPath(), backup.GetPath());
        return false;
    }
    if (keepBackup && !backup.Delete(true))
        ReportMoveError("Unable to delete backup after file move operation from '%s' to '%s'.", GetPath(),
                        destination.GetPath());
    return true;
}
