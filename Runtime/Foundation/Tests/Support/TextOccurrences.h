#pragma once

#include <cstddef>
#include <string>

// How often the part appears in a log or report text (overlapping matches count), for "reported once" checks.
inline size_t CountOccurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); !part.empty() && at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}
