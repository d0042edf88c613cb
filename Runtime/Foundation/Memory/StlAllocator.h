#pragma once

#include "Runtime/Foundation/Memory/MemoryManager.h"

#include <string>

// Standard-container allocator bound to one memory label.
template <typename T, int Label> struct stl_allocator
{
    using value_type = T;
    template <typename U> struct rebind
    {
        using other = stl_allocator<U, Label>;
    };

    stl_allocator() noexcept = default;
    template <typename U> stl_allocator(const stl_allocator<U, Label>&) noexcept {}

    T* allocate(size_t count)
    {
        void* block = AllocateWithLabel(count * sizeof(T), Label, alignof(T) > 16 ? alignof(T) : 16, "", __LINE__);
        if (!block)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t) noexcept { FreeWithLabel(block, Label); }

    template <typename U> bool operator==(const stl_allocator<U, Label>&) const noexcept { return true; }
};

// The engine's narrow string: UTF-8 text, 16-byte inline buffer, heap buffers on the label "String".
using EngineString = std::basic_string<char, std::char_traits<char>, stl_allocator<char, kMemString>>;
