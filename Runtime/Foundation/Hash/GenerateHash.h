#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <cstddef>
#include <cstdint>

constexpr size_t kSHA1Size = 20;

// SHA-1 of the bytes as 40 lowercase hexadecimal digits; an empty string when the digest could not be made
// (the reason is printed to the log). Used for identifiers and cache folder names, not for security.
EngineString GenerateHash(const void* bytes, size_t length);

// The same digest as 20 bytes, without a report; false when it could not be made.
bool ComputeSHA1(const void* bytes, size_t length, uint8_t digest[kSHA1Size]);
