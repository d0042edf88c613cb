#pragma once

#include "Runtime/CommandBuffer/RenderingCommandBuffer.h"

#include <cstddef>
#include <cstdint>

// The fixed records that follow each command code in a command buffer's stream: 32-bit words only, so that any
// 4-aligned position of the stream holds one.
struct DrawRendererRecord
{
    int32_t renderer;
    int32_t material;
    int32_t subMeshAndPass; // sub-mesh in the low 16 bits, pass (-1 all) in the high, both signed
};

struct DrawMeshRecord
{
    float matrix[16];
    int32_t mesh;
    int32_t material;
    int32_t subMeshAndPass;
    uint32_t sheetSize;
};

// Both procedural draws: the vertex and instance counts, or the argument buffer and its offset.
struct DrawProceduralRecord
{
    float matrix[16];
    int32_t material;
    int32_t shaderPass;
    int32_t topology;
    int32_t countOrBuffer;
    int32_t instancesOrOffset;
    uint32_t sheetSize;
};

struct SetRenderTargetRecord
{
    RenderTargetIdentifier target;
    int32_t mipLevel;
    int32_t cubeFace;
};

struct SetRenderTargetsRecord
{
    int32_t count;
    int32_t colorIDs[kMaxCommandBufferColorTargets];
    int32_t colorTypes[kMaxCommandBufferColorTargets];
    int32_t colorNames[kMaxCommandBufferColorTargets];
    RenderTargetIdentifier depth;
    int32_t mipLevel;
    int32_t cubeFace;
};

struct BlitRecord
{
    RenderTargetIdentifier source;
    RenderTargetIdentifier destination;
    int32_t material;
    int32_t shaderPass; // low 16 bits, signed
};

struct ClearRecord
{
    float color[4];
    uint32_t flags;
    float depth;
    int32_t stencil;
};

struct GetTemporaryRTRecord
{
    int32_t name;
    int32_t width;
    int32_t height;
    int32_t format;
    int32_t depthKind;
    int32_t filterMode;
    int32_t readWrite;
    int32_t antiAliasing;
};

struct ReleaseTemporaryRTRecord
{
    int32_t name;
};

struct SetGlobalFloatRecord
{
    int32_t name;
    float value;
};

struct SetGlobalVectorRecord
{
    int32_t name;
    float value[4];
};

struct SetGlobalMatrixRecord
{
    int32_t name;
    float matrix[16];
};

struct SetGlobalTextureRecord
{
    int32_t name;
    RenderTargetIdentifier texture;
};

struct SetShadowSamplingRecord
{
    RenderTargetIdentifier shadowMap;
    int32_t mode;
};

// The callback's address is 64 bits wide, kept as two words so that the record stays 4-aligned.
struct PluginEventRecord
{
    uint32_t callback[2];
    int32_t eventID;
};

static_assert(sizeof(RenderTargetIdentifier) == 12, "an identifier is three words");
static_assert(sizeof(DrawMeshRecord) == 80 && sizeof(DrawProceduralRecord) == 88, "draw records");
static_assert(sizeof(SetRenderTargetsRecord) == 120 && sizeof(PluginEventRecord) == 12, "fixed records");

// Every item of the stream starts at a multiple of 4.
inline size_t RoundUpTo4(size_t value)
{
    return (value + 3) & ~size_t(3);
}

// Unpacks the signed 16-bit halves of a packed sub-mesh and pass word.
inline int LowHalf(int32_t packed)
{
    return static_cast<int16_t>(static_cast<uint32_t>(packed) & 0xFFFFu);
}
inline int HighHalf(int32_t packed)
{
    return static_cast<int16_t>(static_cast<uint32_t>(packed) >> 16);
}
