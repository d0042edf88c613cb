#pragma once

#include "Runtime/Foundation/Math/TransformKind.h"

#include <cstdint>
#include <type_traits>

// Plain records shared by the device interface, every back-end and the threaded client.

enum GfxRendererKind : int32_t
{
    kGfxRendererOpenGL = 0,
    kGfxRendererD3D9 = 1,
    kGfxRendererD3D11 = 2,
    kGfxRendererPS3 = 3,
    kGfxRendererNull = 4,
    kGfxRendererXenon = 6,
    kGfxRendererOpenGLES20 = 8,
    kGfxRendererOpenGLES3x = 11,
    kGfxRendererPSVita = 12,
    kGfxRendererPS4 = 13,
    kGfxRendererXboxOne = 14,
    kGfxRendererPSM = 15,
    kGfxRendererMetal = 16,
    kGfxRendererOpenGLCore = 17,
    kGfxRendererD3D12 = 18,
    kGfxRendererN3DS = 19,
    kGfxRendererWiiU = 20,
};

// Names one device texture: 0 none; handed out from 11 on and never reused.
using TextureID = int32_t;
// Names one compute buffer: 0 none; handed out from 1 on and never reused.
using ComputeBufferID = int32_t;

enum GfxPrimitiveType
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStrip = 1,
    kPrimitiveQuads = 2,
    kPrimitiveLines = 3,
    kPrimitiveLineStrip = 4,
    kPrimitivePoints = 5,
};

// Primitives drawn by a count of indices (or vertices); unknown topologies draw none.
int GetPrimitiveCount(int count, int topology);

enum BlendFactor : uint8_t
{
    kBlendZero = 0,
    kBlendOne = 1,
    kBlendDstColor = 2,
    kBlendSrcColor = 3,
    kBlendOneMinusDstColor = 4,
    kBlendSrcAlpha = 5,
    kBlendOneMinusSrcColor = 6,
    kBlendDstAlpha = 7,
    kBlendOneMinusDstAlpha = 8,
    kBlendSrcAlphaSaturate = 9,
    kBlendOneMinusSrcAlpha = 10,
};

// Operations 5 to 20 are logical operations, honoured only where the capabilities report them.
enum BlendOp : uint8_t
{
    kBlendOpAdd = 0,
    kBlendOpSub = 1,
    kBlendOpRevSub = 2,
    kBlendOpMin = 3,
    kBlendOpMax = 4,
    kBlendOpLogicalFirst = 5,
    kBlendOpLogicalLast = 20,
};

enum CompareFunction : uint8_t
{
    kFuncDisabled = 0,
    kFuncNever = 1,
    kFuncLess = 2,
    kFuncEqual = 3,
    kFuncLEqual = 4,
    kFuncGreater = 5,
    kFuncNotEqual = 6,
    kFuncGEqual = 7,
    kFuncAlways = 8,
};

enum StencilOp : uint8_t
{
    kStencilOpKeep = 0,
    kStencilOpZero = 1,
    kStencilOpReplace = 2,
    kStencilOpIncrSat = 3,
    kStencilOpDecrSat = 4,
    kStencilOpInvert = 5,
    kStencilOpIncrWrap = 6,
    kStencilOpDecrWrap = 7,
};

enum CullMode : int32_t
{
    kCullUnknown = -1,
    kCullOff = 0,
    kCullFront = 1,
    kCullBack = 2,
};

// State descriptions are compared byte by byte, so none has hidden padding: every byte is a named field
// (explicit pad bytes are zero) and the constructors give the default description.
struct BlendStateDesc
{
    uint32_t renderTargetWriteMask = 15; // 8 red, 4 green, 2 blue, 1 alpha
    uint8_t srcBlend = kBlendOne;
    uint8_t dstBlend = kBlendZero;
    uint8_t srcBlendAlpha = kBlendOne;
    uint8_t dstBlendAlpha = kBlendZero;
    uint8_t blendOp = kBlendOpAdd;
    uint8_t blendOpAlpha = kBlendOpAdd;
    uint8_t alphaToMask = 0;
    uint8_t padding = 0;
};

struct DepthStateDesc
{
    uint8_t depthWrite = 1;
    uint8_t depthFunc = kFuncLess;
};

struct StencilStateDesc
{
    uint8_t stencilEnable = 0;
    uint8_t readMask = 0xFF;
    uint8_t writeMask = 0xFF;
    uint8_t stencilFuncFront = kFuncAlways;
    uint8_t stencilPassOpFront = kStencilOpKeep;
    uint8_t stencilFailOpFront = kStencilOpKeep;
    uint8_t stencilZFailOpFront = kStencilOpKeep;
    uint8_t stencilFuncBack = kFuncAlways;
    uint8_t stencilPassOpBack = kStencilOpKeep;
    uint8_t stencilFailOpBack = kStencilOpKeep;
    uint8_t stencilZFailOpBack = kStencilOpKeep;
    uint8_t padding = 0;
};

struct RasterStateDesc
{
    int32_t cullMode = kCullBack;
    int32_t depthBias = 0;
    float slopeScaledDepthBias = 0.0f;
};

static_assert(std::has_unique_object_representations_v<BlendStateDesc> &&
                  std::has_unique_object_representations_v<DepthStateDesc> &&
                  std::has_unique_object_representations_v<StencilStateDesc>,
              "state descriptions carry no padding");
static_assert(sizeof(RasterStateDesc) == 12, "raster description carries no padding");

// Byte-wise comparison, the way the back-ends intern state objects.
bool operator==(const BlendStateDesc& a, const BlendStateDesc& b);
bool operator==(const DepthStateDesc& a, const DepthStateDesc& b);
bool operator==(const StencilStateDesc& a, const StencilStateDesc& b);
bool operator==(const RasterStateDesc& a, const RasterStateDesc& b);

// What the Create operations return: a copy of the description, then what the back-end needs (back-ends
// derive from these). They live until the device is destroyed and are compared by pointer.
struct DeviceBlendState
{
    BlendStateDesc sourceState;
};
struct DeviceDepthState
{
    DepthStateDesc sourceState;
};
struct DeviceStencilState
{
    StencilStateDesc sourceState;
};
struct DeviceRasterState
{
    RasterStateDesc sourceState;
};

// Creation flags of a render surface.
enum SurfaceCreateFlags
{
    kSurfaceCreateMipmap = 2,
    kSurfaceCreateSRGB = 4,
    kSurfaceCreateShadowmap = 8,
    kSurfaceCreateRandomWrite = 16,
    kSurfaceCreateSampleOnly = 32,
    kSurfaceCreateNeverUsed = 0x40,
    kSurfaceCreateAutoGenMips = 0x80,
    kSurfaceCreateVRDevice = 0x400,
};

// One colour or depth render target. Back-ends make the record larger for their own fields (their record
// starts with this one) and say how large through GfxDevice::GetRenderSurfaceSize; the device allocates it
// zero-filled, so it must stay a plain record.
struct RenderSurface
{
    TextureID textureID;
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t samples;
    uint32_t flags;
    int32_t dimension;
    uint8_t loadAction;
    uint8_t storeAction;
    uint8_t colorSurface;
    uint8_t backBuffer;
};
static_assert(std::is_trivial_v<RenderSurface>, "surfaces are allocated zero-filled by the device");

constexpr int kMaxColorRenderTargets = 8;

struct RenderTargetSetup
{
    RenderSurface* color[kMaxColorRenderTargets];
    RenderSurface* depth;
    int32_t colorCount;
    int32_t mipLevel;
    int32_t cubeFace;
    uint32_t flags;
    uint8_t colorLoadAction[kMaxColorRenderTargets];
    uint8_t colorStoreAction[kMaxColorRenderTargets];
    uint8_t depthLoadAction;
    uint8_t depthStoreAction;
};

// Kernel flags of a mesh appended to a batched draw: channels written with defaults, and normals through the
// inverse transpose (non-uniform scale).
enum BatchKernelFlags : uint32_t
{
    kBatchDefaultNormal = 1,
    kBatchDefaultColor = 2,
    kBatchDefaultTexCoord0 = 4,
    kBatchDefaultTangent = 8,
    kBatchInverseTransposeNormals = 16,
};
constexpr uint32_t kBatchDefaultFlags =
    kBatchDefaultNormal | kBatchDefaultColor | kBatchDefaultTexCoord0 | kBatchDefaultTangent;

// The channel bits (position 0 .. tangent 7) that the default flags add to a batched vertex.
constexpr uint32_t GetBatchDefaultedChannels(uint32_t flags)
{
    return ((flags & kBatchDefaultNormal) ? 1u << 1 : 0u) | ((flags & kBatchDefaultColor) ? 1u << 2 : 0u) |
           ((flags & kBatchDefaultTexCoord0) ? 1u << 3 : 0u) | ((flags & kBatchDefaultTangent) ? 1u << 7 : 0u);
}

// Indices a mesh of count indices adds to a batch: a strip after the first (the batch has vertices) is joined by
// two repeated indices, and a strip of odd length repeats its last index to keep the winding.
constexpr int GetRebasedBatchIndexCount(int count, int batchVertexCount, bool strip)
{
    return count <= 0 ? 0 : count + (strip && batchVertexCount > 0 ? 2 : 0) + (strip && (count & 1) ? 1 : 0);
}

// One drawn range; the threaded command stream copies it byte for byte, so its words stay 32-bit.
struct DrawBufferRange
{
    uint32_t topology;
    uint32_t firstIndexByte;
    uint32_t indexCount;
    uint32_t baseVertex;
    uint32_t firstVertex;
    uint32_t vertexCount;
    uint32_t reserved;
};
static_assert(sizeof(DrawBufferRange) == 28, "seven 32-bit words");

// Ranges come from meshes made from game data: everything a range addresses must lie inside the bound buffers
// (16-bit indices in indexBytes when indexed; vertexCapacity vertices in the smallest stream).
bool DrawRangeFitsBuffers(const DrawBufferRange& range, bool indexed, uint64_t indexBytes, uint64_t vertexCapacity);

// Rectangle in pixels (viewport, scissor).
struct RectInt
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// A 12-byte texture binding of one shader stage.
struct GfxTextureBinding
{
    int32_t bindIndex;
    int32_t samplerIndex;
    TextureID textureID;
};
