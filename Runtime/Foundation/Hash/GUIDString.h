#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <cstdint>

// Text form of a 16-byte GUID read as four 32-bit words: each word as eight lowercase hexadecimal digits,
// least significant nibble first (0x12345678 prints as 87654321). Temporary cache folders are named this way.
EngineString GUIDToString(const uint8_t guid[16]);

// Sixteen random bytes from the system's generator; 0 on success, else the errno of the failure (the bytes are then
// whatever the generator left).
int NewGUID(uint8_t guid[16]);
