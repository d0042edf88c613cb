#include "Runtime/Foundation/Utilities/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int OpenRegularFile(const char* path, int flags, mode_t mode)
{
    const int descriptor = open(path, flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (descriptor < 0)
        return -1;
    struct stat status;
    if (fstat(descriptor, &status) != 0) {
        const int error = errno;
        close(descriptor);
        errno = error;
        return -1;
    }
    if (!S_ISREG(status.st_mode)) {
        close(descriptor);
        errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    // F_SETFL changes only the status flags and keeps the others, so the caller's flags without O_NONBLOCK
    // restore blocking mode in one call (no F_GETFL round trip).
    if ((flags & O_NONBLOCK) == 0)
        fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
    return descriptor;
}
