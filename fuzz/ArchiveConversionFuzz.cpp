// Archive bytes as a download brings them, fed to the conversion worker (inline) in pieces: the input's first byte
// chooses the target (a copy where the blocks allow it, else re-cut into stored or LZ4 blocks) and the next four
// the piece sizes. A finished output, written to a memory file, is then opened by the reader and every node read.
#include "Runtime/Archives/ArchiveConversionWorker.h"
#include "Runtime/Archives/ArchiveStorageReader.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LocalFileSystemHandler.h"
#include "Runtime/Files/MemoryFileSystemHandler.h"
#include "fuzz/FuzzSupport.h"

#include <algorithm>
#include <vector>

namespace {
constexpr size_t kPrefixSize = 5;
constexpr const char* kOutputPath = "mem:/converted.orbel";
// A stream declared larger than this is left alone: the output would hold all of it.
constexpr uint64_t kMaxStreamSize = 16u << 20;
constexpr uint64_t kMaxReadSize = 1 << 20;

void StartFileSystem()
{
    static bool started = [] {
        if (!GetFileSystem())
            CreateFileSystem(NewWithLabel<LocalFileSystemHandler>(kMemFile), nullptr);
        GetFileSystem()->Mount(NewWithLabel<MemoryFileSystemHandler>(kMemFile, "mem:/"));
        return true;
    }();
    (void)started;
}

class OutputListener : public ArchiveConversionListener
{
public:
    explicit OutputListener(uint8_t choice) : m_Choice(choice) {}
    bool OnHeaderRead(ArchiveConversionWorker& worker, ArchiveStorageReader& reader) override
    {
        if (reader.GetUncompressedSize() > kMaxStreamSize)
            return false;
        const uint32_t kind = (m_Choice & 1) ? kCompressionLZ4 : kCompressionNone;
        worker.OpenOutput(kOutputPath, kind, 1024u << ((m_Choice >> 1) & 7));
        return (m_Choice & 0x80) == 0;
    }
    bool OnDirectoryRead(ArchiveConversionWorker&, ArchiveStorageReader&) override { return true; }

private:
    uint8_t m_Choice;
};

void ReadEveryNode()
{
    ArchiveStorageReader* reader = ArchiveStorageReader::Create();
    if (reader->Open(kOutputPath) == 0) {
        std::vector<uint8_t> buffer;
        for (const ArchiveNode& node : reader->GetNodes()) {
            buffer.resize(static_cast<size_t>(std::min(node.size, kMaxReadSize)));
            uint64_t got = 0;
            if (!buffer.empty())
                reader->Read(node.offset, buffer.size(), buffer.data(), &got);
        }
        reader->CloseFile();
    }
    reader->Release();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kPrefixSize)
        return 0;
    StartFileSystem();
    const uint8_t* archive = data + kPrefixSize;
    const size_t archiveSize = size - kPrefixSize;
    OutputListener listener(data[0]);
    bool finished = false;
    {
        ArchiveConversionWorker worker(&listener, false);
        size_t at = 0;
        for (size_t i = 0; at < archiveSize; ++i) {
            const size_t piece = std::min<size_t>(1 + data[1 + i % 4] * 257u, archiveSize - at);
            if (worker.Write(archive + at, static_cast<uint32_t>(piece)) < 0)
                break;
            at += piece;
        }
        uint32_t crc = 0;
        finished = worker.Finish(&crc);
    }
    if (finished)
        ReadEveryNode();
    return 0;
}
