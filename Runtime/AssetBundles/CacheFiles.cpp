#include "Runtime/AssetBundles/CacheFiles.h"

#include "Runtime/AssetBundles/CachingManager.h"
#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtility.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/PathNameUtility.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr const char* kInfoFileName = "__info";
// Not content-indexed (2) and a bit the local handler ignores (8), cleared and set alike.
constexpr uint32_t kInfoFileAttributes = 10;

// Lines of the text without the empty ones.
class CacheTextLines
{
public:
    explicit CacheTextLines(std::string_view text) : m_Text(text) {}

    bool Next(std::string_view& line)
    {
        while (m_Position < m_Text.size()) {
            size_t end = m_Text.find('\n', m_Position);
            if (end == std::string_view::npos)
                end = m_Text.size();
            line = m_Text.substr(m_Position, end - m_Position);
            m_Position = end + 1;
            if (!line.empty())
                return true;
        }
        return false;
    }

private:
    std::string_view m_Text;
    size_t m_Position = 0;
};

// A decimal as the C library's atoi family reads it (leading blanks, a sign, digits; anything after them ends it),
// held at the int64 limits instead of wrapping. A line without a digit there is no number: false.
bool ParseDecimal(std::string_view text, int64_t& out)
{
    size_t position = 0;
    while (position < text.size() && (text[position] == ' ' || text[position] == '\t' || text[position] == '\r'))
        ++position;
    bool negative = false;
    if (position < text.size() && (text[position] == '-' || text[position] == '+'))
        negative = text[position++] == '-';
    const size_t firstDigit = position;
    uint64_t value = 0;
    const uint64_t limit =
        negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1 : uint64_t(std::numeric_limits<int64_t>::max());
    for (; position < text.size() && text[position] >= '0' && text[position] <= '9'; ++position) {
        uint64_t digit = uint64_t(text[position] - '0');
        value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
    }
    if (position == firstDigit)
        return false;
    if (negative)
        out = value == limit ? std::numeric_limits<int64_t>::min() : -int64_t(value);
    else
        out = int64_t(value);
    return true;
}

// The next line as a number; false when the lines ended or it is none.
bool NextNumber(CacheTextLines& lines, int64_t& out)
{
    std::string_view line;
    return lines.Next(line) && ParseDecimal(line, out);
}

// A file name that stays inside its entry folder.
bool IsSingleFileName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// Refused for a link on the way or a path out of the cache, rather than failed for something else.
bool WasRefused()
{
    return errno == ELOOP || errno == EXDEV;
}

// The whole file when it is at most the cap.
bool ReadInfoText(std::string_view folder, EngineString& text)
{
    const int fd = OpenCacheFile(AppendPathName(folder, kInfoFileName), O_RDONLY);
    if (fd < 0)
        return false;
    struct stat info;
    bool read = ::fstat(fd, &info) == 0 && uint64_t(info.st_size) <= kMaxCacheInfoFileSize;
    if (read) {
        text.resize(size_t(info.st_size));
        read = ::read(fd, text.data(), text.size()) == ssize_t(text.size());
    }
    ::close(fd);
    return read;
}
} // namespace

void ReportRefusedCachePath(std::string_view path)
{
    ReportMessageOnce(FormatString("The bundle cache does not follow the link at or above '%s' (or a path out of the "
                                   "cache): it is left as it is.",
                                   EngineString(path).c_str()),
                      kReportWarning);
}

ConfinedEntry InspectCachePath(std::string_view path)
{
    const ConfinedEntry entry = InspectConfinedPath(GetCacheRootPath(), path);
    if (entry == ConfinedEntry::kLink || entry == ConfinedEntry::kRefused)
        ReportRefusedCachePath(path);
    return entry;
}

bool IsCacheFolderReachable(std::string_view path, bool create)
{
    const int fd = OpenConfinedFolder(GetCacheRootPath(), path, create);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    if (WasRefused())
        ReportRefusedCachePath(path);
    return false;
}

bool RemoveCachePath(std::string_view path)
{
    // A link is left too, not only what it leads to: it is what the warning says stays.
    const ConfinedEntry entry = InspectCachePath(path);
    if (entry == ConfinedEntry::kMissing)
        return true;
    if (entry == ConfinedEntry::kLink || entry == ConfinedEntry::kRefused)
        return false;
    if (RemoveConfinedPath(GetCacheRootPath(), path))
        return true;
    if (WasRefused())
        ReportRefusedCachePath(path);
    return false;
}

int OpenCacheFile(std::string_view path, int flags)
{
    const int fd = OpenConfinedFile(GetCacheRootPath(), path, flags, 0644);
    if (fd < 0 && WasRefused())
        ReportRefusedCachePath(path);
    return fd;
}

void SortByPath(FileEntryInfoList& children)
{
    const auto before = [](const FileEntryInfo& a, const FileEntryInfo& b) { return std::strcmp(a.path, b.path) < 0; };
    // The local handler lists a folder in name order already; its records are a kilobyte each, not worth moving.
    if (!std::is_sorted(children.begin(), children.end(), before))
        std::sort(children.begin(), children.end(), before);
}

int64_t GetCacheTimeNow()
{
    return int64_t(std::time(nullptr));
}

bool WriteCacheTextFile(std::string_view path, std::string_view text)
{
    const int fd = OpenCacheFile(path, O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0)
        return false;
    SetFileFlags(path, kInfoFileAttributes, kInfoFileAttributes);
    bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    return ::close(fd) == 0 && written;
}

EngineString FormatCacheInfo(int64_t expiration, int64_t oldestTime)
{
    EngineString text = std::to_string(expiration).c_str();
    text += "\n";
    text += std::to_string(kCacheInfoFormatVersion).c_str();
    text += "\n";
    text += std::to_string(oldestTime).c_str();
    text += "\n";
    return text;
}

bool ParseCacheInfo(std::string_view text, int64_t& expiration, int64_t& oldestTime)
{
    CacheTextLines lines(text);
    int64_t first = 0, format = 0, oldest = 0;
    if (!NextNumber(lines, first))
        return false;
    CacheTextLines rest = lines;
    std::string_view line;
    if (!rest.Next(line)) {
        expiration = first;
        return true;
    }
    if (!NextNumber(lines, format) || format < kCacheInfoFormatVersion || !NextNumber(lines, oldest))
        return false;
    expiration = first;
    oldestTime = oldest;
    return true;
}

bool ReadCacheInfo(std::string_view folder, int64_t& expiration, int64_t& oldestTime)
{
    EngineString text;
    return ReadInfoText(folder, text) && ParseCacheInfo(text, expiration, oldestTime);
}

size_t WriteEntryInfo(std::string_view folder, const CacheFileNames& names, int64_t time)
{
    EngineString text = "-1\n";
    text += std::to_string(time).c_str();
    text += "\n";
    text += std::to_string(names.size()).c_str();
    text += "\n";
    for (const EngineString& name : names) {
        text += name;
        text += "\n";
    }
    return WriteCacheTextFile(AppendPathName(folder, kInfoFileName), text) ? text.size() : 0;
}

size_t WriteEntryInfoNow(std::string_view folder, const CacheFileNames& names)
{
    return WriteEntryInfo(folder, names, GetCacheTimeNow());
}

bool ParseEntryInfo(std::string_view text, int64_t* time, CacheFileNames* names)
{
    CacheTextLines lines(text);
    int64_t tag = 0, stamp = 0, count = 0;
    // Files of any other format carry a first line that is not negative.
    if (!NextNumber(lines, tag) || tag >= 0 || !NextNumber(lines, stamp) || !NextNumber(lines, count))
        return false;
    // The names are checked even when nobody asks for them. The count is trusted only as far as names follow
    // it: nothing is sized by it. They are gathered aside, so that a file that does not read leaves the caller's.
    CacheFileNames read;
    std::string_view line;
    if (!lines.Next(line))
        return false;
    int64_t listed = 0;
    for (bool more = count > 0; more; more = listed < count && lines.Next(line)) {
        if (!IsSingleFileName(line))
            return false;
        if (names)
            read.emplace_back(line);
        ++listed;
    }
    if (count > 0 && listed != count)
        return false;
    if (time)
        *time = stamp;
    if (names)
        names->swap(read);
    return true;
}

bool ReadEntryInfo(std::string_view folder, int64_t* time, CacheFileNames* names)
{
    EngineString text;
    return ReadInfoText(folder, text) && ParseEntryInfo(text, time, names);
}

uint64_t GetDirectorySize(std::string_view path)
{
    FileSystem* fileSystem = GetFileSystem();
    if (!fileSystem)
        return 0;
    // Folders still to list, walked with a list of its own: how deep a tree goes is up to the disk, not the stack.
    // A flat entry folder (the usual one) never needs it.
    std::vector<EngineString, stl_allocator<EngineString, kMemFile>> pending;
    FileEntryInfoList children(kMemFile);
    EngineString folder(path);
    uint64_t size = 0;
    for (;;) {
        children.clear();
        fileSystem->Enumerate(folder.c_str(), children, false, 0);
        // Links are not followed: one may point anywhere, or back up the tree.
        for (const FileEntryInfo& child : children) {
            if (child.isSymbolicLink)
                continue;
            if (child.isDirectory)
                pending.emplace_back(child.path);
            else
                size += FileEntry(child.path).Size();
        }
        if (pending.empty())
            return size;
        folder = std::move(pending.back());
        pending.pop_back();
    }
}
