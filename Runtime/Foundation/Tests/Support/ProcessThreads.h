#pragma once

#include <dirent.h>

#include <fstream>
#include <string>

// The threads of this process, from its task folder: for checks that a service started or ended its threads.
template <typename Visit> void ForEachProcessThread(Visit&& visit)
{
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return;
    while (dirent* entry = readdir(tasks))
        if (entry->d_name[0] != '.')
            visit(entry->d_name);
    closedir(tasks);
}

inline int CountProcessThreads()
{
    int count = 0;
    ForEachProcessThread([&](const char*) { ++count; });
    return count;
}

// Those named so, as the kernel keeps a name (its first 15 characters). A thread names itself once it runs.
inline int CountProcessThreadsNamed(const std::string& name)
{
    const std::string kept = name.substr(0, 15);
    int count = 0;
    ForEachProcessThread([&](const char* task) {
        std::ifstream comm(std::string("/proc/self/task/") + task + "/comm");
        std::string line;
        if (std::getline(comm, line) && line == kept)
            ++count;
    });
    return count;
}
