#include "Runtime/Occlusion/OcclusionQueryContext.h"

#include "Runtime/Occlusion/OcclusionDataLayout.h"

#include <xmmintrin.h>

#include <cstring>

namespace {
constexpr uint32_t kExceptionMasks = 0x1F80;

uint8_t* AlignUp(uint8_t* at, uintptr_t alignment)
{
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(at) + alignment - 1) & ~(alignment - 1));
}

// Bumps an arena by n rounded up to 16; null (nothing moved) when that passes its end.
uint8_t* Bump(uint8_t*& current, uint8_t* end, size_t bytes)
{
    const size_t rounded = (bytes + 15) & ~size_t(15);
    if (rounded < bytes || size_t(end - current) < rounded)
        return nullptr;
    uint8_t* at = current;
    current += rounded;
    return at;
}

const char* const kReportNames[] = {
    "TILES_VISITED", "PORTALS_PROCESSED",  "EXT_PORTALS_PROCESSED",    "CELLS_PROCESSED",
    "CELL_REVISITS", "CELL_SORT_FAILURES", "OBJECTS_STATICALLY_CULLED"};
const QueryStatistic kReportOrder[] = {kStatTilesVisited,           kStatPortalsProcessed, kStatExtPortalsProcessed,
                                       kStatCellsProcessed,         kStatCellRevisits,     kStatCellSortFailures,
                                       kStatObjectsStaticallyCulled};

bool BlockUsed(const OcclusionBlockPage* page, uint32_t block)
{
    return (page->occupancy[block / 32] >> (block % 32)) & 1;
}

void MarkBlocks(OcclusionBlockPage* page, uint32_t first, uint32_t count, bool used)
{
    for (uint32_t block = first; block < first + count && block < kOcclusionPageBlocks; ++block) {
        const uint32_t bit = 1u << (block % 32);
        page->occupancy[block / 32] = used ? page->occupancy[block / 32] | bit : page->occupancy[block / 32] & ~bit;
    }
}
} // namespace

void InitQueryContext(OcclusionQueryContext* context, void* arenaStart, size_t arenaSize)
{
    std::memset(static_cast<void*>(context), 0, sizeof(*context));
    uint8_t* start = static_cast<uint8_t*>(arenaStart);
    uint8_t* end = start + arenaSize;
    uint8_t* begin = AlignUp(start, 16);
    if (begin > end)
        begin = end;
    context->arena = {begin, end, begin, size_t(end - begin)};
    context->viewCounter = 1;
    context->counterB = 1;
    context->counterC = 1;
    context->fieldD = -1;
    context->cachedTileIndex = -1;
}

OcclusionQueryContext* MakeQueryContext(void* block, size_t bytes)
{
    uint8_t* start = static_cast<uint8_t*>(block);
    OcclusionQueryContext* context = AlignOcclusionRecord<OcclusionQueryContext>(block);
    uint8_t* arena = AlignUp(reinterpret_cast<uint8_t*>(context + 1), 16);
    if (size_t(arena - start) > bytes)
        return nullptr;
    InitQueryContext(context, arena, bytes - size_t(arena - start));
    return context;
}

OcclusionArrayView* MakeArrayView(OcclusionQueryContext* context, const uint8_t* data, uint32_t elementSize,
                                  uint32_t elementCount)
{
    OcclusionArena& arena = context->arena;
    uint8_t* at = Bump(arena.current, arena.end, sizeof(OcclusionArrayView));
    if (!at)
        return nullptr;
    arena.remaining = size_t(arena.end - arena.current);
    OcclusionArrayView* view = reinterpret_cast<OcclusionArrayView*>(at);
    *view = {&arena, data, &context->viewCounter, context->viewCounter++, elementSize, elementCount};
    return view;
}

void ReleaseArrayView(OcclusionArrayView* view)
{
    *view->owner = view->number;
}

bool ReadViewElement(const OcclusionArrayView* view, uint32_t index, void* out)
{
    if (!view || index >= view->elementCount)
        return false;
    std::memcpy(out, view->data + size_t(index) * view->elementSize, view->elementSize);
    return true;
}

void BindOcclusionData(OcclusionQueryContext* context, const OcclusionData* data)
{
    OcclusionArena& arena = context->arena;
    arena.current = arena.begin;
    arena.remaining = size_t(arena.end - arena.begin);
    context->data = nullptr;
    context->reserved = nullptr;
    context->tileTable = nullptr;
    context->tileMatrix = nullptr;
    context->viewCounter = 1;
    if (!data || (OcclusionHeaderWord(data, kHeaderVersionMagic) & 0xFFFF) != kOcclusionDataVersion)
        return;
    context->data = data;
    const uint8_t* tiles = OcclusionHeaderTable(data, kHeaderTileTable);
    context->tileTable = MakeArrayView(context, tiles, 4, tiles ? GetOcclusionTileTreeNodeCount(data) : 0);
    const uint8_t* matrix = OcclusionHeaderTable(data, kHeaderTileMatrix);
    const uint64_t matrixBits =
        uint64_t(GetOcclusionTileCount(data)) * OcclusionHeaderWord(data, kHeaderTileMatrixColumns);
    context->tileMatrix = MakeArrayView(context, matrix, 4, matrix ? uint32_t((matrixBits + 31) / 32) : 0);
    context->columnCount = OcclusionHeaderWord(data, kHeaderTileMatrixColumns);
    context->cachedTileIndex = -1;
    context->cachedTile = nullptr;
    context->tileData[0] = data;
    context->tileData[1] = data;
}

void SetGateState(OcclusionQueryContext* context, const uint32_t* bits, uint32_t gateCount)
{
    context->gateState = bits;
    context->gateCount = bits ? gateCount : 0;
}

void SetQueryCallback(OcclusionQueryContext* context, OcclusionCallback* callback)
{
    context->callback = callback;
}

void BeginQueryScope(QueryScope* scope, OcclusionQueryContext* context, uint32_t flags)
{
    OcclusionArena& arena = context->arena;
    const size_t left = size_t(arena.end - arena.current);
    const size_t size = left >= 16 ? (left - 16) & ~size_t(15) : 0;
    scope->context = context;
    scope->arena = &arena;
    scope->begin = arena.current;
    scope->end = arena.current + size;
    scope->current = scope->begin;
    scope->size = size;
    arena.current = scope->end;
    arena.remaining = size_t(arena.end - arena.current);
    scope->result = kOcclusionResultOk;
    scope->flags = flags;
    scope->restoreCounter = nullptr;
    scope->restoreNumber = -1;
    scope->viewCounterAtStart[0] = context->viewCounter;
    scope->viewCounterAtStart[1] = context->viewCounter;
    const uint32_t csr = _mm_getcsr();
    scope->savedMasks = csr & kExceptionMasks;
    _mm_setcsr(csr | kExceptionMasks);
    scope->statistics = reinterpret_cast<int32_t*>(AllocateCountedArray(scope, kQueryStatisticCount));
    if (!scope->statistics) {
        scope->result = kOcclusionResultOutOfMemory;
        return;
    }
    for (uint32_t counter = 0; counter < kQueryStatisticCount; ++counter)
        scope->statistics[counter] = -1;
}

void EndQueryScope(QueryScope* scope)
{
    OcclusionQueryContext* context = scope->context;
    if (scope->statistics) {
        if (context->callback && (scope->flags & kQueryFlagStatistics)) {
            for (size_t at = 0; at < sizeof(kReportOrder) / sizeof(kReportOrder[0]); ++at)
                if (scope->statistics[kReportOrder[at]] >= 0)
                    context->callback->ReportStatistic(kReportNames[at], scope->statistics[kReportOrder[at]]);
        }
        FreeCountedArray(scope, reinterpret_cast<uint32_t*>(scope->statistics));
        scope->statistics = nullptr;
    }
    _mm_setcsr((_mm_getcsr() & ~kExceptionMasks) | scope->savedMasks);
    if (scope->restoreCounter)
        *scope->restoreCounter = scope->restoreNumber;
    scope->arena->current = scope->begin;
    scope->arena->remaining = size_t(scope->arena->end - scope->begin);
}

void* ScopeAllocate(QueryScope* scope, size_t bytes)
{
    return Bump(scope->current, scope->end, bytes);
}

uint32_t* AllocateCountedArray(QueryScope* scope, uint32_t count)
{
    // The 16-byte header and the elements rounded up to 16.
    uint8_t* at = Bump(scope->current, scope->end, 16 + ((size_t(count) * 4 + 15) & ~size_t(15)));
    if (!at)
        return nullptr;
    std::memcpy(at, &count, 4);
    return reinterpret_cast<uint32_t*>(at + 16);
}

void FreeCountedArray(QueryScope* scope, uint32_t* elements)
{
    if (elements)
        scope->current = reinterpret_cast<uint8_t*>(elements) - 16;
}

void CountStatistic(QueryScope* scope, QueryStatistic counter, int32_t amount)
{
    if (!scope->statistics)
        return;
    int32_t& value = scope->statistics[counter];
    value = (value < 0 ? 0 : value) + amount;
}

int32_t GetStatistic(const QueryScope* scope, QueryStatistic counter)
{
    return scope->statistics ? scope->statistics[counter] : -1;
}

OcclusionIndexList* MakeIndexList(void* storage, int32_t* data, int32_t capacity, int32_t count)
{
    OcclusionIndexList* list = AlignOcclusionRecord<OcclusionIndexList>(storage);
    *list = {data, capacity < 0 ? 0 : capacity, count};
    return list;
}

void CopyIndexList(OcclusionIndexList* to, const OcclusionIndexList* from)
{
    *to = *from;
}

bool AppendIndex(OcclusionIndexList* list, int32_t index)
{
    const bool fits = list->count < list->capacity;
    if (fits)
        list->data[list->count] = index;
    ++list->count;
    return fits;
}

VisibilityResult* MakeVisibilityResult(void* storage, OcclusionIndexList* objects, VisibleDepthBuffer* outputBuffer)
{
    VisibilityResult* result = AlignOcclusionRecord<VisibilityResult>(storage);
    *result = {};
    result->objects = objects;
    result->outputBuffer = outputBuffer;
    return result;
}

OcclusionBitSet* MakeBitSetView(void* storage, uint32_t* words, size_t byteCount, bool fill)
{
    OcclusionBitSet* set = AlignOcclusionRecord<OcclusionBitSet>(storage);
    set->words = words;
    if (fill)
        std::memset(words, 0xFF, byteCount);
    return set;
}

uint32_t* BitSetFromIndexList(QueryScope* scope, uint32_t bitCount, const OcclusionIndexList* list)
{
    const uint32_t wordCount = uint32_t((uint64_t(bitCount) + 31) / 32);
    uint32_t* words = AllocateCountedArray(scope, wordCount);
    if (!words)
        return nullptr;
    std::memset(words, 0, size_t(wordCount) * 4);
    const int32_t valid = list ? IndexListValidCount(list) : 0;
    for (int32_t at = 0; at < valid; ++at) {
        const int32_t index = list->data[at];
        if (index >= 0 && uint32_t(index) < bitCount)
            words[index / 32] |= 1u << (index % 32);
    }
    return words;
}

void InitBlockPage(OcclusionBlockPage* page, void* fallback)
{
    std::memset(page->occupancy, 0, sizeof(page->occupancy));
    page->allOnes = 0xFFFFFFFF;
    page->highWater = 0;
    page->topLimit = kOcclusionPageBlocks;
    page->unused = 0;
    page->fallback = fallback;
}

void* AllocateBlocks(OcclusionBlockPage* page, uint32_t count, bool fromTop)
{
    if (count == 0 || count > kOcclusionPageBlocks)
        return nullptr;
    while (page->topLimit - page->highWater < count && page->highWater > 0 && !BlockUsed(page, page->highWater - 1))
        --page->highWater;
    const bool fitsAbove = page->topLimit - page->highWater >= count;
    if (fitsAbove && fromTop) {
        page->topLimit -= count;
        return page->blocks[page->topLimit];
    }
    uint32_t first = 0;
    if (fitsAbove) {
        first = page->highWater;
        page->highWater += count;
    } else {
        // The first run of free blocks among the whole words below the top limit.
        const uint32_t limit = page->topLimit / 32 * 32;
        uint32_t run = 0;
        for (uint32_t block = 0; block < limit && run < count; ++block)
            if (BlockUsed(page, block))
                run = 0;
            else if (run++ == 0)
                first = block;
        if (run < count)
            return nullptr;
        if (first + count > page->highWater)
            page->highWater = first + count;
    }
    MarkBlocks(page, first, count, true);
    return page->blocks[first];
}

void FreeBlocks(OcclusionBlockPage* page, void* address, uint32_t count)
{
    const uint8_t* at = static_cast<const uint8_t*>(address);
    const uint8_t* blocks = page->blocks[0];
    if (at < blocks || at >= blocks + sizeof(page->blocks))
        return;
    const uint32_t block = uint32_t(at - blocks) / kOcclusionBlockBytes;
    if (block >= page->highWater)
        return;
    MarkBlocks(page, block, count, false);
    if (block + count == page->highWater)
        page->highWater = block;
}
