#include "Runtime/Text/FreeTypeMemory.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"

#include FT_MODULE_H

#include <atomic>
#include <cstring>

namespace {
constexpr int kOutOfMemoryError = 7;
std::atomic<size_t> g_LiveBlocks{0};
bool g_FailNextRecord = false;

// FreeType keeps its library's record to itself: the layer remembers which record each library was given.
struct LibraryRecord
{
    FT_Library library;
    FT_Memory memory;
};
constexpr int kMaxLibraries = 16;
LibraryRecord g_Libraries[kMaxLibraries] = {};

LibraryRecord* FindLibrarySlot(FT_Library library)
{
    for (LibraryRecord& slot : g_Libraries)
        if (slot.library == library)
            return &slot;
    return nullptr;
}

void* FreeTypeAlloc(FT_Memory, long size)
{
    void* block = ORBEL_MALLOC_ALIGNED(kMemFont, size_t(size), 16);
    if (block)
        ++g_LiveBlocks;
    return block;
}

void FreeTypeFree(FT_Memory, void* block)
{
    if (!block)
        return;
    --g_LiveBlocks;
    ORBEL_FREE(kMemFont, block);
}

void* FreeTypeRealloc(FT_Memory, long, long newSize, void* block)
{
    void* moved = ReallocateWithLabel(block, size_t(newSize), 16, kMemFont, kMemoryOptionsNone, "", __LINE__);
    if (!block && moved)
        ++g_LiveBlocks;
    return moved;
}

FT_Memory AllocateRecord()
{
    if (g_FailNextRecord) {
        g_FailNextRecord = false;
        return nullptr;
    }
    return static_cast<FT_Memory>(FreeTypeAlloc(nullptr, long(sizeof(FT_MemoryRec_))));
}
} // namespace

FT_MemoryRec_ MakeFreeTypeMemoryRecord()
{
    FT_MemoryRec_ record;
    record.user = nullptr;
    record.alloc = &FreeTypeAlloc;
    record.free = &FreeTypeFree;
    record.realloc = &FreeTypeRealloc;
    return record;
}

int CreateFreeTypeLibrary(FT_Library* library, const FT_MemoryRec_& memoryTemplate)
{
    *library = nullptr;
    FT_Memory memory = AllocateRecord();
    if (!memory) {
        ORBEL_ERROR("FT_Init_FreeType: cannot allocate memory manager");
        return kOutOfMemoryError;
    }
    std::memcpy(memory, &memoryTemplate, sizeof(FT_MemoryRec_));
    LibraryRecord* slot = FindLibrarySlot(nullptr);
    const FT_Error error = slot ? FT_New_Library(memory, library) : FT_Err_Out_Of_Memory;
    if (error) {
        FreeTypeFree(nullptr, memory);
        *library = nullptr;
        return error;
    }
    *slot = LibraryRecord{*library, memory};
    FT_Add_Default_Modules(*library);
    return 0;
}

int ReleaseFreeTypeLibrary(FT_Library library)
{
    if (!library)
        return 0;
    LibraryRecord* slot = FindLibrarySlot(library);
    FT_Done_Library(library);
    if (slot) {
        FreeTypeFree(nullptr, slot->memory);
        *slot = LibraryRecord{};
    }
    return 0;
}

size_t GetFreeTypeLiveBlockCount()
{
    return g_LiveBlocks.load();
}

void FailNextFreeTypeRecordAllocationForTests()
{
    g_FailNextRecord = true;
}
