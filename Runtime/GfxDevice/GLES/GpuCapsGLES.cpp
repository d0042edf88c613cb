#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"

#include "Runtime/GfxDevice/GLES/GLApi.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"

#include <algorithm>

GpuCapsGLES& GetGpuCapsGLES()
{
    static GpuCapsGLES caps;
    return caps;
}

namespace {
// Levels: 1 ES 2.0, 2 ES 3.0, 3 ES 3.1, 4 ES 3.1 with the extension pack, 6 to 13 desktop 3.2 to 4.5.
bool AtLeast(int level, int es, int desktop)
{
    return IsGfxLevelES(level, es) || IsGfxLevelCore(level, desktop);
}

int QueryLimit(GLApi& api, GLenum name, int cap)
{
    return std::clamp(static_cast<int>(api.GetInteger(name)), 0, cap);
}
} // namespace

void InitGpuCapsGLES(GLApi& api, int level)
{
    GpuCapsGLES& caps = GetGpuCapsGLES();
    caps = GpuCapsGLES();
    const bool aboveES2 = level != 1;
    caps.isDesktopGL = IsGfxLevelCore(level, 6);
    caps.hasClearDepthFloat = IsGfxLevelES(level, 1);
    caps.hasTextureStorage = AtLeast(level, 2, 10) || api.QueryExtension("GL_ARB_texture_storage") ||
                             api.QueryExtension("GL_EXT_texture_storage");
    caps.hasMultisampleResolve = aboveES2 || api.QueryExtension("GL_NV_framebuffer_blit");
    caps.hasSamplerObjects = AtLeast(level, 2, 7) || api.QueryExtension("GL_ARB_sampler_objects");
    caps.hasVertexArrayObject = aboveES2 || api.QueryExtension("GL_OES_vertex_array_object");
    caps.hasBufferCopy = aboveES2;
    caps.bufferCopyTarget = caps.hasBufferCopy ? 2 : 1;
    caps.hasQueryBuffer = IsGfxLevelCore(level, 12) || api.QueryExtension("GL_ARB_query_buffer_object");
    caps.hasIndirectParameters = api.QueryExtension("GL_ARB_indirect_parameters");
    caps.hasDrawIndirect = AtLeast(level, 3, 8);
    caps.hasUniformBuffer = aboveES2;
    caps.hasTransformFeedback = aboveES2;
    caps.hasTessellation = AtLeast(level, 4, 8);
    caps.hasDrawBaseVertex = caps.isDesktopGL || api.QueryExtension("GL_OES_draw_elements_base_vertex") ||
                             api.QueryExtension("GL_EXT_draw_elements_base_vertex");
    caps.hasSRGBWriteControl = caps.isDesktopGL || api.QueryExtension("GL_EXT_sRGB_write_control");
    caps.hasNVCoverage = api.QueryExtension("GL_NV_coverage_sample");
    caps.hasKHRDebug = IsGfxLevelCore(level, 11) || api.QueryExtension("GL_KHR_debug");
    caps.hasDebugLabel = caps.hasKHRDebug || api.QueryExtension("GL_EXT_debug_label");
    caps.hasProgramBinary = (AtLeast(level, 2, 9) || api.QueryExtension("GL_OES_get_program_binary")) &&
                            api.gl.glProgramBinary != nullptr && api.GetInteger(GL_NUM_PROGRAM_BINARY_FORMATS) > 0;

    GpuCaps& general = GetGpuCaps();
    general.hasInstancing = aboveES2;
    general.hasComputeShader = AtLeast(level, 3, 11);
    general.has3DTexture = aboveES2 || api.QueryExtension("GL_OES_texture_3D");
    general.hasMultiSampledRenderTextures = aboveES2;
    general.maxTexImageUnits = QueryLimit(api, GL_MAX_TEXTURE_IMAGE_UNITS, kGLMaxTextureUnits);

    if (caps.hasUniformBuffer)
        caps.maxUniformBufferBindings = QueryLimit(api, GL_MAX_UNIFORM_BUFFER_BINDINGS, kGLMaxUniformBufferBindings);
    if (caps.hasTransformFeedback)
        caps.maxTransformFeedbackBufferBindings =
            QueryLimit(api, GL_MAX_TRANSFORM_FEEDBACK_SEPARATE_ATTRIBS, kGLMaxTransformFeedbackBindings);
    if (general.hasComputeShader) {
        caps.maxShaderStorageBufferBindings =
            QueryLimit(api, GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS, kGLMaxShaderStorageBindings);
        caps.maxAtomicCounterBufferBindings =
            QueryLimit(api, GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS, kGLMaxAtomicCounterBindings);
    }
    caps.maxVertexAttributes = QueryLimit(api, GL_MAX_VERTEX_ATTRIBS, kGLMaxVertexAttributes);
}
