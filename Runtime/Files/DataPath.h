#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <string_view>

// Paths that game data names (external references, streamed-resource sources, companion files, archive and
// bundle names) are outside input: they must never reach outside the folder they are relative to. Every
// such path goes through ResolveDataPath before anything opens, creates or deletes it.

enum class DataPathError
{
    kNone,
    kEmpty,         // nothing left after normalising
    kEmbeddedNul,   // a NUL byte would cut the path where the checks did not look
    kAbsolute,      // begins with a separator
    kDriveLetter,   // begins with "X:"
    kOutsideFolder, // a ".." climbs above the folder
    kTooLong,       // the joined path does not fit a file entry
};

// Joins the relative path to its folder after normalising it: '\' becomes '/', "." and empty components
// (repeated separators) go, ".." removes the component before it. On success out holds folder + "/" + the
// normalised path (the path alone for an empty folder); on failure out is cleared.
DataPathError ResolveDataPath(std::string_view folder, std::string_view path, EngineString& out);

// "<what is wrong>" for an error, for the caller's report.
const char* GetDataPathErrorText(DataPathError error);
