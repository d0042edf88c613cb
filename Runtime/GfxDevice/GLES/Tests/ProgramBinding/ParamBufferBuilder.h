#pragma once

#include "Runtime/GfxDevice/GpuProgramParamLayout.h"

#include <cstdint>
#include <cstring>
#include <vector>

// Writes parameter buffers by hand, in the layout's format, so that tests can also write broken ones.
struct ParamBufferBuilder
{
    std::vector<uint8_t> bytes;

    ParamBufferBuilder& Int(int32_t value)
    {
        const size_t at = bytes.size();
        bytes.resize(at + sizeof(value));
        std::memcpy(bytes.data() + at, &value, sizeof(value));
        return *this;
    }
    // A value entry: 16 floats make a matrix entry, anything shorter a vector of four.
    ParamBufferBuilder& Value(int32_t index, std::vector<float> floats)
    {
        Int(index);
        floats.resize(floats.size() == 16 ? 16 : 4, 0.0f);
        const size_t at = bytes.size();
        bytes.resize(at + floats.size() * sizeof(float));
        std::memcpy(bytes.data() + at, floats.data(), floats.size() * sizeof(float));
        return *this;
    }
    // Closes the loose group and gives every constant buffer an empty one.
    ParamBufferBuilder& EndValues(const GpuProgramParamLayout& layout)
    {
        Int(-1);
        for (size_t i = 0; i < layout.GetConstantBuffers().size(); ++i)
            Int(-1);
        return *this;
    }
    // The values closed, no textures, no buffers.
    ParamBufferBuilder& EndLayout(const GpuProgramParamLayout& layout) { return EndValues(layout).Int(0).Int(-1); }
};

// The index of the loose value parameter at the location, -1 when none.
inline int32_t FindValueParamAt(const GpuProgramParamLayout& layout, int location)
{
    const auto& params = layout.GetValueParams();
    for (size_t i = 0; i < params.size(); ++i)
        if (params[i].offset == location)
            return int32_t(i);
    return -1;
}
