#pragma once

#include <cstdint>

// 16-bit text handed to scripts and fonts: either an owned buffer (label "UTF16String") or a borrowed one
// that is never freed. The characters are not zero-terminated.
struct UTF16String
{
    uint16_t* text = nullptr;
    uint32_t length = 0;
    bool owns = false;

    UTF16String() = default;
    // Converts zero-terminated UTF-8 into an owned buffer; an empty text gives an empty, not-owned string.
    explicit UTF16String(const char* utf8);
    UTF16String(const UTF16String& other);
    UTF16String& operator=(const UTF16String& other);
    ~UTF16String();

    // Refers to characters owned elsewhere (a managed string's, for instance) after freeing an owned buffer.
    void Borrow(const uint16_t* characters, uint32_t count);

private:
    void FreeOwnedBuffer();
    void CopyFrom(const UTF16String& other);
};

// Converts length bytes of UTF-8 into at most length units; an invalid byte becomes U+FFFD.
// Returns the number of units written.
uint32_t ConvertUTF8ToUTF16Units(const char* utf8, uint32_t length, uint16_t* out);
