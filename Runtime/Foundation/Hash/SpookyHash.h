#pragma once

#include <cstddef>
#include <cstdint>

// SpookyHash version 2 with a 128-bit result. Both halves are the seeds on entry and the hash on return, so
// hashing more data into the previous result chains content (feed a zero Hash128's two halves to start).
// Messages below 192 bytes take the short form.
void SpookyHash128(const void* bytes, size_t length, uint64_t* firstHalf, uint64_t* secondHalf);
