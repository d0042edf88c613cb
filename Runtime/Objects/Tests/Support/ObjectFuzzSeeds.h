#pragma once

// A stored object as a fuzz program's seed (written only when ORBEL_WRITE_FUZZ_SEEDS names the folder).
#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/Objects/TransferUtility.h"

inline bool WriteObjectFuzzSeed(const char* folder, const char* name, Object& object)
{
    dynamic_array<uint8_t> bytes;
    if (!WriteObjectToBuffer(object, bytes))
        return false;
    WriteFuzzSeed(folder, name, bytes);
    return true;
}
