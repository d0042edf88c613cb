#include "Runtime/Files/DataPath.h"

#include "Runtime/Files/FileSystemTypes.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"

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
} // namespace

DataPathError ResolveDataPath(std::string_view folder, std::string_view path, EngineString& out)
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
    return DataPathError::kNone;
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
    }
    return "the path is refused";
}
