#pragma once

#include <sys/types.h>

// Opens a path that must name a regular file: the open never waits (a pipe or device at the path would hold the
// caller up until another process came along), and anything but a regular file is closed again. The flags are
// those of open(2); O_NONBLOCK is used for the open only and O_CLOEXEC is always added. Returns the descriptor,
// or -1 with errno set (EISDIR for a folder, EINVAL for any other kind of file).
int OpenRegularFile(const char* path, int flags, mode_t mode = 0);
