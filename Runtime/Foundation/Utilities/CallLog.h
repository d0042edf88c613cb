#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Appends a line to a stand-in's call log; a log of maxLines drops its older half first, so that a long run does
// not grow it without end.
inline void AppendCallLogLine(std::vector<std::string>& log, std::string line, size_t maxLines = size_t(1) << 16)
{
    if (log.size() >= maxLines)
        log.erase(log.begin(), log.begin() + std::ptrdiff_t(maxLines / 2));
    log.push_back(std::move(line));
}

// The lines of a stand-in's call log that begin with a prefix (a call's name, or its name and arguments).
inline std::vector<std::string> FindCallLogLines(const std::vector<std::string>& log, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& line : log)
        if (line.compare(0, prefix.size(), prefix) == 0)
            found.push_back(line);
    return found;
}
