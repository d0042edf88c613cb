#pragma once

#include "Runtime/Occlusion/OcclusionData.h"

#include <cstddef>
#include <cstdint>

// A query's scratch: one caller-supplied block holds the context record and a bump arena behind it; a scope wraps
// each query, owns its statistics and result code and fixes the floating-point mode. Nothing here allocates from
// a heap: every allocation is a bump of an arena and every release a rewind. An allocation that does not fit
// answers null and moves nothing.

constexpr size_t kOcclusionQueryBlockBytes = 102400;

// Result codes shared by every query.
constexpr int32_t kOcclusionResultOk = 0;
constexpr int32_t kOcclusionResultOutOfMemory = 2;
constexpr int32_t kOcclusionResultBadArguments = 3;

// Query option bit asking for statistics.
constexpr uint32_t kQueryFlagStatistics = 0x400;

// Counter numbers of `QueryStatistics`; counters 5, 7-10 and 12 are counted but never reported.
enum QueryStatistic
{
    kStatTilesVisited = 0,
    kStatPortalsProcessed = 1,
    kStatExtPortalsProcessed = 2,
    kStatCellsProcessed = 3,
    kStatCellSortFailures = 4,
    kStatCellRevisits = 6,
    kStatObjectsStaticallyCulled = 11,
};
constexpr uint32_t kQueryStatisticCount = 13;

// What the engine may attach to a context: debug geometry and statistics. Points are three floats, colours four.
class OcclusionCallback
{
public:
    virtual ~OcclusionCallback() = default;
    virtual void DrawLine(const float* /*from*/, const float* /*to*/, const float* /*colour*/) {}
    virtual void DrawBox(const float* /*minimum*/, const float* /*maximum*/, const float* /*colour*/) {}
    virtual void DrawQuad(const float* /*c1*/, const float* /*c2*/, const float* /*c3*/, const float* /*c4*/,
                          const float* /*colour*/)
    {
    }
    virtual void ReportStatistic(const char* /*name*/, int32_t /*value*/) {}
};

struct OcclusionArena
{
    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
    uint8_t* current = nullptr;
    size_t remaining = 0;
};

// A view of a table: element i at data + i x elementSize. Its number is the owner's view counter when it was made;
// releasing it writes that number back (views are released in the reverse order of their making).
struct OcclusionArrayView
{
    OcclusionArena* arena;
    const uint8_t* data;
    int32_t* owner;
    int32_t number;
    uint32_t elementSize;
    uint32_t elementCount;
};

struct OcclusionQueryContext
{
    const OcclusionData* data;
    const void* reserved;
    OcclusionArrayView* tileTable;
    const uint32_t* gateState;
    uint32_t gateCount;
    OcclusionArrayView* tileMatrix;
    uint32_t columnCount;
    OcclusionCallback* callback;
    OcclusionArena arena;
    int32_t viewCounter;
    int32_t counterB;
    int32_t counterC;
    int32_t fieldD;
    // The tile accessor's cache and the data references it reads through.
    int32_t cachedTileIndex;
    const uint8_t* cachedTile;
    const OcclusionData* tileData[2];
};

// Caller records are addressed by the caller's pointer rounded up to their alignment (4 for plain records, 8 for
// those holding pointers), so the caller may pass storage that is that much minus one larger than the record.
template <class Record> Record* AlignOcclusionRecord(void* storage)
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(storage);
    const uintptr_t mask = alignof(Record) < 4 ? 3 : alignof(Record) - 1;
    return reinterpret_cast<Record*>((at + mask) & ~mask);
}

void InitQueryContext(OcclusionQueryContext* context, void* arenaStart, size_t arenaSize);
// Places a context at the start of a query block (aligned as above) with the arena over the rest of the block,
// starting at the record's end rounded up to 16.
OcclusionQueryContext* MakeQueryContext(void* block, size_t bytes = kOcclusionQueryBlockBytes);
// Rewinds the arena and binds data of version 18 (views of its tile table and tile matrix); other data, or null,
// leaves the context unbound.
void BindOcclusionData(OcclusionQueryContext* context, const OcclusionData* data);
// The engine's bit set of open gates over gateCount gates (bit g set = open); null leaves every gate open. Gates
// the set does not cover count as open.
void SetGateState(OcclusionQueryContext* context, const uint32_t* bits, uint32_t gateCount);
void SetQueryCallback(OcclusionQueryContext* context, OcclusionCallback* callback);

// Views from the context's arena: null without room.
OcclusionArrayView* MakeArrayView(OcclusionQueryContext* context, const uint8_t* data, uint32_t elementSize,
                                  uint32_t elementCount);
void ReleaseArrayView(OcclusionArrayView* view);
// Copies element i into out; false (nothing copied) past the view's end.
bool ReadViewElement(const OcclusionArrayView* view, uint32_t index, void* out);

struct QueryScope
{
    OcclusionQueryContext* context;
    OcclusionArena* arena;
    uint8_t* begin;
    uint8_t* end;
    uint8_t* current;
    size_t size;
    int32_t result;
    uint32_t flags;
    int32_t* restoreCounter;
    int32_t restoreNumber;
    int32_t viewCounterAtStart[2];
    uint32_t savedMasks;
    int32_t* statistics; // the 13 counters, null when the sub-arena had no room for them
};

void BeginQueryScope(QueryScope* scope, OcclusionQueryContext* context, uint32_t flags);
void EndQueryScope(QueryScope* scope);
// The current position advanced by n rounded up to 16, or null (no change) past the sub-arena's end.
void* ScopeAllocate(QueryScope* scope, size_t bytes);
// n 32-bit elements behind a 16-byte header holding n; the first element, or null.
uint32_t* AllocateCountedArray(QueryScope* scope, uint32_t count);
// Rewinds the sub-arena to the array's header.
void FreeCountedArray(QueryScope* scope, uint32_t* elements);
// A counter goes from -1 (not counted) to 1, then on by one.
void CountStatistic(QueryScope* scope, QueryStatistic counter, int32_t amount = 1);
int32_t GetStatistic(const QueryScope* scope, QueryStatistic counter);

// A caller's list of indices: a writer stores only while count < capacity but counts every index.
struct OcclusionIndexList
{
    int32_t* data;
    int32_t capacity;
    int32_t count;
};
OcclusionIndexList* MakeIndexList(void* storage, int32_t* data, int32_t capacity, int32_t count);
void CopyIndexList(OcclusionIndexList* to, const OcclusionIndexList* from);
inline int32_t* IndexListData(const OcclusionIndexList* list)
{
    return list->data;
}
inline int32_t IndexListCapacity(const OcclusionIndexList* list)
{
    return list->capacity;
}
inline int32_t IndexListCount(const OcclusionIndexList* list)
{
    return list->count;
}
inline void SetIndexListCount(OcclusionIndexList* list, int32_t count)
{
    list->count = count;
}
inline int32_t IndexListValidCount(const OcclusionIndexList* list)
{
    return list->count < list->capacity ? list->count : list->capacity;
}
// Stores the index when there is room and counts it either way; false when it did not fit.
bool AppendIndex(OcclusionIndexList* list, int32_t index);

struct VisibleDepthBuffer;

struct VisibilityResult
{
    OcclusionIndexList* objects;
    OcclusionIndexList* clusters;
    VisibleDepthBuffer* outputBuffer;
    OcclusionIndexList* objectSubset;
    const VisibleDepthBuffer* inputBuffer;
    float* distances;
    uint32_t* objectBits;
    float* areas;
};
VisibilityResult* MakeVisibilityResult(void* storage, OcclusionIndexList* objects, VisibleDepthBuffer* outputBuffer);
inline void SetVisibilityClusterList(VisibilityResult* result, OcclusionIndexList* clusters)
{
    result->clusters = clusters;
}

// Bit i is bit i mod 32 of word i / 32.
struct OcclusionBitSet
{
    uint32_t* words;
};
OcclusionBitSet* MakeBitSetView(void* storage, uint32_t* words, size_t byteCount, bool fill);
inline void SetBit(OcclusionBitSet* set, uint32_t bit)
{
    set->words[bit / 32] |= 1u << (bit % 32);
}
inline void ClearBit(OcclusionBitSet* set, uint32_t bit)
{
    set->words[bit / 32] &= ~(1u << (bit % 32));
}
inline bool TestBit(const uint32_t* words, uint32_t bit)
{
    return (words[bit / 32] >> (bit % 32)) & 1;
}
// A cleared counted array of (n + 31) / 32 words with the bit of every valid index below n set; null without room.
uint32_t* BitSetFromIndexList(QueryScope* scope, uint32_t bitCount, const OcclusionIndexList* list);

// The portal traversal's page of 1024 blocks of 32 bytes.
constexpr uint32_t kOcclusionPageBlocks = 1024;
constexpr uint32_t kOcclusionBlockBytes = 32;
struct alignas(16) OcclusionBlockPage
{
    uint32_t occupancy[32];
    uint32_t allOnes;
    uint32_t highWater; // first block above every block handed out from the bottom
    uint32_t topLimit;  // blocks at or above it were handed out from the top and never return
    uint32_t unused;
    uint8_t blocks[kOcclusionPageBlocks][kOcclusionBlockBytes];
    void* fallback; // the coverage buffer callers use when an allocation fails
    uint8_t padding[16 - sizeof(void*)];
};
static_assert(sizeof(OcclusionBlockPage) == 32928, "the block page is 32928 bytes");
static_assert(offsetof(OcclusionBlockPage, blocks) == 144, "blocks start at byte 144");
static_assert(offsetof(OcclusionBlockPage, fallback) == 32912, "the fallback address follows the blocks");

void InitBlockPage(OcclusionBlockPage* page, void* fallback);
// n blocks, from the top (never returned) or the bottom; null when no run of n free blocks exists.
void* AllocateBlocks(OcclusionBlockPage* page, uint32_t count, bool fromTop);
void FreeBlocks(OcclusionBlockPage* page, void* address, uint32_t count);

// The context fits its block with the room the queries need: two views, the statistics and a block page.
static_assert(sizeof(OcclusionQueryContext) + 8 + 16 + 2 * 48 + 96 + 16 + sizeof(OcclusionBlockPage) + 32768 <
                  kOcclusionQueryBlockBytes,
              "the query context leaves room for the queries in its block");
