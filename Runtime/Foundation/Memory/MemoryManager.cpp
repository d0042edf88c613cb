#include "Runtime/Foundation/Memory/MemoryManager.h"

#include "Runtime/Foundation/Memory/MemorySystem.h"

// The labelled entry points and the global operator new/delete live in this one file, so that linking any
// entry point also replaces every form of new and delete: a block must never reach the wrong allocator.

void* AllocateWithOptions(size_t size, size_t alignment, int label, int options, const char* file, int line)
{
    return GetMemorySystem()->Allocate(size, alignment, label, options, file, line);
}

void* AllocateWithLabel(size_t size, int label, size_t alignment, const char* file, int line)
{
    return GetMemorySystem()->Allocate(size, alignment, label, kMemoryOptionsNone, file, line);
}

void* ReallocateWithLabel(void* block, size_t size, size_t alignment, int label, int options, const char* file,
                          int line)
{
    return GetMemorySystem()->Reallocate(block, size, alignment, label, options, file, line);
}

void FreeWithLabel(void* block, int label)
{
    GetMemorySystem()->Deallocate(block, label);
}

void ThreadMemoryInitialize()
{
    GetMemorySystem()->ThreadInitialize(0);
}

void ThreadMemoryCleanup()
{
    GetMemorySystem()->ThreadCleanup();
}

namespace {
constexpr size_t kNewAlignment = 16;
constexpr size_t kEmptyNewSize = 4;

void* NewBlock(size_t size, size_t alignment, const char* file)
{
    return GetMemorySystem()->Allocate(size, alignment, kMemNewDelete, kMemoryOptionsNone, file, 0);
}

// A throwing new never returns null: callers may not check it.
void* NewBlockOrThrow(size_t size, size_t alignment, const char* file)
{
    void* block = NewBlock(size ? size : kEmptyNewSize, alignment, file);
    if (!block)
        throw std::bad_alloc();
    return block;
}

size_t NewAlignment(std::align_val_t alignment)
{
    size_t value = static_cast<size_t>(alignment);
    return value > kNewAlignment ? value : kNewAlignment;
}

void DeleteBlock(void* block)
{
    GetMemorySystem()->Deallocate(block, kMemNewDelete);
}
} // namespace

void* operator new(size_t size)
{
    return NewBlockOrThrow(size, kNewAlignment, "Overloaded New");
}

void* operator new[](size_t size)
{
    return NewBlockOrThrow(size, kNewAlignment, "Overloaded New[]");
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return NewBlock(size, kNewAlignment, "Overloaded New");
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return NewBlock(size, kNewAlignment, "Overloaded New[]");
}

void* operator new(size_t size, std::align_val_t alignment)
{
    return NewBlockOrThrow(size, NewAlignment(alignment), "Overloaded New");
}

void* operator new[](size_t size, std::align_val_t alignment)
{
    return NewBlockOrThrow(size, NewAlignment(alignment), "Overloaded New[]");
}

void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return NewBlock(size, NewAlignment(alignment), "Overloaded New");
}

void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return NewBlock(size, NewAlignment(alignment), "Overloaded New[]");
}

void operator delete(void* block) noexcept
{
    DeleteBlock(block);
}

void operator delete[](void* block) noexcept
{
    DeleteBlock(block);
}

void operator delete(void* block, size_t) noexcept
{
    DeleteBlock(block);
}

void operator delete[](void* block, size_t) noexcept
{
    DeleteBlock(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept
{
    DeleteBlock(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    DeleteBlock(block);
}

void operator delete(void* block, std::align_val_t) noexcept
{
    DeleteBlock(block);
}

void operator delete[](void* block, std::align_val_t) noexcept
{
    DeleteBlock(block);
}

void operator delete(void* block, size_t, std::align_val_t) noexcept
{
    DeleteBlock(block);
}

void operator delete[](void* block, size_t, std::align_val_t) noexcept
{
    DeleteBlock(block);
}

void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    DeleteBlock(block);
}

void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    DeleteBlock(block);
}
