#pragma once

#include <cstdint>

// Animation names a transform by the CRC-32 of its path below the animated root (names joined with "/"). The
// hash is built one name at a time on the uncomplemented CRC register, so a walk down a hierarchy hashes each
// name once.

// The state of the empty path (the animated root itself).
constexpr uint32_t kEmptyPathHashState = 0xFFFFFFFFu;

// The state of name below the path of parentState: "/" first unless the parent path is empty, then the name's
// bytes up to its terminating zero.
uint32_t AppendPathHash(uint32_t parentState, const char* name);

// The hash of the path a state stands for; 0 for the empty path, ComputeStringCRC32 of the path text otherwise.
inline uint32_t PathHashOfState(uint32_t state)
{
    return ~state;
}
