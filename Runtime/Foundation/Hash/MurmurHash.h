#pragma once

#include <cstddef>
#include <cstdint>

// The MurmurHash variants the engine keys its tables with. None of them is meant to resist an attacker.

// Incremental MurmurHash2A (m = 0x5BD1E995, r = 24): blocks, then the tail and the length as two more blocks.
uint32_t MurmurHash2A(const void* bytes, size_t length, uint32_t seed);

// MurmurHash64A (m = 0xC6A4A7935BD1E995, r = 47).
uint64_t MurmurHash64A(const void* bytes, size_t length, uint64_t seed);

// MurmurHash3, x86 32-bit variant.
void MurmurHash3_x86_32(const void* bytes, size_t length, uint32_t seed, uint32_t* out);
