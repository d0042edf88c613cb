#include "Runtime/Foundation/Hash/GUIDString.h"

#include <cerrno>
#include <cstring>
#include <sys/random.h>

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

int NewGUID(uint8_t guid[16])
{
    size_t filled = 0;
    while (filled < 16) {
        const ssize_t got = getrandom(guid + filled, 16 - filled, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got < 0 ? errno : EIO;
        filled += static_cast<size_t>(got);
    }
    return 0;
}
