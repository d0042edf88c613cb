#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <string_view>
#include <sys/types.h>

// Paths below a root folder of the user's own (the bundle cache's, for one), reached without following a link
// anywhere below the root: each component is opened with openat and O_NOFOLLOW under the descriptor of the one
// above it. Whatever was planted there, or however a path climbs after normalising, nothing outside the root is
// read, written, truncated or deleted through it: such a path is refused instead, with errno ELOOP (a link on the
// way) or EXDEV (a path that leaves the root). The root itself is opened as it is.

// The part of the path below the root, "." and ".." and repeated slashes resolved in the text; false when the path
// is not below the root. The root itself is below it, with an empty part.
bool GetPathBelowRoot(std::string_view root, std::string_view path, EngineString& relative);

// A descriptor of the folder at the path; missing folders are made (0700) when create is set. -1 on failure.
int OpenConfinedFolder(std::string_view root, std::string_view path, bool create);

// The regular file at the path, with the open flags (O_NOFOLLOW, O_CLOEXEC and O_NONBLOCK added, so that a FIFO
// never holds the call); -1 for anything else.
int OpenConfinedFile(std::string_view root, std::string_view path, int flags, mode_t mode = 0600);

enum class ConfinedEntry
{
    kMissing,
    kFile,
    kFolder,
    kLink,
    kRefused, // a link, or a climb out of the root, on the way to it
};
// What the path names, its last component not followed.
ConfinedEntry InspectConfinedPath(std::string_view root, std::string_view path);

// Removes what the path names: a file, a link as the link itself, or a folder with everything below it, walked
// through descriptors without following a link. True when nothing is there any more; false when it was refused
// or a part of it could not go.
bool RemoveConfinedPath(std::string_view root, std::string_view path);
