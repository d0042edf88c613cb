#include "Runtime/GfxDevice/GLES/GLApiTableLookups.h"

#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"
#include "Runtime/GfxDevice/GpuCaps.h"

// Interim: replaced by the shared translation tables.
struct GLTranslationTables
{
    GLenum targets[5];
};

namespace {
constexpr GLenum kInvalidGL = 0xBEEFBEEF;
}

GLTranslationTables* BuildGLTranslationTables(const GpuCaps& caps, int)
{
    auto* tables = new GLTranslationTables;
    const bool separate = GetGpuCapsGLES().hasSeparateFramebufferTargets;
    tables->targets[0] = separate ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
    tables->targets[1] = separate ? GL_READ_FRAMEBUFFER : GL_FRAMEBUFFER;
    tables->targets[2] = GL_TEXTURE_2D;
    tables->targets[3] = caps.has3DTexture ? GL_TEXTURE_3D : kInvalidGL;
    tables->targets[4] = GL_TEXTURE_CUBE_MAP;
    return tables;
}

void DestroyGLTranslationTables(GLTranslationTables* tables)
{
    delete tables;
}

GLenum GLFramebufferTarget(const GLTranslationTables* tables, int targetIndex)
{
    return tables->targets[targetIndex];
}

GLenum GLTextureTarget(const GLTranslationTables* tables, int dimension)
{
    return tables->targets[dimension];
}

GLenum GLBufferTarget(const GLTranslationTables*, int targetIndex)
{
    static const GLenum kTargets[] = {
        GL_ELEMENT_ARRAY_BUFFER, GL_ARRAY_BUFFER,        GL_COPY_WRITE_BUFFER,        GL_COPY_READ_BUFFER,
        GL_PIXEL_PACK_BUFFER,    GL_PIXEL_UNPACK_BUFFER, GL_DISPATCH_INDIRECT_BUFFER, GL_DRAW_INDIRECT_BUFFER,
        GL_PARAMETER_BUFFER_ARB, GL_QUERY_BUFFER};
    return kTargets[targetIndex];
}

GLenum GLVertexType(const GLTranslationTables*, int channelFormat)
{
    static const GLenum kTypes[] = {GL_FLOAT, GL_HALF_FLOAT, GL_UNSIGNED_BYTE, GL_BYTE, GL_UNSIGNED_INT};
    return kTypes[channelFormat];
}

GLenum GLObjectLabelIdentifier(const GLTranslationTables*, int objectKind)
{
    static const GLenum kKinds[] = {
        GL_BUFFER,  GL_SHADER,  GL_PROGRAM,      GL_VERTEX_ARRAY, GL_QUERY, GL_PROGRAM_PIPELINE, GL_TRANSFORM_FEEDBACK,
        GL_SAMPLER, GL_TEXTURE, GL_RENDERBUFFER, GL_FRAMEBUFFER};
    return kKinds[objectKind];
}

GLenum GLCapabilityName(int capability)
{
    static const GLenum kNames[] = {GL_BLEND,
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
                                    GL_PROGRAM_POINT_SIZE};
    return kNames[capability];
}

GLenum GLTopology(GfxPrimitiveType topology)
{
    static const GLenum kModes[] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, kInvalidGL, GL_LINES, GL_LINE_STRIP, GL_POINTS};
    return kModes[topology];
}

GLenum GLCompareFunction(int function)
{
    static const GLenum kFunctions[] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                        GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return kFunctions[function];
}

GLenum GLStencilOperation(int operation)
{
    static const GLenum kOperations[] = {GL_KEEP, GL_ZERO,   GL_REPLACE,   GL_INCR,
                                         GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return kOperations[operation];
}

namespace {
const GLenum kShaderTypes[] = {GL_VERTEX_SHADER,   GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER,
                               GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER,     GL_COMPUTE_SHADER};
}

GLenum GLShaderType(int stage)
{
    return kShaderTypes[stage];
}

const char* GLShaderStageName(int stage)
{
    static const char* const kNames[] = {"vertex shader",
                                         "tessellation control shader",
                                         "tessellation evaluation shader",
                                         "geometry evaluation shader",
                                         "fragment evaluation shader",
                                         "compute evaluation shader"};
    return kNames[stage];
}

int GLShaderStageOfType(GLenum type)
{
    for (int stage = 0; stage < 6; ++stage)
        if (kShaderTypes[stage] == type)
            return stage;
    return -1;
}
