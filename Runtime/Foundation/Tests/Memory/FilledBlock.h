#pragma once

#include <cstddef>

// A block filled with its owner's byte, so a block handed out twice or moved wrongly shows up as changed contents.
struct FilledBlock
{
    unsigned char* block;
    size_t size;
    unsigned char fill;
};

inline bool HoldsFill(const FilledBlock& filled)
{
    for (size_t i = 0; i < filled.size; ++i) {
        if (filled.block[i] != filled.fill)
            return false;
    }
    return true;
}
