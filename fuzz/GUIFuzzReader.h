#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Reads the GUI fuzzers' input as floats and bytes; past the end every value is 0 and More is false.
struct GUIFuzzReader
{
    const uint8_t* data;
    size_t size;
    size_t cursor = 0;

    float Float()
    {
        float value = 0.0f;
        if (cursor + sizeof(value) <= size)
            std::memcpy(&value, data + cursor, sizeof(value));
        cursor += sizeof(value);
        return value;
    }
    uint8_t Byte() { return cursor < size ? data[cursor++] : static_cast<uint8_t>(cursor++ & 0); }
    bool More() const { return cursor < size; }
};
