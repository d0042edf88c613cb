#include "Runtime/Foundation/Utilities/UTF16String.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"

#include <cstring>

namespace {
const uint16_t kReplacementCharacter = 0xFFFD;

// Length of the well-formed sequence at the cursor and its code point; 0 when the lead byte or a
// continuation is invalid, overlong, a surrogate or beyond U+10FFFF.
uint32_t DecodeSequence(const unsigned char* bytes, uint32_t available, uint32_t& codePoint)
{
    unsigned char lead = bytes[0];
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    uint32_t length;
    uint32_t minimum;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        minimum = 0x80;
        codePoint = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        minimum = 0x800;
        codePoint = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        minimum = 0x10000;
        codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (length > available)
        return 0;
    for (uint32_t i = 1; i < length; ++i) {
        if ((bytes[i] & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (bytes[i] & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

uint16_t* AllocateUnits(uint32_t count)
{
    return static_cast<uint16_t*>(AllocateWithLabel(count * sizeof(uint16_t), kMemUTF16String, 16, "", __LINE__));
}
} // namespace

uint32_t ConvertUTF8ToUTF16Units(const char* utf8, uint32_t length, uint16_t* out)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(utf8);
    uint32_t written = 0;
    uint32_t position = 0;
    while (position < length) {
        uint32_t codePoint = 0;
        uint32_t consumed = DecodeSequence(bytes + position, length - position, codePoint);
        if (consumed == 0) {
            out[written++] = kReplacementCharacter;
            ++position;
            continue;
        }
        position += consumed;
        if (codePoint >= 0x10000) {
            codePoint -= 0x10000;
            out[written++] = static_cast<uint16_t>(0xD800 | (codePoint >> 10));
            out[written++] = static_cast<uint16_t>(0xDC00 | (codePoint & 0x3FF));
        } else {
            out[written++] = static_cast<uint16_t>(codePoint);
        }
    }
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
