#pragma once

#include "Runtime/Archives/ArchiveFormat.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Foundation/Compression/Compressor.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"

#include <cstdint>
#include <map>

// Writes one "OrbelFS" container: a header, the data stream cut into stored or LZ4 blocks, and the block-info
// record with the directory at the end. Fed in order: Open, BeginBlock, AddData in any pieces, AddNode (before or
// after the data), Finish. Every failure is reported as an error with the path and answers false.
class ArchiveWriter
{
public:
    // A streamed block is closed before it passes the largest size its stored field holds.
    static constexpr uint64_t kMaxBlockSize = 0xFFFFFFFFull;

    ArchiveWriter();
    ~ArchiveWriter();
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    // extraHeaderFlags: kArchiveWebCompatibleHeader writes the web-compatible header.
    bool Open(const char* path, uint32_t extraHeaderFlags = 0);
    // kind 0 (stored) or 2 (LZ4); blockSize -1 for no limit. A streamed block takes its data as it comes.
    bool BeginBlock(bool streamed, uint32_t kind, int level, uint32_t blockSize);
    bool AddData(const void* data, uint32_t size);
    bool EndBlock(bool final);
    bool AddNode(const char* path, uint32_t flags, uint64_t offset, uint64_t size);
    bool Finish(uint32_t* crc);

    const ArchiveHeader& GetHeader() const { return m_Header; }
    const ArchiveBlockList& GetBlocks() const { return m_Blocks; }
    const ArchiveNodeList& GetNodes() const { return m_Nodes; }
    uint64_t GetDataPosition() const { return m_DataPosition; }

private:
    bool Fail(const char* format);
    bool CloseRegularBlock();
    bool WriteStreamed(const uint8_t* data, uint32_t size);
    void AppendCurrentBlock();
    bool WriteBlockInfo();
    void ReleaseCompressor();

    EngineString m_Path;
    FileAccessor m_Output;
    ArchiveHeader m_Header;
    uint8_t m_Hash[16] = {};
    ArchiveBlockList m_Blocks;
    ArchiveNodeList m_Nodes;
    std::map<EngineString, size_t> m_NodeIndex;
    uint64_t m_UncompressedTotal = 0;
    uint64_t m_CompressedTotal = 0;
    uint64_t m_DataPosition = 0;
    uint32_t m_CRC = 0;

    uint32_t m_Kind = 0;
    int m_Level = 0;
    uint32_t m_BlockSize = 0;
    bool m_Streamed = false;
    bool m_InBlock = false;
    Compressor* m_Compressor = nullptr;
    void* m_StreamState = nullptr;
    dynamic_array<uint8_t> m_BlockBuffer;
    dynamic_array<uint8_t> m_OutputBuffer;
    ArchiveBlock m_Current;
};
