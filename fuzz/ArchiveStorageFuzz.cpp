// Archive containers of every kind, opened from memory: the header, block table and directory, then every node and
// ranges across blocks read through the block cache. Then the same bytes mounted by the archive file system handler,
// listed and every node read through a FileAccessor, as the player reads its data archive.
#include "Runtime/Archives/ArchiveFileSystemHandler.h"
#include "Runtime/Archives/ArchiveStorageReader.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LocalFileSystemHandler.h"
#include "Runtime/Files/MemoryFile.h"
#include "Runtime/Files/MemoryFileSystemHandler.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/MemoryFolderFuzzSupport.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// Reads are cut to this much: a declared stream of 4 GiB must not make the run read 4 GiB.
constexpr uint64_t kMaxReadSize = 1 << 20;

void ReadRange(ArchiveStorageReader& reader, uint64_t position, uint64_t size, std::vector<uint8_t>& buffer)
{
    size = std::min(size, kMaxReadSize);
    buffer.resize(static_cast<size_t>(size));
    uint64_t got = 0;
    reader.Read(position, size, buffer.data(), &got);
}

// Positions and sizes from the input's own bytes, the same for every run of one input.
uint64_t NextNumber(uint64_t& state)
{
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

constexpr const char* kInputPath = "fuzzarchive:/input";

void MountAndReadEveryNode(const std::vector<uint8_t>& bytes)
{
    MountFuzzMemoryFolder("fuzzarchive:/");
    {
        FileAccessor input;
        if (!input.Open(kInputPath, kFileOpenWrite) || !input.WriteAll(bytes.size(), bytes.data()))
            return;
    }
    ArchiveFileSystemHandler handler("fuzzdata");
    if (!handler.MountArchiveFile(kInputPath, nullptr))
        return;
    FileEntry root;
    handler.Attach(root);
    FileEntryInfoList found(kMemFile);
    handler.Enumerate(root, found, true, 0);
    std::vector<uint8_t> buffer;
    for (const FileEntryInfo& info : found) {
        FileEntry entry;
        std::snprintf(entry.m_Path, sizeof(entry.m_Path), "%s", info.path);
        handler.Attach(entry);
        FileAccessor file;
        if (!file.Open(entry, kFileOpenRead))
            continue;
        const uint64_t size = std::min(file.Size(), kMaxReadSize);
        buffer.resize(static_cast<size_t>(size));
        uint64_t got = 0;
        file.Read(size, buffer.data(), &got);
        file.Seek(0, kFileSeekEnd);
        file.Close();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    FileEntry entry;
    CreateMemoryFileEntry(entry, kMemFile, kFileOpenRead, bytes.data(), bytes.size(), false);
    ArchiveStorageReader* reader = ArchiveStorageReader::Create();
    if (reader->Open(entry) == 0) {
        std::vector<uint8_t> buffer;
        // A legacy web stream's directory comes from the stream's first bytes.
        ReadRange(*reader, 0, 4096, buffer);
        for (const ArchiveNode& node : reader->GetNodes())
            ReadRange(*reader, node.offset, node.size, buffer);
        const uint64_t streamSize = reader->GetUncompressedSize();
        uint64_t state = size * 0x9E3779B97F4A7C15ull + 1;
        for (int i = 0; i < 8 && streamSize > 0; ++i) {
            const uint64_t position = NextNumber(state) % streamSize;
            ReadRange(*reader, position, NextNumber(state) % 300000, buffer);
        }
        reader->CloseFile();
    }
    reader->Release();
    MountAndReadEveryNode(bytes);
    return 0;
}
