#include "Runtime/Foundation/Utilities/DebuggerAttached.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// Reads /proc/self/status with plain system calls: this runs during static initialisation, before the memory
// system exists.
bool IsDebuggerAttached()
{
    int file = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    char text[4096];
    ssize_t length = read(file, text, sizeof(text) - 1);
    close(file);
    if (length <= 0)
        return false;
    text[length] = '\0';
    const char* field = std::strstr(text, "TracerPid:");
    if (!field)
        return false;
    return std::strtol(field + std::strlen("TracerPid:"), nullptr, 10) != 0;
}
