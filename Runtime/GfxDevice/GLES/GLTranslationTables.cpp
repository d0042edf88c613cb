#include "Runtime/GfxDevice/GLES/GLTranslationTables.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/GfxDevice/GLES/GLTableLookup.h"

const std::array<GLenum, kGLShaderStageCount> kGLShaderStageTypes = {
    GL_VERTEX_SHADER,   GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER,
    GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER,     GL_COMPUTE_SHADER,
};

const std::array<const char*, kGLShaderStageCount> kGLShaderStageNames = {
    "vertex shader",
    "tessellation control shader",
    "tessellation evaluation shader",
    "geometry evaluation shader",
    "fragment evaluation shader",
    "compute evaluation shader",
};

// Index 0 is "disabled", which compares like "always".
const std::array<GLenum, 9> kGLCompareFunctions = {
    GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS,
};

const std::array<GLenum, 8> kGLStencilOperations = {
    GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP,
};

const std::array<GLenum, 11> kGLBlendFactors = {
    GL_ZERO,
    GL_ONE,
    GL_DST_COLOR,
    GL_SRC_COLOR,
    GL_ONE_MINUS_DST_COLOR,
    GL_SRC_ALPHA,
    GL_ONE_MINUS_SRC_COLOR,
    GL_DST_ALPHA,
    GL_ONE_MINUS_DST_ALPHA,
    GL_SRC_ALPHA_SATURATE,
    GL_ONE_MINUS_SRC_ALPHA,
};

// The logical operations (5 to 20) have no blend equation.
const std::array<GLenum, 36> kGLBlendEquations = {
    GL_FUNC_ADD,
    GL_FUNC_SUBTRACT,
    GL_FUNC_REVERSE_SUBTRACT,
    GL_MIN,
    GL_MAX,
    kGLInvalidEnum,
    kGLInvalidEnum,
    kGLInvalidEnum,
    kGLInvalidEnum,
    kGLInvalidEnum,
    kGLInvalidEnum,
    kGLInvalidEnum,
    kGLInvalidEnum,
    kGLInvalidEnum,
    kGLInvalidEnum,
    kGLInvalidEnum,
    kGLInvalidEnum,
    kGLInvalidEnum,
    kGLInvalidEnum,
    kGLInvalidEnum,
    kGLInvalidEnum,
    GL_MULTIPLY_KHR,
    GL_SCREEN_KHR,
    GL_OVERLAY_KHR,
    GL_DARKEN_KHR,
    GL_LIGHTEN_KHR,
    GL_COLORDODGE_KHR,
    GL_COLORBURN_KHR,
    GL_HARDLIGHT_KHR,
    GL_SOFTLIGHT_KHR,
    GL_DIFFERENCE_KHR,
    GL_EXCLUSION_KHR,
    GL_HSL_HUE_KHR,
    GL_HSL_SATURATION_KHR,
    GL_HSL_COLOR_KHR,
    GL_HSL_LUMINOSITY_KHR,
};

// Quads (2) do not exist in the core and ES profiles.
const std::array<GLenum, 6> kGLTopologies = {
    GL_TRIANGLES, GL_TRIANGLE_STRIP, kGLInvalidEnum, GL_LINES, GL_LINE_STRIP, GL_POINTS,
};

const std::array<GLenum, 11> kGLColorBuffers = {
    GL_NONE,
    kGLInvalidEnum,
    GL_BACK,
    GL_COLOR_ATTACHMENT0,
    GL_COLOR_ATTACHMENT1,
    GL_COLOR_ATTACHMENT2,
    GL_COLOR_ATTACHMENT3,
    GL_COLOR_ATTACHMENT4,
    GL_COLOR_ATTACHMENT5,
    GL_COLOR_ATTACHMENT6,
    GL_COLOR_ATTACHMENT7,
};

// Trilinear needs mip levels: the device reduces it to bilinear for textures without them.
const std::array<GLenum, 3> kGLMinFiltersWithoutMips = {GL_NEAREST, GL_LINEAR, kGLInvalidEnum};
const std::array<GLenum, 3> kGLMinFiltersWithMips = {
    GL_NEAREST_MIPMAP_NEAREST,
    GL_LINEAR_MIPMAP_NEAREST,
    GL_LINEAR_MIPMAP_LINEAR,
};
const std::array<GLenum, 3> kGLMagFilters = {GL_NEAREST, GL_LINEAR, GL_LINEAR};
const std::array<GLenum, 2> kGLWrapModes = {GL_REPEAT, GL_CLAMP_TO_EDGE};

const std::array<GLbitfield, 4> kGLBlitMasks = {
    GL_COLOR_BUFFER_BIT,
    GL_DEPTH_BUFFER_BIT,
    GL_STENCIL_BUFFER_BIT,
    GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT,
};

const std::array<GLenum, kGLCapCount> kGLCapabilities = {
    GL_BLEND,
    GL_COLOR_LOGIC_OP,
    GL_CULL_FACE,
    GL_DEBUG_OUTPUT,
    GL_DEBUG_OUTPUT_SYNCHRONOUS,
    GL_DEPTH_CLAMP,
    GL_DEPTH_TEST,
    GL_DITHER,
    GL_FRAMEBUFFER_SRGB,
    GL_LINE_SMOOTH,
    GL_MULTISAMPLE,
    GL_POLYGON_OFFSET_FILL,
    GL_POLYGON_OFFSET_LINE,
    GL_POLYGON_OFFSET_POINT,
    GL_POLYGON_SMOOTH,
    GL_PRIMITIVE_RESTART,
    GL_PRIMITIVE_RESTART_FIXED_INDEX,
    GL_RASTERIZER_DISCARD,
    GL_SAMPLE_ALPHA_TO_COVERAGE,
    GL_SAMPLE_ALPHA_TO_ONE,
    GL_SAMPLE_COVERAGE,
    GL_SAMPLE_SHADING,
    GL_SAMPLE_MASK,
    GL_SCISSOR_TEST,
    GL_STENCIL_TEST,
    GL_TEXTURE_CUBE_MAP_SEAMLESS,
    GL_PROGRAM_POINT_SIZE,
};

const std::array<GLbitfield, 13> kGLMemoryBarrierBits = {
    GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT, GL_ELEMENT_ARRAY_BARRIER_BIT,       GL_UNIFORM_BARRIER_BIT,
    GL_TEXTURE_FETCH_BARRIER_BIT,       GL_SHADER_IMAGE_ACCESS_BARRIER_BIT, GL_COMMAND_BARRIER_BIT,
    GL_PIXEL_BUFFER_BARRIER_BIT,        GL_TEXTURE_UPDATE_BARRIER_BIT,      GL_BUFFER_UPDATE_BARRIER_BIT,
    GL_FRAMEBUFFER_BARRIER_BIT,         GL_TRANSFORM_FEEDBACK_BARRIER_BIT,  GL_ATOMIC_COUNTER_BARRIER_BIT,
    GL_SHADER_STORAGE_BARRIER_BIT,
};

const std::array<std::array<GLenum, 4>, kGLSwizzleModeCount> kGLSwizzles = {{
    {GL_ZERO, GL_ZERO, GL_ZERO, GL_ONE},
    {GL_RED, GL_ZERO, GL_ZERO, GL_ONE},
    {GL_RED, GL_GREEN, GL_ZERO, GL_ONE},
    {GL_RED, GL_GREEN, GL_BLUE, GL_ONE},
    {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA},
    {GL_BLUE, GL_GREEN, GL_RED, GL_ONE},
    {GL_BLUE, GL_GREEN, GL_RED, GL_ALPHA},
    {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED},
    {GL_ALPHA, GL_RED, GL_GREEN, GL_BLUE},
}};

void ReportOutsideGLTable(const char* tableName, int value)
{
    ReportMessageOnce(FormatString("OpenGL: %s %d has no GL value; nothing is sent", tableName, value), kReportError);
}

std::optional<GLenum> GetGLShaderStageType(int stage)
{
    return LookupGLTable(kGLShaderStageTypes, stage, "shader stage");
}

std::optional<GLenum> GetGLCompareFunction(int function)
{
    return LookupGLTable(kGLCompareFunctions, function, "compare function");
}

std::optional<GLenum> GetGLStencilOperation(int operation)
{
    return LookupGLTable(kGLStencilOperations, operation, "stencil operation");
}

std::optional<GLenum> GetGLBlendFactor(int factor)
{
    return LookupGLTable(kGLBlendFactors, factor, "blend factor");
}

std::optional<GLenum> GetGLBlendEquation(int operation)
{
    return LookupGLTable(kGLBlendEquations, operation, "blend operation");
}

std::optional<GLenum> GetGLTopology(int topology)
{
    return LookupGLTable(kGLTopologies, topology, "primitive topology");
}

std::optional<GLenum> GetGLColorBuffer(int selector)
{
    return LookupGLTable(kGLColorBuffers, selector, "colour buffer");
}

std::optional<GLenum> GetGLMinFilter(int filter, bool hasMipLevels)
{
    return hasMipLevels ? LookupGLTable(kGLMinFiltersWithMips, filter, "filter mode")
                        : LookupGLTable(kGLMinFiltersWithoutMips, filter, "filter mode");
}

std::optional<GLenum> GetGLMagFilter(int filter)
{
    return LookupGLTable(kGLMagFilters, filter, "filter mode");
}

std::optional<GLenum> GetGLWrapMode(int wrap)
{
    return LookupGLTable(kGLWrapModes, wrap, "wrap mode");
}

std::optional<GLbitfield> GetGLBlitMask(int mask)
{
    return LookupGLTable(kGLBlitMasks, mask, "blit mask");
}

std::optional<GLenum> GetGLCapability(int bit)
{
    return LookupGLTable(kGLCapabilities, bit, "capability bit");
}

std::optional<GLbitfield> GetGLMemoryBarrierBit(int index)
{
    return LookupGLTable(kGLMemoryBarrierBits, index, "memory barrier");
}

int GetFilterForMipLevels(int filter, bool hasMipLevels)
{
    return !hasMipLevels && filter == 2 ? 1 : filter;
}

const GLenum* GetGLSwizzle(int mode)
{
    if (!IsInGLTable(kGLSwizzles, mode)) {
        ReportOutsideGLTable("swizzle mode", mode);
        return nullptr;
    }
    return kGLSwizzles[mode].data();
}

int GetShaderStageOfGLType(GLenum type)
{
    for (int stage = 0; stage < kGLShaderStageCount; ++stage)
        if (kGLShaderStageTypes[stage] == type)
            return stage;
    return -1;
}

const char* GetShaderStageName(int stage)
{
    return IsInGLTable(kGLShaderStageNames, stage) ? kGLShaderStageNames[stage] : "";
}

namespace {
// Stores the looked-up value, or marks the record invalid when there is none.
void ConvertInto(GLenum& target, const std::optional<GLenum>& value, bool& valid)
{
    if (value)
        target = *value;
    else
        valid = false;
}

bool IsMinMaxOperation(int operation)
{
    return operation == kBlendOpMin || operation == kBlendOpMax;
}

bool IsAdvancedOperation(int operation)
{
    return operation >= 21 && operation <= 35;
}
} // namespace

BlendStateGLES ConvertBlendState(const BlendStateDesc& desc)
{
    BlendStateGLES state;
    state.sourceState = desc;
    ConvertInto(state.srcBlend, GetGLBlendFactor(desc.srcBlend), state.valid);
    ConvertInto(state.dstBlend, GetGLBlendFactor(desc.dstBlend), state.valid);
    ConvertInto(state.srcBlendAlpha, GetGLBlendFactor(desc.srcBlendAlpha), state.valid);
    ConvertInto(state.dstBlendAlpha, GetGLBlendFactor(desc.dstBlendAlpha), state.valid);
    ConvertInto(state.blendOp, GetGLBlendEquation(desc.blendOp), state.valid);
    ConvertInto(state.blendOpAlpha, GetGLBlendEquation(desc.blendOpAlpha), state.valid);
    state.isMinMax = IsMinMaxOperation(desc.blendOp) || IsMinMaxOperation(desc.blendOpAlpha);
    state.isAdvanced = IsAdvancedOperation(desc.blendOp) || IsAdvancedOperation(desc.blendOpAlpha);
    return state;
}

DepthStateGLES ConvertDepthState(const DepthStateDesc& desc)
{
    DepthStateGLES state;
    state.sourceState = desc;
    ConvertInto(state.depthFunc, GetGLCompareFunction(desc.depthFunc), state.valid);
    return state;
}

StencilStateGLES ConvertStencilState(const StencilStateDesc& desc)
{
    StencilStateGLES state;
    state.sourceState = desc;
    const uint8_t functions[2] = {desc.stencilFuncFront, desc.stencilFuncBack};
    const uint8_t passOps[2] = {desc.stencilPassOpFront, desc.stencilPassOpBack};
    const uint8_t failOps[2] = {desc.stencilFailOpFront, desc.stencilFailOpBack};
    const uint8_t zFailOps[2] = {desc.stencilZFailOpFront, desc.stencilZFailOpBack};
    for (int face = 0; face < 2; ++face) {
        ConvertInto(state.stencilFunc[face], GetGLCompareFunction(functions[face]), state.valid);
        ConvertInto(state.stencilPassOp[face], GetGLStencilOperation(passOps[face]), state.valid);
        ConvertInto(state.stencilFailOp[face], GetGLStencilOperation(failOps[face]), state.valid);
        ConvertInto(state.stencilZFailOp[face], GetGLStencilOperation(zFailOps[face]), state.valid);
    }
    return state;
}
