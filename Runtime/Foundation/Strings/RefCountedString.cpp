#include "Runtime/Foundation/Strings/RefCountedString.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Strings/CommonStringTable.h"

#include <cstring>

namespace {
const uint32_t kCountMask = 0xFFFF;
const size_t kCountHeaderSize = sizeof(uint32_t);

// A counted copy with its header, or null when the memory system has none (it reports that itself).
const char* NewCountedText(const char* text, int label)
{
    size_t length = std::strlen(text);
    char* buffer =
        static_cast<char*>(AllocateWithOptions(length + kCountHeaderSize + 1, 16, label, kMemoryOptionsNone, "", __LINE__));
    if (!buffer)
        return nullptr;
    uint32_t header = (static_cast<uint32_t>(label) << 16) | 1u;
    std::memcpy(buffer, &header, kCountHeaderSize);
    std::memcpy(buffer + kCountHeaderSize, text, length + 1);
    return buffer + kCountHeaderSize;
}

// A new reference to a counted text. The count cannot grow past its 16 bits without carrying into the label,
// so a text whose count is full is copied for the new holder instead.
const char* TakeReference(const char* text)
{
    uint32_t* header = reinterpret_cast<uint32_t*>(const_cast<char*>(text) - kCountHeaderSize);
    uint32_t value = __atomic_load_n(header, __ATOMIC_RELAXED);
    for (;;) {
        if ((value & kCountMask) == kCountMask)
            return NewCountedText(text, static_cast<int>(value >> 16));
        if (__atomic_compare_exchange_n(header, &value, value + 1, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED))
            return text;
    }
}
} // namespace

bool RefCountedString::IsCounted() const
{
    return m_Text && !IsInCommonStringBlock(m_Text);
}

uint32_t* RefCountedString::Header() const
{
    return reinterpret_cast<uint32_t*>(const_cast<char*>(m_Text) - kCountHeaderSize);
}

void RefCountedString::Set(const char* text, int label)
{
    // The new text is made before the old one is released: it may be this string's own text.
    const char* fresh = text ? CommonStringTable::Find(text) : nullptr;
    if (text && !fresh)
        fresh = NewCountedText(text, label);
    Release();
    m_Text = fresh;
}

void RefCountedString::Assign(const RefCountedString& other)
{
    // Take the new reference before dropping the old one, so that assigning a string to itself (or to a
    // copy holding the last reference) never frees the text being taken.
    const char* text = other.IsCounted() ? TakeReference(other.m_Text) : other.m_Text;
    Release();
    m_Text = text;
}

void RefCountedString::Release()
{
    if (IsCounted()) {
        uint32_t* header = Header();
        uint32_t before = __atomic_fetch_sub(header, 1u, __ATOMIC_ACQ_REL);
        if ((before & kCountMask) == 1)
            FreeWithLabel(header, static_cast<int>(before >> 16));
    }
    m_Text = nullptr;
}

void RefCountedString::Clear()
{
    Release();
    m_Text = kCommonStringBlock + kCommonStringEmptyOffset;
}

int RefCountedString::GetRefCount() const
{
    return IsCounted() ? static_cast<int>(__atomic_load_n(Header(), __ATOMIC_RELAXED) & kCountMask) : 0;
}

int RefCountedString::GetMemoryLabel() const
{
    return IsCounted() ? static_cast<int>(__atomic_load_n(Header(), __ATOMIC_RELAXED) >> 16) : -1;
}
