#pragma once

#include "Platform/AudioKit/AudioKit.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Files the kit opens through its file callbacks, held in memory: tests, fuzz programs and benchmarks hand the kit
// bytes by name. Reads from a given byte on fail (a file that breaks while it streams).
namespace MemoryFiles {

// The files by name; cleared by Reset.
std::map<std::string, std::vector<uint8_t>>& Files();
void Reset();
// From this byte on, reads answer kErrFileBad (default: never).
void FailReadsFrom(uint64_t position);
// Only this many bytes have arrived (a download): reads stop there with kErrFileEOF, seeks past it answer
// kErrFileCouldNotSeek; the file still reports its whole size (default: everything has arrived).
void ArrivedUpTo(uint64_t bytes);
// Files still open.
int OpenCount();

int Open(const char* name, int unicode, unsigned* fileSize, void** handle, void** userData);
int Close(void* handle, void* userData);
int Read(void* handle, void* buffer, unsigned size, unsigned* bytesRead, void* userData);
int Seek(void* handle, unsigned position, void* userData);

// Installs the callbacks on the system.
inline AudioKit::Result Install(AudioKit::System* system)
{
    return system->setFileSystem(&Open, &Close, &Read, &Seek, nullptr, nullptr, -1);
}

} // namespace MemoryFiles
