#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Baked occlusion data: one blob per scene, loaded into one 16-byte aligned block that every query reads in place.
// The occlusion run time knows nothing of the engine: the loader reads through the small stream and allocator
// interfaces below, which the engine side supplies. Layout constants are in OcclusionDataLayout.h; the encodings
// shared by its tables in OcclusionEncoding.h; ValidateOcclusionData (OcclusionDataValidation.h) decides whether
// a loaded block is safe to query.

// The loaded block. It is only ever handled by address: the accessors below read its words.
struct OcclusionData;

enum OcclusionDataStatus
{
    kOcclusionDataValid = 0,
    kOcclusionDataNull = 1,
    kOcclusionDataBadMagic = 2,
    kOcclusionDataTooOld = 3,
    kOcclusionDataTooNew = 4,
    kOcclusionDataOtherByteOrder = 5,
    kOcclusionDataMisaligned = 6,
};

// A byte stream whose one operation reads up to n bytes and answers how many it read.
class OcclusionStream
{
public:
    // Streams that cannot say how much they hold deliver at most this much; a blob that claims more is refused
    // before anything is allocated for it.
    static constexpr size_t kDefaultReadLimit = size_t(256) << 20;

    virtual ~OcclusionStream() = default;
    virtual size_t Read(void* buffer, size_t bytes) = 0;
    // The most bytes that further reads can deliver.
    virtual size_t ReadLimit() const { return kDefaultReadLimit; }
    // The next n bytes where they already lie, skipped past, or null (nothing consumed) when the stream cannot
    // show them; the loader then converts the other byte order straight from them instead of from a copy.
    virtual const uint8_t* ReadInPlace(size_t /*bytes*/) { return nullptr; }
};

// The loader's stream over a block of memory: a read copies min(n, bytes left), advances and answers that count.
class OcclusionMemoryStream : public OcclusionStream
{
public:
    OcclusionMemoryStream(const void* bytes, size_t size) : m_Bytes(static_cast<const uint8_t*>(bytes)), m_Left(size) {}
    size_t Read(void* buffer, size_t bytes) override;
    size_t ReadLimit() const override { return m_Left; }
    const uint8_t* ReadInPlace(size_t bytes) override;

private:
    const uint8_t* m_Bytes;
    size_t m_Left;
};

// Where the loader takes its block from; without one it uses the general heap.
class OcclusionAllocator
{
public:
    virtual ~OcclusionAllocator() = default;
    virtual void* Allocate(size_t bytes) = 0;
    virtual void Free(void* block) = 0;
};

// Reads a blob in either byte order into one new block (other-order blobs are converted word by word) and answers
// it, or null on a short read, a first word of neither order, a size word below 12 or beyond what the stream can
// deliver, or a failed allocation. The placeholder word is taken as its 12 header bytes alone.
OcclusionData* LoadOcclusionData(OcclusionStream& stream, OcclusionAllocator* allocator);
// Releases a block made by the loader through the allocator it was made with; null is ignored.
void FreeOcclusionData(OcclusionData* data, OcclusionAllocator* allocator);

OcclusionDataStatus CheckOcclusionData(const OcclusionData* data);
// The same check on a lone header word 0, without the null and alignment cases.
OcclusionDataStatus CheckOcclusionHeaderWord(uint32_t word);
// The size word: the block's length in bytes; 0 for the placeholder (and for null).
uint32_t GetOcclusionDataSize(const OcclusionData* data);

// Raw access for the queries: the block's bytes, a header word, and a header table (null when its offset is 0).
inline const uint8_t* OcclusionBytes(const OcclusionData* data)
{
    return reinterpret_cast<const uint8_t*>(data);
}
// A word of a record or table at a byte offset from its start (copied: floats and words share the block).
inline uint32_t OcclusionWordAt(const uint8_t* base, size_t offset)
{
    uint32_t word;
    std::memcpy(&word, base + offset, sizeof(word));
    return word;
}
inline float OcclusionFloatAt(const uint8_t* base, size_t offset)
{
    float value;
    std::memcpy(&value, base + offset, sizeof(value));
    return value;
}
inline uint32_t OcclusionHeaderWord(const OcclusionData* data, uint32_t offset)
{
    return OcclusionWordAt(OcclusionBytes(data), offset);
}
inline float OcclusionHeaderFloat(const OcclusionData* data, uint32_t offset)
{
    return OcclusionFloatAt(OcclusionBytes(data), offset);
}
inline const uint8_t* OcclusionHeaderTable(const OcclusionData* data, uint32_t offset)
{
    const uint32_t stored = OcclusionHeaderWord(data, offset);
    return stored == 0 ? nullptr : OcclusionBytes(data) + stored;
}
// A table a record reaches through an offset stored in it, counted from the record's start; null when absent.
inline const uint8_t* OcclusionRecordTable(const uint8_t* record, uint32_t offset)
{
    const uint32_t stored = OcclusionWordAt(record, offset);
    return stored == 0 ? nullptr : record + stored;
}

// Header accessors the engine side uses.
uint32_t GetOcclusionObjectCount(const OcclusionData* data);
uint32_t GetOcclusionUserIdentifierCount(const OcclusionData* data);
// Entry i of the user object identifier table; -1 past the table or without it.
int32_t GetOcclusionUserIdentifier(const OcclusionData* data, uint32_t index);
// Bytes of a bit set over the user identifiers: (count + 31) / 32 words.
uint32_t GetOcclusionUserIdentifierBitSetBytes(const OcclusionData* data);
// The engine index of static object i: -1 when the data says none (0x4C), when it has no user index table, or
// for an object past the data's count.
int32_t GetOcclusionUserIndex(const OcclusionData* data, uint32_t object);
uint32_t GetOcclusionClusterCount(const OcclusionData* data);
uint32_t GetOcclusionTileCount(const OcclusionData* data);
uint32_t GetOcclusionTileTreeNodeCount(const OcclusionData* data);
// The `OcclusionTile` record of a tile-tree node, or null when the node has none (or lies past the tree).
const uint8_t* GetOcclusionTile(const OcclusionData* data, uint32_t node);
