// Executable headers through GetPEMachineType's reader: offsets come from the file and must be checked
// against its size before anything is read there.
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/PEMachineType.h"
#include "Runtime/Files/StreamFileEntry.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
// Read-only bytes; a read that reaches past the end is a fault of the reader.
class FuzzBytesFile : public OpenFile
{
public:
    FuzzBytesFile(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}

    bool IsOpen() const override { return true; }
    bool Close() override { return true; }
    bool Read(uint64_t size, void* buffer, uint64_t* bytesRead) override { return ReadAt(0, size, buffer, bytesRead); }
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override
    {
        if (position > m_Size || m_Size - position < size)
            std::abort();
        std::memcpy(buffer, m_Data + position, size);
        *bytesRead = size;
        return true;
    }
    bool Write(uint64_t, const void*, uint64_t*) override { return false; }
    bool WriteAt(uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Seek(int64_t, FileSeekOrigin) override { return false; }
    uint64_t Position() const override { return 0; }
    bool SetSize(uint64_t) override { return false; }
    uint64_t Size() const override { return m_Size; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzBytesFile bytes(data, size);
    FileEntry entry;
    CreateStreamFileEntry(entry, kMemFile, &bytes, false);
    File file;
    if (file.Open(entry, kFileOpenRead))
        ReadPEMachineType(file, "fuzz input");
    return 0;
}
