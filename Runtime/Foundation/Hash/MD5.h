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

// The block transform alone, for digests that share MD5's rounds but pad their own final block.
void MD5Transform(uint32_t state[4], const uint8_t block[64]);

void MD5Init(MD5Context* context);
void MD5Update(MD5Context* context, const void* bytes, size_t length);
void MD5Final(MD5Context* context, uint8_t digest[16]);
