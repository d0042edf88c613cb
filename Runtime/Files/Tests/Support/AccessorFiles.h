#pragma once

#include "Runtime/Files/FileAccessor.h"

#include <string>

// Whole files written and read through the file system (whatever handler serves the path).
inline bool WriteThroughFileSystem(const char* path, const std::string& bytes)
{
    FileAccessor file;
    return file.Open(path, kFileOpenWrite) && file.WriteAll(bytes.size(), bytes.data()) && file.Close();
}

// "<no open>" when the file does not open for reading.
inline std::string ReadThroughFileSystem(const char* path)
{
    FileAccessor file;
    if (!file.Open(path, kFileOpenRead))
        return "<no open>";
    std::string bytes(file.Size(), '\0');
    uint64_t got = 0;
    file.Read(bytes.size(), bytes.data(), &got);
    bytes.resize(got);
    return bytes;
}
