#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <cstddef>

// SHA-1 of the bytes as 40 lowercase hexadecimal digits; an empty string when the digest could not be made
// (the reason is printed to the log). Used for identifiers and cache folder names, not for security.
EngineString GenerateHash(const void* bytes, size_t length);
