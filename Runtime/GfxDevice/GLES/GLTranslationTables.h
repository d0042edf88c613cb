#pragma once

#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <array>
#include <cstdint>
#include <optional>

struct GpuCaps;
struct GpuCapsGLES;

// Engine enumerations to GL ones. Entries GL has no value for hold kGLInvalidEnum, which no GL enumeration uses,
// so a call that receives one fails inside GL and changes nothing. The constant tables are plain arrays; the
// guarded lookups below are what code feeding a GL call uses: an engine value outside its table is reported once
// and gives nothing to send.
constexpr GLenum kGLInvalidEnum = 0xBEEFBEEF;

enum GLShaderStage
{
    kGLShaderStageVertex = 0,
    kGLShaderStageTessControl = 1,
    kGLShaderStageTessEvaluation = 2,
    kGLShaderStageGeometry = 3,
    kGLShaderStageFragment = 4,
    kGLShaderStageCompute = 5,
    kGLShaderStageCount = 6,
};

// The enable bits of the wrapper's state cache; the index into kGLCapabilities.
enum GLCapabilityBit
{
    kGLCapBlend = 0,
    kGLCapColorLogicOp,
    kGLCapCullFace,
    kGLCapDebugOutput,
    kGLCapDebugOutputSynchronous,
    kGLCapDepthClamp,
    kGLCapDepthTest,
    kGLCapDither,
    kGLCapFramebufferSRGB,
    kGLCapLineSmooth,
    kGLCapMultisample,
    kGLCapPolygonOffsetFill,
    kGLCapPolygonOffsetLine,
    kGLCapPolygonOffsetPoint,
    kGLCapPolygonSmooth,
    kGLCapPrimitiveRestart,
    kGLCapPrimitiveRestartFixedIndex,
    kGLCapRasterizerDiscard,
    kGLCapSampleAlphaToCoverage,
    kGLCapSampleAlphaToOne,
    kGLCapSampleCoverage,
    kGLCapSampleShading,
    kGLCapSampleMask,
    kGLCapScissorTest,
    kGLCapStencilTest,
    kGLCapTextureCubeMapSeamless,
    kGLCapProgramPointSize,
    kGLCapCount,
};

// Texture swizzle modes: which source feeds red, green, blue and alpha.
enum GLSwizzleMode
{
    kGLSwizzleNone = 0,  // 0, 0, 0, 1
    kGLSwizzleR = 1,     // R, 0, 0, 1
    kGLSwizzleRG = 2,    // R, G, 0, 1
    kGLSwizzleRGB = 3,   // R, G, B, 1
    kGLSwizzleRGBA = 4,  // R, G, B, A
    kGLSwizzleBGR = 5,   // B, G, R, 1
    kGLSwizzleBGRA = 6,  // B, G, R, A
    kGLSwizzleAlpha = 7, // 0, 0, 0, R
    kGLSwizzleARGB = 8,  // A, R, G, B
    kGLSwizzleModeCount = 9,
};

// Indices of the per-device target table: the two framebuffer targets, then texture targets by dimension.
enum GLTargetIndex
{
    kGLTargetDrawFramebuffer = 0,
    kGLTargetReadFramebuffer = 1,
    kGLTargetTexture2D = 2,
    kGLTargetTexture3D = 3,
    kGLTargetTextureCube = 4,
    kGLTargetCount = 5,
};

enum GLBufferTarget
{
    kGLBufferElementArray = 0,
    kGLBufferArray,
    kGLBufferCopyWrite,
    kGLBufferCopyRead,
    kGLBufferPixelPack,
    kGLBufferPixelUnpack,
    kGLBufferDispatchIndirect,
    kGLBufferDrawIndirect,
    kGLBufferParameter,
    kGLBufferQuery,
    kGLBufferUniform,
    kGLBufferTransformFeedback,
    kGLBufferShaderStorage,
    kGLBufferAtomicCounter,
    kGLBufferTargetCount,
};

// Object kinds that take debug labels.
enum GLObjectKind
{
    kGLObjectBuffer = 0,
    kGLObjectShader,
    kGLObjectProgram,
    kGLObjectVertexArray,
    kGLObjectQuery,
    kGLObjectProgramPipeline,
    kGLObjectTransformFeedback,
    kGLObjectSampler,
    kGLObjectTexture,
    kGLObjectRenderbuffer,
    kGLObjectFramebuffer,
    kGLObjectKindCount,
};

// Vertex channel formats of the device.
constexpr int kGLVertexChannelFormatCount = 5;

// The constant tables, indexed by engine value.
extern const std::array<GLenum, kGLShaderStageCount> kGLShaderStageTypes;
extern const std::array<const char*, kGLShaderStageCount> kGLShaderStageNames;
extern const std::array<GLenum, 9> kGLCompareFunctions;
extern const std::array<GLenum, 8> kGLStencilOperations;
extern const std::array<GLenum, 11> kGLBlendFactors;
extern const std::array<GLenum, 36> kGLBlendEquations;
extern const std::array<GLenum, 6> kGLTopologies;
extern const std::array<GLenum, 11> kGLColorBuffers;
extern const std::array<GLenum, 3> kGLMinFiltersWithoutMips;
extern const std::array<GLenum, 3> kGLMinFiltersWithMips;
extern const std::array<GLenum, 3> kGLMagFilters;
extern const std::array<GLenum, 2> kGLWrapModes;
extern const std::array<GLbitfield, 4> kGLBlitMasks;
extern const std::array<GLenum, kGLCapCount> kGLCapabilities;
extern const std::array<GLbitfield, 13> kGLMemoryBarrierBits;
extern const std::array<std::array<GLenum, 4>, kGLSwizzleModeCount> kGLSwizzles;

// Guarded lookups: the entry (invalid rows included, as they are) or nothing when the engine value lies outside
// the table, which is reported once per table and value.
std::optional<GLenum> GetGLShaderStageType(int stage);
std::optional<GLenum> GetGLCompareFunction(int function);
std::optional<GLenum> GetGLStencilOperation(int operation);
std::optional<GLenum> GetGLBlendFactor(int factor);
std::optional<GLenum> GetGLBlendEquation(int operation);
std::optional<GLenum> GetGLTopology(int topology);
std::optional<GLenum> GetGLColorBuffer(int selector);
std::optional<GLenum> GetGLMinFilter(int filter, bool hasMipLevels);
std::optional<GLenum> GetGLMagFilter(int filter);
std::optional<GLenum> GetGLWrapMode(int wrap);
std::optional<GLbitfield> GetGLBlitMask(int mask);
std::optional<GLenum> GetGLCapability(int bit);
std::optional<GLbitfield> GetGLMemoryBarrierBit(int index);
// The filter a texture can be sampled with: trilinear (2) needs mip levels, so it becomes bilinear without them.
int GetFilterForMipLevels(int filter, bool hasMipLevels);
// The four sources of a swizzle mode; null (reported once) outside the table.
const GLenum* GetGLSwizzle(int mode);
// The stage of a GL shader type; -1 when it is none of the six.
int GetShaderStageOfGLType(GLenum type);
// For logs: the stage's name, "" outside the table.
const char* GetShaderStageName(int stage);
// True for a value GL can be sent: a lookup result that is not the invalid entry.
inline bool IsSendable(const std::optional<GLenum>& value)
{
    return value.has_value() && *value != kGLInvalidEnum;
}

// One texture format as GL takes it.
struct GLFormatDesc
{
    // Given to immutable storage and renderbuffers, and to glTexImage at levels above 1.
    GLenum internalFormat;
    GLenum format; // 0 for compressed, stencil and coverage rows
    GLenum type;   // likewise
    uint32_t flags;
    uint32_t swizzle; // GLSwizzleMode that makes the texture read like the engine format
    uint32_t bytes;   // per pixel; per block for compressed rows (PVRTC: its smallest image)
};
static_assert(sizeof(GLFormatDesc) == 24, "six 32-bit values");

enum GLFormatFlags : uint32_t
{
    kGLFormatCompressed = 1,
    kGLFormatMinimumBlock4 = 2, // the smallest mip level stays at least 4 x 4
    kGLFormatStorage = 4,       // created with immutable storage
    kGLFormatDepth = 8,
    kGLFormatStencil = 0x10,
    kGLFormatFloat32 = 0x20,
    kGLFormatFloat16 = 0x40,
    kGLFormatInteger = 0x80,
};

constexpr int kGLFormatRowCount = 73;
constexpr int kGLDepthFormatCount = 3;
// A render-texture format GL has no row for (never used as a row).
constexpr int kGLNoFormatRow = -1;

bool IsDepthStencilFormatRow(const GLFormatDesc& desc);
bool IsFloatFormatRow(const GLFormatDesc& desc);
bool IsIntegerFormatRow(const GLFormatDesc& desc);
// The internal format glTexImage receives for an uncompressed row: the pixel format at level 1, where ES 2.0
// takes no sized formats.
GLenum GetTexImageInternalFormat(const GLFormatDesc& desc, int level);
// The sRGB twin of a row, or the row itself.
int GetSRGBFormatRow(int row);

// The tables that depend on the context: built once per device from the capabilities and the feature level.
class GLTranslationTables
{
public:
    GLTranslationTables();
    void Build(const GpuCaps& caps, const GpuCapsGLES& capsGLES, int level);

    // Guarded like the constant tables.
    std::optional<GLenum> GetTarget(int index) const;
    std::optional<GLenum> GetVertexComponentType(int channelFormat) const;
    std::optional<GLenum> GetBufferTarget(int index) const;
    std::optional<GLenum> GetObjectLabelIdentifier(int kind) const;

    // A row index outside 0..72 gives row 0 (no format), reported once.
    const GLFormatDesc& GetFormatDesc(int row) const;
    // Texture-format codes come from game data: a code outside the map gives row 0, reported once.
    int GetTextureFormatRow(int textureFormat, bool sRGB) const;
    const GLFormatDesc& GetTextureFormatDesc(int textureFormat, bool sRGB) const;
    // kGLNoFormatRow for a format without a row (21) and for codes outside the map; the description is null
    // then and the refusal is reported once.
    int GetRenderTextureFormatRow(int renderTextureFormat, bool sRGB) const;
    const GLFormatDesc* GetRenderTextureFormatDesc(int renderTextureFormat, bool sRGB) const;
    // Depth format 0 none, 1 16-bit, 2 24-bit; row 0 outside.
    int GetDepthFormatRow(int depthFormat) const;

private:
    void BuildFormatRows(const GpuCaps& caps, const GpuCapsGLES& capsGLES, int level);

    std::array<GLenum, kGLTargetCount> m_Targets;
    std::array<GLFormatDesc, kGLFormatRowCount> m_FormatRows;
    std::array<GLenum, kGLVertexChannelFormatCount> m_VertexTypes;
    std::array<GLenum, kGLBufferTargetCount> m_BufferTargets;
    std::array<GLenum, kGLObjectKindCount> m_LabelIdentifiers;
};

// The device's state descriptions with their GL values. `valid` is false when a value of the description lies
// outside its table (reported once): the device then sends nothing for that state.
struct BlendStateGLES : DeviceBlendState
{
    GLenum srcBlend = GL_ONE;
    GLenum dstBlend = GL_ZERO;
    GLenum srcBlendAlpha = GL_ONE;
    GLenum dstBlendAlpha = GL_ZERO;
    GLenum blendOp = GL_FUNC_ADD;
    GLenum blendOpAlpha = GL_FUNC_ADD;
    bool isMinMax = false;   // either operation is min or max
    bool isAdvanced = false; // either operation is an advanced equation (21 to 35)
    bool valid = true;
};

struct DepthStateGLES : DeviceDepthState
{
    GLenum depthFunc = GL_LESS;
    bool valid = true;
};

// Per face: front, then back.
struct StencilStateGLES : DeviceStencilState
{
    GLenum stencilFunc[2] = {GL_ALWAYS, GL_ALWAYS};
    GLenum stencilPassOp[2] = {GL_KEEP, GL_KEEP};
    GLenum stencilFailOp[2] = {GL_KEEP, GL_KEEP};
    GLenum stencilZFailOp[2] = {GL_KEEP, GL_KEEP};
    bool valid = true;
};

BlendStateGLES ConvertBlendState(const BlendStateDesc& desc);
DepthStateGLES ConvertDepthState(const DepthStateDesc& desc);
StencilStateGLES ConvertStencilState(const StencilStateDesc& desc);
