#include "Runtime/Occlusion/OcclusionData.h"

#include "Runtime/Occlusion/OcclusionDataLayout.h"
#include "Runtime/Occlusion/OcclusionEncoding.h"

#include <algorithm>
#include <cstdlib>

namespace {
// The block is placed at (allocation + 20) rounded down to 16; the word before it holds the distance back.
constexpr size_t kAllocationSlack = 20;
// The body is read and, for the other byte order, reversed piece by piece while the piece is still in cache.
constexpr size_t kReadPiece = size_t(16) << 10;

void* AllocateBytes(OcclusionAllocator* allocator, size_t bytes)
{
    return allocator ? allocator->Allocate(bytes) : std::malloc(bytes);
}

void FreeBytes(OcclusionAllocator* allocator, void* block)
{
    if (allocator)
        allocator->Free(block);
    else
        std::free(block);
}

// Reads until the count is met or the stream has nothing more; answers the bytes read.
size_t ReadFully(OcclusionStream& stream, uint8_t* buffer, size_t bytes)
{
    size_t done = 0;
    while (done < bytes) {
        const size_t got = stream.Read(buffer + done, std::min(bytes - done, kReadPiece));
        if (got == 0 || got > bytes - done)
            break;
        done += got;
    }
    return done;
}

// Copies bytes into the block reversing each whole word; the bytes past the last whole word (a size that is no
// multiple of 4) stay as read.
void CopyReversed(uint8_t* to, const uint8_t* from, size_t bytes)
{
    const size_t whole = bytes & ~size_t(3);
    ReverseOcclusionWordsInto(to, from, whole / 4);
    std::memcpy(to + whole, from + whole, bytes - whole);
}

// Reads the body behind the 12 lead bytes. The other byte order is reversed into the block straight from where the
// stream holds it, or else from each piece read into a small buffer, so that the block is written once. False on a
// short read.
bool ReadBody(OcclusionStream& stream, uint8_t* block, size_t size, bool reverse)
{
    size_t done = kOcclusionLeadBytes;
    if (!reverse)
        return ReadFully(stream, block + done, size - done) == size - done;
    ReverseOcclusionWords(block, kOcclusionLeadBytes / 4);
    if (const uint8_t* source = stream.ReadInPlace(size - done)) {
        CopyReversed(block + done, source, size - done);
        return true;
    }
    alignas(32) uint8_t piece[kReadPiece];
    while (done < size) {
        const size_t wanted = std::min(size - done, kReadPiece);
        if (ReadFully(stream, piece, wanted) != wanted)
            return false;
        CopyReversed(block + done, piece, wanted);
        done += wanted;
    }
    return true;
}

// A block of the given size inside a new allocation, aligned to 16, or null.
uint8_t* AllocateBlock(OcclusionAllocator* allocator, size_t size)
{
    uint8_t* raw = static_cast<uint8_t*>(AllocateBytes(allocator, size + kAllocationSlack));
    if (!raw)
        return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    uint8_t* block = raw + (((start + kAllocationSlack) & ~uintptr_t(15)) - start);
    const uint32_t back = static_cast<uint32_t>(block - raw);
    std::memcpy(block - sizeof(back), &back, sizeof(back));
    return block;
}

void FreeBlock(uint8_t* block, OcclusionAllocator* allocator)
{
    uint32_t back;
    std::memcpy(&back, block - sizeof(back), sizeof(back));
    FreeBytes(allocator, block - back);
}
} // namespace

size_t OcclusionMemoryStream::Read(void* buffer, size_t bytes)
{
    const size_t count = std::min(bytes, m_Left);
    if (count != 0)
        std::memcpy(buffer, m_Bytes, count);
    m_Bytes += count;
    m_Left -= count;
    return count;
}

const uint8_t* OcclusionMemoryStream::ReadInPlace(size_t bytes)
{
    if (bytes > m_Left)
        return nullptr;
    const uint8_t* bytesThere = m_Bytes;
    m_Bytes += bytes;
    m_Left -= bytes;
    return bytesThere;
}

OcclusionData* LoadOcclusionData(OcclusionStream& stream, OcclusionAllocator* allocator)
{
    uint8_t lead[kOcclusionLeadBytes];
    if (ReadFully(stream, lead, sizeof(lead)) != sizeof(lead))
        return nullptr;
    uint32_t word0, sizeWord;
    std::memcpy(&word0, lead, sizeof(word0));
    std::memcpy(&sizeWord, lead + kHeaderSize, sizeof(sizeWord));

    // The placeholder holds no data: its header bytes alone are kept, nothing more is read.
    if (word0 == kOcclusionPlaceholderWord) {
        uint8_t* block = AllocateBlock(allocator, sizeof(lead));
        if (block)
            std::memcpy(block, lead, sizeof(lead));
        return reinterpret_cast<OcclusionData*>(block);
    }
    bool reverse = false;
    if ((word0 >> 16) != kOcclusionDataMagic) {
        // Only the other byte order's first two bytes (0xD6, 0x00) say that the blob is one.
        if (lead[0] != 0xD6 || lead[1] != 0x00)
            return nullptr;
        reverse = true;
        sizeWord = __builtin_bswap32(sizeWord);
    }
    // A size below the lead bytes would make the body's length wrap; one the stream cannot deliver is refused
    // before anything is allocated for it.
    if (sizeWord < kOcclusionLeadBytes || sizeWord - kOcclusionLeadBytes > stream.ReadLimit())
        return nullptr;
    uint8_t* block = AllocateBlock(allocator, sizeWord);
    if (!block)
        return nullptr;
    std::memcpy(block, lead, sizeof(lead));
    if (!ReadBody(stream, block, sizeWord, reverse)) {
        FreeBlock(block, allocator);
        return nullptr;
    }
    return reinterpret_cast<OcclusionData*>(block);
}

void FreeOcclusionData(OcclusionData* data, OcclusionAllocator* allocator)
{
    if (data)
        FreeBlock(reinterpret_cast<uint8_t*>(data), allocator);
}

OcclusionDataStatus CheckOcclusionHeaderWord(uint32_t word)
{
    if ((word >> 16) != kOcclusionDataMagic)
        return (word & 0xFF) == 0xD6 && ((word >> 8) & 0xFF) == 0x00 ? kOcclusionDataOtherByteOrder
                                                                     : kOcclusionDataBadMagic;
    const uint32_t version = word & 0xFFFF;
    if (version > kOcclusionDataVersion)
        return kOcclusionDataTooNew;
    if (version < kOcclusionDataVersion)
        return kOcclusionDataTooOld;
    return kOcclusionDataValid;
}

OcclusionDataStatus CheckOcclusionData(const OcclusionData* data)
{
    if (!data)
        return kOcclusionDataNull;
    const OcclusionDataStatus status = CheckOcclusionHeaderWord(OcclusionHeaderWord(data, kHeaderVersionMagic));
    if (status != kOcclusionDataValid)
        return status;
    return reinterpret_cast<uintptr_t>(data) % 16 != 0 ? kOcclusionDataMisaligned : kOcclusionDataValid;
}

uint32_t GetOcclusionDataSize(const OcclusionData* data)
{
    if (!data || OcclusionHeaderWord(data, kHeaderVersionMagic) == kOcclusionPlaceholderWord)
        return 0;
    return OcclusionHeaderWord(data, kHeaderSize);
}

uint32_t GetOcclusionObjectCount(const OcclusionData* data)
{
    return OcclusionHeaderWord(data, kHeaderObjectCount);
}

uint32_t GetOcclusionUserIdentifierCount(const OcclusionData* data)
{
    return OcclusionHeaderWord(data, kHeaderUserIdentifierCount);
}

int32_t GetOcclusionUserIdentifier(const OcclusionData* data, uint32_t index)
{
    const uint8_t* table = OcclusionHeaderTable(data, kHeaderUserIdentifiers);
    if (!table || index >= GetOcclusionUserIdentifierCount(data))
        return -1;
    return static_cast<int32_t>(OcclusionWordAt(table, index * 4));
}

uint32_t GetOcclusionUserIdentifierBitSetBytes(const OcclusionData* data)
{
    return static_cast<uint32_t>((uint64_t(GetOcclusionUserIdentifierCount(data)) + 31) / 32 * 4);
}

int32_t GetOcclusionUserIndex(const OcclusionData* data, uint32_t object)
{
    if (OcclusionHeaderWord(data, kHeaderUserIndexNone) != 0)
        return -1;
    const uint8_t* table = OcclusionHeaderTable(data, kHeaderUserIndices);
    if (!table || object >= GetOcclusionObjectCount(data))
        return -1;
    return static_cast<int32_t>(OcclusionWordAt(table, object * 4));
}

uint32_t GetOcclusionClusterCount(const OcclusionData* data)
{
    return OcclusionHeaderWord(data, kHeaderClusterCount);
}

uint32_t GetOcclusionTileCount(const OcclusionData* data)
{
    return OcclusionHeaderWord(data, kHeaderTileCount);
}

uint32_t GetOcclusionTileTreeNodeCount(const OcclusionData* data)
{
    return OcclusionHeaderWord(data, kHeaderTileTreeCount) >> kPackedCountShift;
}

const uint8_t* GetOcclusionTile(const OcclusionData* data, uint32_t node)
{
    const uint8_t* table = OcclusionHeaderTable(data, kHeaderTileTable);
    if (!table || node >= GetOcclusionTileTreeNodeCount(data))
        return nullptr;
    const uint32_t offset = OcclusionWordAt(table, node * 4);
    return offset == 0 ? nullptr : OcclusionBytes(data) + offset;
}
