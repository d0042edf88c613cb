#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <span>
#include <string_view>

// Paths that game data names (external references, streamed-resource sources, companion files, archive and
// bundle names) are outside input: they must never reach outside the folder they are relative to, neither by
// their text nor through a link in the folder. Every such path goes through ResolveDataPath before anything
// opens, creates or deletes it.

enum class DataPathError
{
    kNone,
    kEmpty,         // nothing left after normalising
    kEmbeddedNul,   // a NUL byte would cut the path where the checks did not look
    kAbsolute,      // begins with a separator
    kDriveLetter,   // begins with "X:"
    kOutsideFolder, // a ".." climbs above the folder
    kTooLong,       // the joined path does not fit a file entry
    kLeavesFolder,  // a link on the way ends outside the folder
    kSpecialFile,   // names a pipe, socket or device, whose open may block or never end
};

// Joins the relative path to its folder after normalising it: '\' becomes '/', "." and empty components
// (repeated separators) go, ".." removes the component before it. Then CheckDataPathLocation. On success out
// holds folder + "/" + the normalised path (the path alone for an empty folder); on failure out is cleared.
// An empty folder is the current directory (the data folder while the player runs).
DataPathError ResolveDataPath(std::string_view folder, std::string_view path, EngineString& out,
                              std::span<const EngineString> trustedFolders = {});

// Where the joined path really ends: the longest part of it that exists (matched without case as reads do),
// with every link resolved, must stay inside the folder or one of the trusted folders (the system's own
// runtime folders), and the whole path, when it exists, must be a regular file or a folder. A path of which
// nothing exists below the folder passes: nothing can be reached through it.
DataPathError CheckDataPathLocation(std::string_view folder, std::string_view joined,
                                    std::span<const EngineString> trustedFolders = {});

// "<what is wrong>" for an error, for the caller's report.
const char* GetDataPathErrorText(DataPathError error);
