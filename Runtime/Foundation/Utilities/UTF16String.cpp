#include "Runtime/Foundation/Utilities/UTF16String.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/UnicodeConversion.h"

#include <cstring>

namespace {
uint16_t* AllocateUnits(uint32_t count)
{
    return static_cast<uint16_t*>(AllocateWithLabel(count * sizeof(uint16_t), kMemUTF16String, 16, "", __LINE__));
}
} // namespace

uint32_t ConvertUTF8ToUTF16Units(const char* utf8, uint32_t length, uint16_t* out)
{
    uint32_t written = 0;
    DecodeUTF8ToUTF16(std::string_view(utf8, length), [&](char16_t unit) { out[written++] = unit; });
    return written;
}

UTF16String::UTF16String(const char* utf8)
{
    size_t byteLength = utf8 ? std::strlen(utf8) : 0;
    if (byteLength == 0 || byteLength > UINT32_MAX)
        return;
    uint32_t units = static_cast<uint32_t>(byteLength);
    text = AllocateUnits(units);
    if (!text)
        return;
    owns = true;
    length = ConvertUTF8ToUTF16Units(utf8, units, text);
}

UTF16String::UTF16String(const UTF16String& other)
{
    CopyFrom(other);
}

UTF16String& UTF16String::operator=(const UTF16String& other)
{
    if (this != &other) {
        FreeOwnedBuffer();
        CopyFrom(other);
    }
    return *this;
}

UTF16String::~UTF16String()
{
    FreeOwnedBuffer();
}

void UTF16String::Borrow(const uint16_t* characters, uint32_t count)
{
    FreeOwnedBuffer();
    if (!characters || count == 0)
        return;
    text = const_cast<uint16_t*>(characters);
    length = count;
}

void UTF16String::FreeOwnedBuffer()
{
    if (owns)
        FreeWithLabel(text, kMemUTF16String);
    text = nullptr;
    length = 0;
    owns = false;
}

void UTF16String::CopyFrom(const UTF16String& other)
{
    if (other.length == 0 || !other.text)
        return;
    text = AllocateUnits(other.length);
    if (!text)
        return;
    std::memcpy(text, other.text, other.length * sizeof(uint16_t));
    length = other.length;
    owns = true;
}
