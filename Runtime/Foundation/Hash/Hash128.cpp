#include "Runtime/Foundation/Hash/Hash128.h"

#include "Runtime/Foundation/Utilities/StringUtility.h"

namespace {
constexpr size_t kHashTextLength = 32;

// Unlike the general hex reader, parsing a hash must not turn a stray character into an arbitrary nibble.
uint8_t HexDigitValueOrZero(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<uint8_t>(c - 'A' + 10);
    return 0;
}
} // namespace

EngineString Hash128ToString(const Hash128& hash)
{
    return BytesToHexString(hash.hashData.bytes, sizeof(hash.hashData.bytes));
}

Hash128 StringToHash128(const char* text, size_t length)
{
    Hash128 hash;
    if (text == nullptr)
        return hash;
    const size_t pairs = (length > kHashTextLength ? kHashTextLength : length) / 2;
    for (size_t i = 0; i < pairs; ++i) {
        const uint8_t high = HexDigitValueOrZero(text[i * 2]);
        const uint8_t low = HexDigitValueOrZero(text[i * 2 + 1]);
        hash.hashData.bytes[i] = static_cast<uint8_t>((high << 4) | low);
    }
    return hash;
}
