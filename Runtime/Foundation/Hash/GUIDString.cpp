#include "Runtime/Foundation/Hash/GUIDString.h"

#include <cstring>

EngineString GUIDToString(const uint8_t guid[16])
{
    static constexpr char kLowerHexDigits[] = "0123456789abcdef";
    EngineString text(32, '\0');
    for (size_t word = 0; word < 4; ++word) {
        uint32_t value;
        std::memcpy(&value, guid + word * 4, sizeof(value));
        for (size_t nibble = 0; nibble < 8; ++nibble, value >>= 4)
            text[word * 8 + nibble] = kLowerHexDigits[value & 0xF];
    }
    return text;
}
