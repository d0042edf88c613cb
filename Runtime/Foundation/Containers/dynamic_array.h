#pragma once

#include "Runtime/Foundation/Memory/MemoryManager.h"

#include <climits>
#include <cstddef>
#include <cstring>
#include <functional>
#include <type_traits>
#include <utility>

// Growable array of plain elements on one memory label. The top bit of the capacity marks a buffer the
// array does not own (borrowed with assign_external): it is copied into an owned block on the first growth
// and never freed by the array. Growth goes to max(2 x capacity, needed).
template <typename T> class dynamic_array
{
    static_assert(std::is_trivially_copyable_v<T>, "dynamic_array holds plain elements only");

public:
    using value_type = T;
    using size_type = size_t;
    using iterator = T*;
    using const_iterator = const T*;
    using reference = T&;
    using const_reference = const T&;

    explicit dynamic_array(int label = kMemDynamicArray) : m_Label(label) {}
    dynamic_array(size_t count, const T& value, int label = kMemDynamicArray) : m_Label(label)
    {
        resize_initialized(count, value);
    }
    dynamic_array(const dynamic_array& other) : m_Label(other.m_Label) { assign(other.begin(), other.end()); }
    dynamic_array(dynamic_array&& other) noexcept
        : m_Data(other.m_Data), m_Label(other.m_Label), m_Size(other.m_Size), m_Capacity(other.m_Capacity)
    {
        other.m_Data = nullptr;
        other.m_Size = 0;
        other.m_Capacity = 0;
    }
    ~dynamic_array() { clear_dealloc(); }

    // A copy is always owned, even of a borrowed buffer.
    dynamic_array& operator=(const dynamic_array& other)
    {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }
    dynamic_array& operator=(dynamic_array&& other) noexcept
    {
        if (this != &other) {
            clear_dealloc();
            m_Label = other.m_Label;
            std::swap(m_Data, other.m_Data);
            std::swap(m_Size, other.m_Size);
            std::swap(m_Capacity, other.m_Capacity);
        }
        return *this;
    }

    size_t size() const { return m_Size; }
    size_t capacity() const { return m_Capacity & ~kNotOwnedBit; }
    bool empty() const { return m_Size == 0; }
    bool owns_data() const { return (m_Capacity & kNotOwnedBit) == 0; }
    int get_memory_label() const { return m_Label; }

    T* data() { return m_Data; }
    const T* data() const { return m_Data; }
    iterator begin() { return m_Data; }
    iterator end() { return m_Data + m_Size; }
    const_iterator begin() const { return m_Data; }
    const_iterator end() const { return m_Data + m_Size; }
    T& operator[](size_t index) { return m_Data[index]; }
    const T& operator[](size_t index) const { return m_Data[index]; }
    T& front() { return m_Data[0]; }
    const T& front() const { return m_Data[0]; }
    T& back() { return m_Data[m_Size - 1]; }
    const T& back() const { return m_Data[m_Size - 1]; }

    // The element functions below leave the array unchanged when the memory system cannot grow it.
    void push_back(const T& value)
    {
        if (m_Size == capacity()) {
            T copy = value; // value may live in the block that growth moves
            if (!grow(m_Size + 1))
                return;
            m_Data[m_Size++] = copy;
            return;
        }
        m_Data[m_Size++] = value;
    }
    template <typename... Args> void emplace_back(Args&&... args) { push_back(T(std::forward<Args>(args)...)); }
    void pop_back()
    {
        if (m_Size > 0)
            --m_Size;
    }

    iterator insert(const_iterator position, const T& value) { return insert(position, &value, &value + 1); }
    iterator insert(const_iterator position, const T* first, const T* last)
    {
        size_t index = static_cast<size_t>(position - m_Data);
        size_t count = static_cast<size_t>(last - first);
        if (count == 0)
            return m_Data + index;
        dynamic_array copy(m_Label);
        if (overlaps(first, last)) {
            // Growth or the shift of the tail would change a source inside this array.
            copy.assign(first, last);
            if (copy.size() != count)
                return m_Data + index;
            first = copy.data();
        }
        if (m_Size + count > capacity() && !grow(m_Size + count))
            return m_Data + index;
        std::memmove(static_cast<void*>(m_Data + index + count), m_Data + index, (m_Size - index) * sizeof(T));
        std::memcpy(static_cast<void*>(m_Data + index), first, count * sizeof(T));
        m_Size += count;
        return m_Data + index;
    }

    iterator erase(const_iterator position) { return erase(position, position + 1); }
    iterator erase(const_iterator first, const_iterator last)
    {
        size_t index = static_cast<size_t>(first - m_Data);
        size_t count = static_cast<size_t>(last - first);
        if (count == 0)
            return m_Data + index;
        std::memmove(static_cast<void*>(m_Data + index), m_Data + index + count, (m_Size - index - count) * sizeof(T));
        m_Size -= count;
        return m_Data + index;
    }

    void assign(const T* first, const T* last)
    {
        size_t count = static_cast<size_t>(last - first);
        if (count == 0) {
            if (owns_data())
                m_Size = 0;
            else
                clear_dealloc();
            return;
        }
        if (count > capacity() || !owns_data()) {
            dynamic_array fresh(m_Label);
            if (!fresh.reallocate(count))
                return;
            std::memcpy(static_cast<void*>(fresh.m_Data), first, count * sizeof(T));
            fresh.m_Size = count;
            *this = std::move(fresh);
            return;
        }
        std::memmove(static_cast<void*>(m_Data), first, count * sizeof(T));
        m_Size = count;
    }

    // Refers to elements owned elsewhere; they are never freed and are copied on the first growth.
    void assign_external(T* first, T* last)
    {
        clear_dealloc();
        m_Data = first;
        m_Size = static_cast<size_t>(last - first);
        m_Capacity = m_Size | kNotOwnedBit;
    }

    // Exact capacity, unlike the doubling of growth; never shrinks.
    void reserve(size_t count)
    {
        if (count > capacity())
            reallocate(count);
    }
    void resize_uninitialized(size_t count)
    {
        if (count > capacity() && !grow(count))
            return;
        m_Size = count;
    }
    void resize_initialized(size_t count, const T& value = T())
    {
        size_t oldSize = m_Size;
        resize_uninitialized(count);
        for (size_t i = oldSize; i < m_Size; ++i)
            m_Data[i] = value;
    }
    // Storage of exactly size() elements (none when empty).
    void shrink_to_fit()
    {
        if (m_Size == 0)
            clear_dealloc();
        else if (m_Size != capacity() || !owns_data())
            reallocate(m_Size);
    }

    void clear() { m_Size = 0; }
    void clear_dealloc()
    {
        if (owns_data() && m_Data)
            FreeWithLabel(m_Data, m_Label);
        m_Data = nullptr;
        m_Size = 0;
        m_Capacity = 0;
    }

    // An owned block moves to a block of the new label.
    void set_memory_label(int label)
    {
        if (label == m_Label)
            return;
        if (!owns_data() || !m_Data) {
            m_Label = label;
            return;
        }
        dynamic_array moved(label);
        if (!moved.reallocate(capacity()))
            return;
        std::memcpy(static_cast<void*>(moved.m_Data), m_Data, m_Size * sizeof(T));
        moved.m_Size = m_Size;
        *this = std::move(moved);
    }

    void swap(dynamic_array& other) noexcept
    {
        std::swap(m_Data, other.m_Data);
        std::swap(m_Label, other.m_Label);
        std::swap(m_Size, other.m_Size);
        std::swap(m_Capacity, other.m_Capacity);
    }

private:
    bool overlaps(const T* first, const T* last) const
    {
        std::less<const T*> before;
        return m_Size > 0 && before(first, m_Data + m_Size) && before(m_Data, last);
    }

    static constexpr size_t kNotOwnedBit = size_t(1) << (sizeof(size_t) * CHAR_BIT - 1);
    static constexpr size_t kAlignment = alignof(T) > 16 ? alignof(T) : 16;

    bool grow(size_t needed)
    {
        size_t doubled = capacity() * 2;
        return reallocate(doubled > needed ? doubled : needed);
    }

    // Moves the elements into an owned block of exactly count elements (count >= size).
    bool reallocate(size_t count)
    {
        if (count > (~kNotOwnedBit) / sizeof(T))
            return false;
        T* block;
        if (owns_data() && m_Data) {
            block =
                static_cast<T*>(ReallocateWithLabel(m_Data, count * sizeof(T), kAlignment, m_Label, 0, "", __LINE__));
        } else {
            block = static_cast<T*>(AllocateWithLabel(count * sizeof(T), m_Label, kAlignment, "", __LINE__));
            if (block && m_Size > 0)
                std::memcpy(static_cast<void*>(block), m_Data, m_Size * sizeof(T));
        }
        if (!block)
            return false;
        m_Data = block;
        m_Capacity = count;
        return true;
    }

    T* m_Data = nullptr;
    int m_Label = kMemDynamicArray;
    size_t m_Size = 0;
    size_t m_Capacity = 0;
};
