#pragma once

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// Reads a parameter buffer (see GpuProgramParamLayout) front to back; every read is checked against its end.
class GpuProgramParamReader
{
public:
    GpuProgramParamReader(const uint8_t* buffer, size_t size) : m_At(buffer), m_End(buffer + size) {}
    bool Has(size_t bytes) const { return size_t(m_End - m_At) >= bytes; }
    bool ReadInt(int32_t& value)
    {
        const uint8_t* at = Take(sizeof(value));
        if (at)
            std::memcpy(&value, at, sizeof(value));
        return at != nullptr;
    }
    const uint8_t* Take(size_t bytes)
    {
        if (!Has(bytes))
            return nullptr;
        const uint8_t* at = m_At;
        m_At += bytes;
        return at;
    }
    const uint8_t* Position() const { return m_At; }

private:
    const uint8_t* m_At;
    const uint8_t* m_End;
};

// Bytes a value entry of the parameter takes in the buffer.
inline size_t GetParamValueBytes(const ValueParameter& param)
{
    return param.isMatrix || param.arraySize > 1 ? 64 : 16;
}

// One value group: (parameter index, value) entries closed by -1, each value handed to write. False when the
// group runs past the buffer or names no parameter of the list.
template <typename List, typename Write>
bool ReadParamValueGroup(GpuProgramParamReader& reader, const List& params, Write write)
{
    for (;;) {
        int32_t index;
        if (!reader.ReadInt(index))
            return false;
        if (index == -1)
            return true;
        if (index < 0 || size_t(index) >= params.size())
            return false;
        const ValueParameter& param = params[size_t(index)];
        const uint8_t* value = reader.Take(GetParamValueBytes(param));
        if (!value)
            return false;
        write(param, value);
    }
}

// The texture section at the reader: a count and that many bindings, handed to the device for the stage. False
// when the section does not fit in the buffer (nothing is bound then).
inline bool ReadParamTextureSection(GpuProgramParamReader& reader, GfxDevice& device, int shaderStage)
{
    const uint8_t* start = reader.Position();
    int32_t count;
    if (!reader.ReadInt(count) || count < 0 || !reader.Take(size_t(count) * sizeof(GfxTextureBinding)))
        return false;
    ApplyGpuProgramTextures(start, reader.Position(), device, shaderStage);
    return true;
}
