#include "Runtime/Foundation/Utilities/PathNameUtility.h"

#include "Runtime/Foundation/Utilities/StringUtility.h"

#include <algorithm>
#include <cstring>

namespace {
bool IsSlash(char c)
{
    return c == '/';
}

bool IsAnySeparator(char c)
{
    return c == '/' || c == '\\';
}

template <typename IsSeparator> EngineString ParentPathName(std::string_view path, IsSeparator isSeparator)
{
    size_t end = path.size();
    while (end > 0 && isSeparator(path[end - 1]))
        --end;
    if (end == 0)
        return EngineString();
    size_t separator = end;
    while (separator > 0 && !isSeparator(path[separator - 1]))
        --separator;
    if (separator == 0)
        return EngineString();
    size_t parentEnd = separator - 1;
    while (parentEnd > 0 && isSeparator(path[parentEnd - 1]))
        --parentEnd;
    if (parentEnd == 0)
        return EngineString("/");
    return EngineString(path.substr(0, parentEnd));
}

const char* SkipSeparators(const char* text)
{
    while (IsAnySeparator(*text))
        ++text;
    return text;
}
} // namespace

EngineString AppendPathName(std::string_view a, std::string_view b)
{
    return AppendPathNameWithSeparator(a, b, '/');
}

EngineString AppendPathNameWithBackslash(std::string_view a, std::string_view b)
{
    return AppendPathNameWithSeparator(a, b, '\\');
}

EngineString AppendPathNameWithSeparator(std::string_view a, std::string_view b, char separator)
{
    if (a.empty())
        return EngineString(b);
    if (b.empty())
        return EngineString(a);
    bool aEnds = a.back() == separator;
    bool bBegins = b.front() == separator;
    EngineString result;
    result.reserve(a.size() + b.size() + 1);
    result.append(a);
    if (aEnds && bBegins)
        result.append(b.substr(1));
    else if (aEnds || bBegins)
        result.append(b);
    else
        result.append(1, separator).append(b);
    return result;
}

EngineString AppendPathNameExtension(std::string_view path, std::string_view extension)
{
    if (extension.empty())
        return EngineString(path);
    EngineString result;
    result.reserve(path.size() + 1 + extension.size());
    result.append(path).append(1, '.').append(extension);
    return result;
}

EngineString GetPathNameExtension(std::string_view path)
{
    for (size_t i = path.size(); i > 0; --i) {
        char c = path[i - 1];
        if (c == '.')
            return EngineString(path.substr(i));
        if (IsSlash(c))
            break;
    }
    return EngineString();
}

EngineString StripPathNameExtension(std::string_view path)
{
    size_t dot = path.rfind('.');
    if (dot == std::string_view::npos)
        return EngineString(path);
    size_t slash = path.rfind('/');
    if (slash != std::string_view::npos && slash > dot)
        return EngineString(path);
    return EngineString(path.substr(0, dot));
}

EngineString GetParentPathName(std::string_view path)
{
    return ParentPathName(path, IsSlash);
}

EngineString GetParentPathNameAnySeparator(std::string_view path)
{
    return ParentPathName(path, IsAnySeparator);
}

EngineString GetLastPathNameComponent(std::string_view path)
{
    const char* last = GetLastPathNameComponentOfRange(path.data(), path.size());
    return EngineString(path.substr(static_cast<size_t>(last - path.data())));
}

const char* GetLastPathNameComponentOfRange(const char* characters, size_t length)
{
    size_t slash = std::string_view(characters, length).rfind('/');
    return slash == std::string_view::npos ? characters : characters + slash + 1;
}

EngineString GetPathWithoutFirstComponent(std::string_view path)
{
    size_t slash = path.find('/');
    return slash == std::string_view::npos ? EngineString() : EngineString(path.substr(slash + 1));
}

EngineString StripLeadingSlash(std::string_view path)
{
    if (path.size() > 1 && path[0] == '/' && path[1] != '/')
        return EngineString(path.substr(1));
    return EngineString(path);
}

const char* SkipPathPrefix(const char* text, const char* prefix, size_t prefixLength, bool anchored)
{
    const char* found = nullptr;
    if (anchored) {
        if (std::strncmp(text, prefix, prefixLength) == 0)
            found = text;
    } else {
        std::string_view whole(text);
        size_t position = whole.find(std::string_view(prefix, prefixLength));
        if (position != std::string_view::npos)
            found = text + position;
    }
    if (!found)
        return text;
    return SkipSeparators(found + prefixLength);
}

bool IsPathEqualOrInside(std::string_view path, std::string_view folder)
{
    if (folder.size() > path.size())
        return false;
    for (size_t i = 0; i < folder.size(); ++i) {
        if (ToLower(path[i]) != ToLower(folder[i]))
            return false;
    }
    return path.size() == folder.size() || folder.empty() || path[folder.size()] == '/' || folder.back() == '/';
}

void ConvertBackslashesToSlashes(char* text)
{
    for (; *text != '\0'; ++text) {
        if (*text == '\\')
            *text = '/';
    }
}

void ConvertSlashesToBackslashes(EngineString& text)
{
    for (char& c : text) {
        if (c == '/')
            c = '\\';
    }
}

bool IsPlainRelativePath(std::string_view path)
{
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos ||
        path.find(':') != std::string_view::npos)
        return false;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}
