#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <cstddef>
#include <string_view>

// Taking paths apart and putting them together. Paths inside the engine use '/' as the separator; only the
// platform layer would convert to '\'.

EngineString AppendPathName(std::string_view a, std::string_view b);
EngineString AppendPathNameWithBackslash(std::string_view a, std::string_view b);
// b when a is empty, a when b is empty; exactly one separator at the joint.
EngineString AppendPathNameWithSeparator(std::string_view a, std::string_view b, char separator);
// path + "." + extension, or the path alone for an empty extension.
EngineString AppendPathNameExtension(std::string_view path, std::string_view extension);

// Text after the last '.' of the last component, empty when the component has none.
EngineString GetPathNameExtension(std::string_view path);
EngineString StripPathNameExtension(std::string_view path);
// "a/b/" gives "a", "/a" gives "/", "a" gives "".
EngineString GetParentPathName(std::string_view path);
EngineString GetParentPathNameAnySeparator(std::string_view path);
EngineString GetLastPathNameComponent(std::string_view path);
const char* GetLastPathNameComponentOfRange(const char* characters, size_t length);
EngineString GetPathWithoutFirstComponent(std::string_view path);
EngineString StripLeadingSlash(std::string_view path);

// Skips the prefix (at the start when anchored, else past its first occurrence), then every '/' and '\'
// after it. Returns the text itself when the prefix is not found.
const char* SkipPathPrefix(const char* text, const char* prefix, size_t prefixLength, bool anchored);

// A relative path that stays below the folder it is joined to: not empty, '/' between parts, no empty, "." or ".."
// part, no '\\' or ':' (outside names that are used as file names).
bool IsPlainRelativePath(std::string_view path);

// Folded compare: the path is the folder itself or lies below it.
bool IsPathEqualOrInside(std::string_view path, std::string_view folder);

void ConvertBackslashesToSlashes(char* text);
void ConvertSlashesToBackslashes(EngineString& text);
