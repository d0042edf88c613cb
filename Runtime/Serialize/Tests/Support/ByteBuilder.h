#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"

#include <cstdint>
#include <cstring>
#include <vector>

// Little- or big-endian bytes written by hand, for fixtures of the stored form.
struct ByteBuilder
{
    bool bigEndian = false;
    std::vector<uint8_t> bytes;

    template <typename T> ByteBuilder& Put(T value)
    {
        uint8_t raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        for (size_t index = 0; index < sizeof(T); ++index)
            bytes.push_back(raw[bigEndian ? sizeof(T) - 1 - index : index]);
        return *this;
    }
    ByteBuilder& Text(const char* text, bool terminate)
    {
        bytes.insert(bytes.end(), text, text + std::strlen(text) + (terminate ? 1 : 0));
        return *this;
    }
    ByteBuilder& Pad()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return *this;
    }
    dynamic_array<uint8_t> Array() const
    {
        dynamic_array<uint8_t> array;
        array.assign(bytes.data(), bytes.data() + bytes.size());
        return array;
    }
};
