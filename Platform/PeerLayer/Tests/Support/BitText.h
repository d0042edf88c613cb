#pragma once

#include "Platform/PeerLayer/BitStream.h"

#include <string>

// The written bits of a stream as '0' and '1', in stream order.
inline std::string BitText(const BitStream& stream)
{
    std::string text;
    for (size_t i = 0; i < stream.GetNumberOfBitsUsed(); ++i)
        text += (stream.GetData()[i / 8] >> (7 - i % 8)) & 1 ? '1' : '0';
    return text;
}
