#pragma once

#include "Runtime/Archives/ArchiveStorageReader.h"
#include "Runtime/Files/Tests/Support/LocalFileSystemScope.h"
#include "Runtime/Foundation/Memory/DualThreadHeap.h"
#include "Runtime/Foundation/Memory/DynamicHeapAllocator.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Tools/DataWriter/ArchivePacker.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

// Bytes no codec shrinks, the same in every run.
inline std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed = 7)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(random());
    return bytes;
}

// Text-like bytes every codec shrinks.
inline std::vector<uint8_t> CompressibleBytes(size_t size)
{
    static const char kWords[] = "orbel archive block stream node directory ";
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(kWords[(i * 5 + i / 97) % (sizeof(kWords) - 1)]);
    return bytes;
}

inline std::vector<uint8_t> ReadBytes(const EngineString& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const EngineString& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path.c_str(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A folder and the file system over it for one test; archives packed by the data writer's packer.
class ArchiveFixture : public testing::Test
{
protected:
    EngineString Pack(const std::vector<PackedArchiveNode>& nodes, const ArchivePackOptions& options,
                      const char* name = "test.orbel")
    {
        const EngineString path = m_Folder / name;
        std::string error;
        EXPECT_TRUE(PackArchive(nodes, options, path.c_str(), error)) << error;
        return path;
    }

    // Opens the file; the reader is released by the fixture.
    ArchiveStorageReader* OpenReader(const EngineString& path, int expected = 0)
    {
        ArchiveStorageReader* reader = ArchiveStorageReader::Create();
        m_Readers.push_back(reader);
        EXPECT_EQ(reader->Open(path.c_str()), expected) << path;
        return reader;
    }

    // Every node read back equals its source.
    static void ExpectNodes(ArchiveStorageReader& reader, const std::vector<PackedArchiveNode>& nodes)
    {
        const ArchiveNodeList& stored = reader.GetNodes();
        ASSERT_EQ(stored.size(), nodes.size());
        for (size_t i = 0; i < nodes.size(); ++i) {
            SCOPED_TRACE(nodes[i].path);
            EXPECT_EQ(stored[i].path, nodes[i].path.c_str());
            ASSERT_EQ(stored[i].size, nodes[i].bytes.size());
            std::vector<uint8_t> read(nodes[i].bytes.size());
            uint64_t got = 0;
            if (read.empty())
                continue;
            EXPECT_TRUE(reader.Read(stored[i].offset, read.size(), read.data(), &got));
            EXPECT_EQ(got, read.size());
            EXPECT_TRUE(read == nodes[i].bytes);
        }
    }

    void TearDown() override
    {
        for (ArchiveStorageReader* reader : m_Readers)
            reader->Release();
    }

    TemporaryFolder m_Folder;
    LocalFileSystemScope<> m_FileSystem;
    std::vector<ArchiveStorageReader*> m_Readers;
};

// How far the "File" label's heap rose: requests sized from bad data must never reach it.
class FileHeapPeak
{
public:
    FileHeapPeak() : m_Heap(GetMemorySystem()->GetAllocator(kMemFile))
    {
        if (auto* dual = dynamic_cast<DualThreadHeap*>(m_Heap))
            m_Heap = dual->GetMainThreadHeap();
        m_Before = m_Heap->GetPeakAllocatedMemorySize();
    }
    size_t Rise() const { return m_Heap->GetPeakAllocatedMemorySize() - m_Before; }

private:
    Allocator* m_Heap;
    size_t m_Before;
};
