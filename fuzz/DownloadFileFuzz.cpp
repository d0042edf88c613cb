// The kit's file callbacks over a download: the input is a script of appends, progress changes, opens, reads and
// seeks. Whatever it does, a read never copies past what has arrived, what is read equals the download's bytes at
// the cursor, and an open estimate is never below what had arrived.
#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Audio/DownloadFileCallbacks.h"
#include "Runtime/Network/WWWMemory.h"
#include "fuzz/FuzzSupport.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WWWMemory* download = new WWWMemory("fuzz.ogg");
    std::vector<uint8_t> arrived;
    void* handle = nullptr;
    void* cursor = nullptr;
    uint32_t position = 0;
    std::vector<uint8_t> buffer;
    for (size_t at = 0; at + 5 <= size; at += 5) {
        uint32_t argument = 0;
        std::memcpy(&argument, data + at + 1, sizeof(argument));
        switch (data[at] % 5) {
        case 0: { // append up to 255 bytes of the input itself
            const size_t count = std::min<size_t>(argument & 0xFF, size - at);
            download->AppendPartialData(data + at, count);
            arrived.insert(arrived.end(), data + at, data + at + count);
            break;
        }
        case 1: {
            float progress;
            std::memcpy(&progress, &argument, sizeof(progress));
            download->SetProgress(progress);
            break;
        }
        case 2: {
            if (cursor)
                break;
            unsigned fileSize = 0;
            const int result = DownloadFileOpen(reinterpret_cast<const char*>(download), 0, &fileSize, &handle, &cursor);
            if (result == AudioKit::kOK && fileSize < arrived.size())
                __builtin_trap();
            if ((result == AudioKit::kOK) != !arrived.empty())
                __builtin_trap();
            position = 0;
            break;
        }
        case 3: {
            if (!cursor)
                break;
            const unsigned wanted = argument & 0xFFFF;
            buffer.assign(wanted, 0);
            unsigned got = 0;
            const int result = DownloadFileRead(handle, buffer.data(), wanted, &got, cursor);
            if (got > wanted || position + got > arrived.size() ||
                (got > 0 && std::memcmp(buffer.data(), arrived.data() + position, got) != 0) ||
                (result == AudioKit::kOK) != (got == wanted))
                __builtin_trap();
            position += got;
            break;
        }
        default: {
            if (!cursor)
                break;
            if (DownloadFileSeek(handle, argument, cursor) == AudioKit::kOK) {
                if (argument > arrived.size())
                    __builtin_trap();
                position = argument;
            }
            break;
        }
        }
    }
    if (cursor)
        DownloadFileClose(handle, cursor);
    download->Release();
    return 0;
}
