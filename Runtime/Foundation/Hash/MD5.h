#pragma once

#include <cstddef>
#include <cstdint>

// MD5 of RFC 1321, fed in pieces. Used for digests that identify content, never for security.
struct MD5Context
{
    uint32_t count[2]; // bytes hashed so far: low and high 32-bit words
    uint32_t state[4];
    uint8_t buffer[64]; // partial block
};

void MD5Init(MD5Context* context);
void MD5Update(MD5Context* context, const void* bytes, size_t length);
void MD5Final(MD5Context* context, uint8_t digest[16]);
