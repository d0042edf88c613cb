#pragma once

#include <string>
#include <vector>

// The lines of a stand-in's call log that begin with a prefix (a call's name, or its name and arguments).
inline std::vector<std::string> FindCallLogLines(const std::vector<std::string>& log, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& line : log)
        if (line.compare(0, prefix.size(), prefix) == 0)
            found.push_back(line);
    return found;
}
