#pragma once

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <string>

// Tests that write the seeds of a fuzz program do so only when ORBEL_WRITE_FUZZ_SEEDS names the folder.
inline const char* FuzzSeedFolder()
{
    return std::getenv("ORBEL_WRITE_FUZZ_SEEDS");
}

inline void WriteFuzzSeed(const char* folder, const char* name, const void* bytes, size_t size)
{
    std::ofstream(std::string(folder) + "/" + name, std::ios::binary)
        .write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
}

template <typename Bytes> void WriteFuzzSeed(const char* folder, const char* name, const Bytes& bytes)
{
    WriteFuzzSeed(folder, name, bytes.data(), bytes.size());
}
