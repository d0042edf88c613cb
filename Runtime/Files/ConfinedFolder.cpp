#include "Runtime/Files/ConfinedFolder.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
// Deeper folders are not removed: every level of the walk holds a descriptor.
constexpr int kMaxRemoveDepth = 64;

using Components = std::vector<std::string_view>;

// The path's components with "." and ".." resolved. A ".." above the start of an absolute path stays at "/", as
// the file system's own does; above the start of a relative one it is unknown where it leads: climbed is set.
Components Normalised(std::string_view path, bool& climbed)
{
    Components components;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part == "..") {
            if (!components.empty())
                components.pop_back();
            else if (path.empty() || path[0] != '/')
                climbed = true;
        } else if (!part.empty() && part != ".") {
            components.push_back(part);
        }
        start = end + 1;
    }
    return components;
}

// Closes the descriptor when it goes.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : m_Fd(fd) {}
    ~Descriptor() { Reset(-1); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return m_Fd; }
    int Release()
    {
        const int fd = m_Fd;
        m_Fd = -1;
        return fd;
    }
    void Reset(int fd)
    {
        if (m_Fd >= 0)
            ::close(m_Fd);
        m_Fd = fd;
    }

private:
    int m_Fd;
};

// The root, made with its parents when asked (it is the user's own folder: its path is followed as it is).
int OpenRoot(const EngineString& root, bool create)
{
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 || !create || errno != ENOENT)
        return fd;
    for (size_t slash = root.find('/', 1);; slash = root.find('/', slash + 1)) {
        const EngineString prefix = root.substr(0, slash);
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return -1;
        if (slash == EngineString::npos)
            break;
    }
    return ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// errno ELOOP when what stands at the name is a link, else the failure's own.
void ExplainFailure(int folder, const char* name)
{
    const int failure = errno;
    struct stat info;
    errno = ::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode) ? ELOOP : failure;
}

// One component below the folder, never through a link.
int OpenChildFolder(int folder, const EngineString& name, bool create)
{
    int fd = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && create && errno == ENOENT && (::mkdirat(folder, name.c_str(), 0700) == 0 || errno == EEXIST))
        fd = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        ExplainFailure(folder, name.c_str());
    return fd;
}

int OpenFolderComponents(std::string_view root, const Components& components, size_t count, bool create)
{
    Descriptor folder(OpenRoot(EngineString(root), create));
    for (size_t index = 0; index < count && folder.Get() >= 0; ++index)
        folder.Reset(OpenChildFolder(folder.Get(), EngineString(components[index]), create));
    return folder.Release();
}

// The components of the path below the root, or false with errno EXDEV.
bool ComponentsBelowRoot(std::string_view root, std::string_view path, Components& below)
{
    bool climbed = false;
    const Components rootParts = Normalised(root, climbed);
    const Components pathParts = Normalised(path, climbed);
    const bool rootAbsolute = !root.empty() && root[0] == '/';
    const bool pathAbsolute = !path.empty() && path[0] == '/';
    if (climbed || rootAbsolute != pathAbsolute || pathParts.size() < rootParts.size()) {
        errno = EXDEV;
        return false;
    }
    for (size_t index = 0; index < rootParts.size(); ++index)
        if (rootParts[index] != pathParts[index]) {
            errno = EXDEV;
            return false;
        }
    below.assign(pathParts.begin() + rootParts.size(), pathParts.end());
    return true;
}

// Removes everything in the open folder, then nothing else.
bool RemoveContents(int folder, int depth);

bool RemoveChild(int folder, const char* name, int depth)
{
    struct stat info;
    if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(info.st_mode))
        return ::unlinkat(folder, name, 0) == 0 || errno == ENOENT;
    if (depth >= kMaxRemoveDepth)
        return false;
    const int child = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0)
        return false;
    const bool emptied = RemoveContents(child, depth + 1);
    return emptied && (::unlinkat(folder, name, AT_REMOVEDIR) == 0 || errno == ENOENT);
}

bool RemoveContents(int folder, int depth)
{
    // The listing takes the descriptor over; the removals below use a copy of it.
    const int listed = ::dup(folder);
    DIR* listing = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!listing) {
        if (listed >= 0)
            ::close(listed);
        ::close(folder);
        return false;
    }
    std::vector<EngineString> names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(listing);
    bool removed = true;
    for (const EngineString& name : names)
        removed = RemoveChild(folder, name.c_str(), depth) && removed;
    ::close(folder);
    return removed;
}
} // namespace

bool GetPathBelowRoot(std::string_view root, std::string_view path, EngineString& relative)
{
    Components below;
    if (!ComponentsBelowRoot(root, path, below))
        return false;
    relative.clear();
    for (std::string_view part : below) {
        if (!relative.empty())
            relative += '/';
        relative += part;
    }
    return true;
}

int OpenConfinedFolder(std::string_view root, std::string_view path, bool create)
{
    Components below;
    if (!ComponentsBelowRoot(root, path, below))
        return -1;
    return OpenFolderComponents(root, below, below.size(), create);
}

int OpenConfinedFile(std::string_view root, std::string_view path, int flags, mode_t mode)
{
    Components below;
    if (!ComponentsBelowRoot(root, path, below))
        return -1;
    if (below.empty()) {
        errno = EISDIR;
        return -1;
    }
    Descriptor folder(OpenFolderComponents(root, below, below.size() - 1, (flags & O_CREAT) != 0));
    if (folder.Get() < 0)
        return -1;
    const EngineString name(below.back());
    // Truncated only once it is known to be a regular file: a device or FIFO is left untouched.
    Descriptor file(
        ::openat(folder.Get(), name.c_str(), (flags & ~O_TRUNC) | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, mode));
    if (file.Get() < 0) {
        ExplainFailure(folder.Get(), name.c_str());
        return -1;
    }
    struct stat info;
    if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    if ((flags & O_TRUNC) && ::ftruncate(file.Get(), 0) != 0)
        return -1;
    return file.Release();
}

ConfinedEntry InspectConfinedPath(std::string_view root, std::string_view path)
{
    Components below;
    if (!ComponentsBelowRoot(root, path, below))
        return ConfinedEntry::kRefused;
    struct stat info;
    if (below.empty())
        return ::stat(EngineString(root).c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? ConfinedEntry::kFolder
                                                                                       : ConfinedEntry::kMissing;
    Descriptor folder(OpenFolderComponents(root, below, below.size() - 1, false));
    if (folder.Get() < 0)
        return errno == ELOOP ? ConfinedEntry::kRefused : ConfinedEntry::kMissing;
    if (::fstatat(folder.Get(), EngineString(below.back()).c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return ConfinedEntry::kMissing;
    if (S_ISLNK(info.st_mode))
        return ConfinedEntry::kLink;
    return S_ISDIR(info.st_mode) ? ConfinedEntry::kFolder : ConfinedEntry::kFile;
}

bool RemoveConfinedPath(std::string_view root, std::string_view path)
{
    Components below;
    if (!ComponentsBelowRoot(root, path, below))
        return false;
    if (below.empty()) {
        const EngineString rootPath(root);
        const int folder = ::open(rootPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0)
            return errno == ENOENT;
        return RemoveContents(folder, 0) && (::rmdir(rootPath.c_str()) == 0 || errno == ENOENT);
    }
    Descriptor folder(OpenFolderComponents(root, below, below.size() - 1, false));
    if (folder.Get() < 0)
        return errno == ENOENT;
    return RemoveChild(folder.Get(), EngineString(below.back()).c_str(), 0);
}
