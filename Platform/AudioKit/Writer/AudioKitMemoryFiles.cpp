#include "Platform/AudioKit/Writer/AudioKitMemoryFiles.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <mutex>

namespace MemoryFiles {

namespace {
struct Cursor
{
    const std::vector<uint8_t>* bytes = nullptr;
    uint64_t position = 0;
};
std::mutex g_Lock;
std::atomic<uint64_t> g_FailFrom{std::numeric_limits<uint64_t>::max()};
std::atomic<int> g_Open{0};
std::atomic<uint64_t> g_Arrived{std::numeric_limits<uint64_t>::max()};
} // namespace

std::map<std::string, std::vector<uint8_t>>& Files()
{
    static std::map<std::string, std::vector<uint8_t>> files;
    return files;
}

void Reset()
{
    std::lock_guard<std::mutex> guard(g_Lock);
    Files().clear();
    g_FailFrom = std::numeric_limits<uint64_t>::max();
    g_Arrived = std::numeric_limits<uint64_t>::max();
}

void ArrivedUpTo(uint64_t bytes)
{
    g_Arrived = bytes;
}

void FailReadsFrom(uint64_t position)
{
    g_FailFrom = position;
}

int OpenCount()
{
    return g_Open.load();
}

int Open(const char* name, int, unsigned* fileSize, void** handle, void**)
{
    std::lock_guard<std::mutex> guard(g_Lock);
    auto found = name ? Files().find(name) : Files().end();
    if (found == Files().end())
        return AudioKit::kErrFileNotFound;
    *fileSize = unsigned(found->second.size());
    *handle = new Cursor{&found->second, 0};
    ++g_Open;
    return AudioKit::kOK;
}

int Close(void* handle, void*)
{
    delete static_cast<Cursor*>(handle);
    --g_Open;
    return AudioKit::kOK;
}

int Read(void* handle, void* buffer, unsigned size, unsigned* bytesRead, void*)
{
    auto* cursor = static_cast<Cursor*>(handle);
    if (cursor->position + size > g_FailFrom.load()) {
        *bytesRead = 0;
        return AudioKit::kErrFileBad;
    }
    const uint64_t end = std::min<uint64_t>(cursor->bytes->size(), g_Arrived.load());
    const uint64_t available = end - std::min<uint64_t>(cursor->position, end);
    const unsigned n = unsigned(std::min<uint64_t>(size, available));
    if (n)
        std::memcpy(buffer, cursor->bytes->data() + cursor->position, n);
    cursor->position += n;
    *bytesRead = n;
    return n < size ? AudioKit::kErrFileEOF : AudioKit::kOK;
}

int Seek(void* handle, unsigned position, void*)
{
    auto* cursor = static_cast<Cursor*>(handle);
    if (position > std::min<uint64_t>(cursor->bytes->size(), g_Arrived.load()))
        return AudioKit::kErrFileCouldNotSeek;
    cursor->position = position;
    return AudioKit::kOK;
}

} // namespace MemoryFiles
