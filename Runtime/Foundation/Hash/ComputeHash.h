#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kMD5Size = 16;

// MD5 (16 bytes) when md5 is set, SHA-1 (20 bytes) otherwise, written to output after zeroing it. False when
// the digest could not be made. Digests identify content; they are not for security.
bool ComputeHash(const void* data, size_t length, bool md5, uint8_t* output);
bool ComputeMD5(const void* data, size_t length, uint8_t output[kMD5Size]);
