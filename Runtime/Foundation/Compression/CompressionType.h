#pragma once

#include <cstdint>

// Codec numbers as the archive formats store them.
enum CompressionType : uint32_t
{
    kCompressionNone = 0,
    kCompressionLZMA = 1,
    kCompressionLZ4 = 2,
    kCompressionLZ4HC = 3, // written by high-compression encoders; decoded exactly like kCompressionLZ4
};
