#include "Runtime/Files/DataPath.h"

#include "Runtime/Files/FileSystemTypes.h"
#include "Runtime/Files/FileUtility.h"
#include "Runtime/Files/LocalFileSystemHandler.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {
struct Component
{
    size_t offset;
    size_t length;
};

bool IsDriveLetterPath(std::string_view path)
{
    if (path.size() < 2 || path[1] != ':')
        return false;
    char letter = path[0];
    return (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
}

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// Splits at both separators and applies "." and ".."; false when ".." climbs above the start.
bool CollectComponents(std::string_view path, dynamic_array<Component>& components)
{
    size_t position = 0;
    while (position < path.size()) {
        size_t end = position;
        while (end < path.size() && !IsSeparator(path[end]))
            ++end;
        std::string_view component = path.substr(position, end - position);
        if (component == "..") {
            if (components.empty())
                return false;
            components.pop_back();
        } else if (!component.empty() && component != ".") {
            components.push_back(Component{position, end - position});
        }
        position = end + 1;
    }
    return true;
}

// Relative paths resolve in the engine's current directory, else the process's.
EngineString MakeAbsolute(std::string_view path)
{
    if (!path.empty() && path[0] == '/')
        return EngineString(path);
    EngineString base = GetCurrentDirectory();
    if (base.empty()) {
        char buffer[PATH_MAX];
        base = getcwd(buffer, sizeof(buffer)) ? buffer : "/";
    }
    if (path.empty())
        return base;
    if (base.back() != '/')
        base += '/';
    base.append(path);
    return base;
}

bool RealPathOf(const EngineString& path, EngineString& out)
{
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved))
        return false;
    out = resolved;
    return true;
}

bool IsWithin(const EngineString& path, const EngineString& folder)
{
    if (folder == "/")
        return true;
    return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

bool IsWithinTrusted(const EngineString& path, std::span<const EngineString> trustedFolders)
{
    for (const EngineString& trusted : trustedFolders) {
        EngineString real;
        if (!trusted.empty() && RealPathOf(MakeAbsolute(trusted), real) && IsWithin(path, real))
            return true;
    }
    return false;
}
} // namespace

DataPathError CheckDataPathLocation(std::string_view folder, std::string_view joined,
                                    std::span<const EngineString> trustedFolders)
{
    // The folder's own real location costs a lookup per component; it is only needed when the path's real
    // location does not start with the folder as written (a folder named through a link, or with "." or "..").
    const EngineString written = MakeAbsolute(folder);
    // Without the folder there is nothing below it either: no path is refused.
    EngineString root;
    std::optional<bool> folderFound;
    const auto folderExists = [&] {
        if (!folderFound)
            folderFound = RealPathOf(written, root);
        return *folderFound;
    };
    EngineString existing = MakeAbsolute(joined);
    struct stat status;
    if (lstat(existing.c_str(), &status) != 0 && errno == ENOENT) {
        // Reads retry a missing path without case; the file they would open is the one to judge.
        EngineString folded;
        if (FindFoldedPath(existing, folded))
            existing = folded;
    }
    bool whole = true;
    while (lstat(existing.c_str(), &status) != 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            // A link loop, or a way that cannot be followed.
            return folderExists() ? DataPathError::kLeavesFolder : DataPathError::kNone;
        const size_t slash = existing.rfind('/');
        if (slash == EngineString::npos || slash == 0)
            return DataPathError::kNone;
        existing.resize(slash);
        whole = false;
    }
    EngineString real;
    // A link that leads nowhere would create its target elsewhere.
    if (!RealPathOf(existing, real))
        return folderExists() ? DataPathError::kLeavesFolder : DataPathError::kNone;
    // A real location has no links, "." or ".." in it, so a folder it starts with is its own real location.
    if (!IsWithin(real, written)) {
        if (!folderExists())
            return DataPathError::kNone;
        if (!IsWithin(real, root) && !IsWithinTrusted(real, trustedFolders))
            return DataPathError::kLeavesFolder;
    }
    if (whole && stat(real.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode))
        return DataPathError::kSpecialFile;
    return DataPathError::kNone;
}

DataPathError ResolveDataPath(std::string_view folder, std::string_view path, EngineString& out,
                              std::span<const EngineString> trustedFolders)
{
    out.clear();
    if (path.find('\0') != std::string_view::npos)
        return DataPathError::kEmbeddedNul;
    if (!path.empty() && IsSeparator(path[0]))
        return DataPathError::kAbsolute;
    if (IsDriveLetterPath(path))
        return DataPathError::kDriveLetter;

    dynamic_array<Component> components(kMemFile);
    if (!CollectComponents(path, components))
        return DataPathError::kOutsideFolder;
    if (components.empty())
        return DataPathError::kEmpty;

    // Exactly one separator at the joint; the root folder "/" is its own separator.
    std::string_view prefix = folder;
    while (prefix.size() > 1 && prefix.back() == '/' && prefix[prefix.size() - 2] == '/')
        prefix.remove_suffix(1);
    bool needsSeparator = !prefix.empty() && prefix.back() != '/';
    size_t length = prefix.size() + (needsSeparator ? 1 : 0);
    for (const Component& component : components)
        length += component.length + 1;
    if (length - 1 > kMaxFilePathLength)
        return DataPathError::kTooLong;

    out.reserve(length);
    out.append(prefix);
    if (needsSeparator)
        out.push_back('/');
    for (size_t i = 0; i < components.size(); ++i) {
        if (i > 0)
            out.push_back('/');
        out.append(path.substr(components[i].offset, components[i].length));
    }
    const DataPathError location = CheckDataPathLocation(prefix, out, trustedFolders);
    if (location != DataPathError::kNone)
        out.clear();
    return location;
}

const char* GetDataPathErrorText(DataPathError error)
{
    switch (error) {
    case DataPathError::kNone:
        return "no error";
    case DataPathError::kEmpty:
        return "the path is empty";
    case DataPathError::kEmbeddedNul:
        return "the path holds a NUL character";
    case DataPathError::kAbsolute:
        return "the path is absolute";
    case DataPathError::kDriveLetter:
        return "the path names a drive";
    case DataPathError::kOutsideFolder:
        return "the path climbs above its folder";
    case DataPathError::kTooLong:
        return "the path is too long";
    case DataPathError::kLeavesFolder:
        return "the path leads outside its folder through a link";
    case DataPathError::kSpecialFile:
        return "the path names a pipe, socket or device";
    }
    return "the path is refused";
}
