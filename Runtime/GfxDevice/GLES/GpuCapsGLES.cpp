#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"

#include "Runtime/Foundation/Logging/CommandLine.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/GfxDevice/GLES/GLApi.h"
#include "Runtime/GfxDevice/GLES/ProgramBinaryCacheGLES.h"
#include "Runtime/GfxDevice/GpuCaps.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>

#ifndef GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT
#define GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT 0x84FF
#endif
#ifndef GL_MAX_SAMPLES_IMG
#define GL_MAX_SAMPLES_IMG 0x9135
#endif
#ifndef GL_RED_BITS
#define GL_RED_BITS 0x0D52
#define GL_GREEN_BITS 0x0D53
#define GL_BLUE_BITS 0x0D54
#endif
#ifndef GL_MAX_VERTEX_UNIFORM_VECTORS
#define GL_MAX_VERTEX_UNIFORM_VECTORS 0x8DFB
#endif

GpuCapsGLES& GetGpuCapsGLES()
{
    static GpuCapsGLES caps;
    return caps;
}

namespace {
const GpuCapsGLESQueries* g_CapsQueries = nullptr;
ProgramBinaryCacheOpener g_ProgramBinaryCacheOpener = nullptr;

// The driver as the fill sees it: the injected queries or the wrapper's entry points. The extension list is read
// once; "no-extensions" empties it, as the wrapper's own query does.
class CapsDriver
{
public:
    explicit CapsDriver(GLApi& api) : m_Api(api)
    {
        m_ExtensionText = ReadExtensions();
        if (!HasCommandLineArgument("no-extensions")) {
            std::string_view rest(m_ExtensionText);
            while (!rest.empty()) {
                const size_t start = rest.find_first_not_of(' ');
                if (start == std::string_view::npos)
                    break;
                rest.remove_prefix(start);
                const size_t end = std::min(rest.find(' '), rest.size());
                m_Extensions.emplace(rest.substr(0, end));
                rest.remove_prefix(end);
            }
        }
    }

    EngineString String(unsigned name) const
    {
        const char* text = nullptr;
        if (g_CapsQueries != nullptr)
            text = g_CapsQueries->getString(name);
        else if (m_Api.gl.glGetString != nullptr)
            text = reinterpret_cast<const char*>(m_Api.gl.glGetString(name));
        return text != nullptr ? EngineString(text) : EngineString();
    }

    GLint Integer(unsigned name) const
    {
        GLint value = 0;
        if (g_CapsQueries != nullptr)
            g_CapsQueries->getIntegerv(name, &value);
        else if (m_Api.gl.glGetIntegerv != nullptr)
            m_Api.gl.glGetIntegerv(name, &value);
        return value;
    }

    // A non-zero range or precision of high-precision fragment floats (level 1 only asks).
    bool HasHighpFragment() const
    {
        if (g_CapsQueries != nullptr)
            return Integer(GL_HIGH_FLOAT) != 0;
        if (m_Api.gl.glGetShaderPrecisionFormat == nullptr)
            return false;
        GLint range[2] = {};
        GLint precision = 0;
        m_Api.gl.glGetShaderPrecisionFormat(GL_FRAGMENT_SHADER, GL_HIGH_FLOAT, range, &precision);
        return range[0] != 0 || range[1] != 0 || precision != 0;
    }

    bool Has(std::initializer_list<const char*> names) const
    {
        for (const char* name : names)
            if (m_Extensions.count(name) != 0)
                return true;
        return false;
    }
    const EngineString& ExtensionText() const { return m_ExtensionText; }

private:
    EngineString ReadExtensions() const
    {
        if (g_CapsQueries != nullptr)
            return String(GL_EXTENSIONS);
        return m_Api.GetExtensionsString();
    }

    GLApi& m_Api;
    EngineString m_ExtensionText;
    std::set<std::string, std::less<>> m_Extensions;
};

bool InRange(int level, int first, int last)
{
    return level >= first && level <= last;
}

int ClampedLimit(GLint value, int cap)
{
    return std::clamp(static_cast<int>(value), 0, cap);
}

// At desktop levels the level cannot exceed what the context's version offers; ES levels stay as asked.
int ClampLevelToVersion(int level, int major, int minor)
{
    if (!InRange(level, 6, 13))
        return level;
    int allowed = 13;
    if (major == 3)
        allowed = minor >= 3 ? 7 : 6;
    else if (major == 4)
        allowed = 8 + minor;
    return std::min(level, allowed);
}

int ShaderLevelFor(int level)
{
    if (level == 3 || level == 4 || InRange(level, 11, 13))
        return 50;
    if (level == 9 || level == 10)
        return 41;
    if (level == 2 || InRange(level, 6, 8))
        return 40;
    return 30;
}

// Splits at blanks into at most four words; the fourth keeps the rest of the text.
int SplitVersionWords(const EngineString& text, std::string words[4])
{
    std::string_view rest(text);
    int count = 0;
    while (count < 4) {
        const size_t start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos)
            break;
        rest.remove_prefix(start);
        if (count == 3) {
            words[count++] = std::string(rest);
            break;
        }
        const size_t end = std::min(rest.find(' '), rest.size());
        words[count++] = std::string(rest.substr(0, end));
        rest.remove_prefix(end);
    }
    return count;
}

void ReadVersionText(const EngineString& version, GpuCaps& caps, GpuCapsGLES& section)
{
    std::string words[4];
    const int count = SplitVersionWords(version, words);
    caps.driverLibraryString = "n/a";
    section.esVersionFromText = 0;
    if (count >= 3 && words[0] == "OpenGL" && words[1] == "ES") {
        section.esVersionFromText = std::atoi(words[2].c_str());
        if (count == 4)
            caps.driverLibraryString = words[3].c_str();
    }
    if (count >= 1 && words[0] == "OpenGL")
        caps.fixedVersionString = version;
    else
        caps.fixedVersionString = EngineString("OpenGL ") + version;
}

void DetectVendor(const GpuCaps& caps, GpuCapsGLES& section)
{
    auto contains = [](const EngineString& text, const char* part) { return text.find(part) != EngineString::npos; };
    const EngineString& renderer = caps.rendererString;
    section.isPowerVR = contains(renderer, "PowerVR");
    section.isMaliGPU = contains(renderer, "Mali");
    section.isAdreno = contains(renderer, "Adreno");
    section.isTegra = contains(renderer, "Tegra");
    section.isIntel = contains(renderer, "Intel");
    section.isAMD = contains(renderer, "AMD") || contains(renderer, "ATI");
    section.isVivante = contains(caps.vendorString, "Vivante");
    section.isNVIDIA = contains(caps.vendorString, "NVIDIA");
    section.hasAdrenoInvalidateWorkaround = section.isAdreno;
    section.hasPowerVRMaliClearWorkaround = section.isPowerVR || section.isMaliGPU;
    section.isTileBasedGPU = section.isPowerVR || section.isAdreno || section.isMaliGPU || section.isVivante;
}

// Everything the level turns on or that extensions turn on when the device is not clamped.
struct Rules
{
    int level;
    bool clamped;
    const CapsDriver& driver;

    bool Desktop() const { return InRange(level, 6, 13); }
    bool ES() const { return InRange(level, 1, 4); }
    bool ES3() const { return InRange(level, 2, 4); }
    bool ES3OrDesktop() const { return ES3() || Desktop(); }
    bool NotES2() const { return level != 1; }
    // Extensions that count only unclamped, and those that count either way.
    bool Ext(std::initializer_list<const char*> names) const { return !clamped && driver.Has(names); }
    bool Any(std::initializer_list<const char*> names) const { return driver.Has(names); }
    // Consulted when unclamped or at level 4.
    bool ExtOrAEP(std::initializer_list<const char*> names) const
    {
        return (!clamped || level == 4) && driver.Has(names);
    }
};

int TextureSwizzleMode(const Rules& r, const GpuCaps& caps)
{
    for (const char* old : {"Radeon HD 2", "Radeon HD 3", "Radeon HD 4"})
        if (caps.rendererString.find(old) != EngineString::npos)
            return 0;
    if (r.ES3() || InRange(r.level, 7, 13))
        return 2;
    if (r.level == 6)
        return 1;
    if (r.clamped)
        return 0;
    if (r.Ext({"GL_ARB_texture_swizzle", "GL_EXT_texture_swizzle"}))
        return 2;
    if (r.Ext({"GL_APPLE_texture_format_BGRA8888", "GL_EXT_texture_format_BGRA8888", "GL_IMG_texture_format_BGRA8888"}))
        return 1;
    return 0;
}

void DecideDrawFeatures(const Rules& r, GpuCaps& caps, GpuCapsGLES& s)
{
    const int level = r.level;
    const CapsDriver& d = r.driver;
    const int version = s.majorVersion * 10 + s.minorVersion;

    const int units = ClampedLimit(d.Integer(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), kGLMaxTextureUnits);
    caps.maxTexImageUnits = caps.maxTexCoords = caps.maxTexUnits = units;
    if (!r.Desktop()) {
        const bool rgb565 =
            d.Integer(GL_RED_BITS) == 5 && d.Integer(GL_GREEN_BITS) == 6 && d.Integer(GL_BLUE_BITS) == 5;
        s.backBufferRenderTextureFormat = rgb565 ? kRTFormatRGB565 : 0;
    }
    s.hasStereo = caps.hasStereo = r.Desktop() && d.Integer(GL_STEREO) == 1;
    // KHR_debug (core from 4.3) labels objects too; the call layer picks its identifiers by it.
    s.hasKHRDebug = InRange(level, 11, 13) || r.Any({"GL_KHR_debug"});
    s.hasDebugLabel = r.Any({"GL_EXT_debug_label"}) || s.hasKHRDebug;
    s.hasNonLinearDepth = caps.hasNonLinearDepthNV = r.Ext({"GL_NV_depth_nonlinear"});
    s.hasNVCoverage = r.Ext({"GL_NV_coverage_sample"});
    caps.hasComputeShader = level == 3 || level == 4 || InRange(level, 11, 13) ||
                            (r.Ext({"GL_ARB_compute_shader"}) && r.Ext({"GL_ARB_shader_image_load_store"}) &&
                             r.Ext({"GL_ARB_shader_storage_buffer_object"}));
    if (caps.hasComputeShader) {
        s.maxShaderStorageBufferBindings =
            ClampedLimit(d.Integer(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS), kGLMaxShaderStorageBindings);
        s.maxAtomicCounterBufferBindings =
            ClampedLimit(d.Integer(GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS), kGLMaxAtomicCounterBindings);
    }
    s.hasDrawIndirect = level == 3 || level == 4 || InRange(level, 8, 13) || r.Ext({"GL_ARB_draw_indirect"});
    s.hasDrawBaseVertex = r.Desktop() || r.Ext({"GL_EXT_draw_elements_base_vertex", "GL_OES_draw_elements_base_vertex",
                                                "GL_ARB_draw_elements_base_vertex"});
    s.hasMultiDrawIndirect =
        InRange(level, 11, 13) || r.Ext({"GL_EXT_multi_draw_indirect", "GL_ARB_multi_draw_indirect"});
    caps.hasInstancing =
        r.ES3OrDesktop() || r.Ext({"GL_NV_draw_instanced", "GL_EXT_draw_instanced", "GL_ARB_draw_instanced"});
    s.hasDirectStateAccess = level == 13 || r.Ext({"GL_ARB_direct_state_access"});
    s.avoidDirectStateAccess = version >= 45 && s.isAMD;
    s.hasBufferCopy = r.ES3OrDesktop() || r.Ext({"GL_ARB_copy_buffer"});
    s.bufferCopyTarget = s.hasBufferCopy ? 2 : 1;
    s.hasMultisampledRenderToTexture =
        r.Ext({"GL_EXT_multisampled_render_to_texture", "GL_IMG_multisampled_render_to_texture"});
    if (s.isIntel && version < 32)
        caps.hasMultiSampledRenderTextures = false;
    else
        caps.hasMultiSampledRenderTextures =
            r.ES3OrDesktop() ||
            r.Ext({"GL_EXT_multisampled_render_to_texture", "GL_IMG_multisampled_render_to_texture",
                   "GL_ARB_framebuffer_object", "GL_APPLE_framebuffer_multisample"}) ||
            (r.Ext({"GL_NV_framebuffer_multisample"}) && r.Ext({"GL_NV_framebuffer_blit"}));
    caps.hasSRGBTextures = r.ES3OrDesktop() || r.Ext({"GL_EXT_sRGB", "GL_EXT_texture_sRGB"});
    s.hasSRGBDecode = r.Ext({"GL_EXT_texture_sRGB_decode"});
    caps.hasSRGBS3TCFormats = (r.Desktop() && r.Ext({"GL_EXT_texture_compression_s3tc", "WEBGL_compressed_texture_s3tc",
                                                     "WEBKIT_WEBGL_compressed_texture_s3tc"})) ||
                              r.Any({"GL_NV_sRGB_formats"});
    caps.hasSRGBPVRTCFormats = r.ES() && r.Any({"GL_EXT_pvrtc_sRGB"});
    caps.hasMipLevelBias = r.Desktop();
    s.hasTextureMaxLevel = r.NotES2() || r.Any({"GL_APPLE_texture_max_level"});
    s.hasTextureBaseLevel = r.NotES2();
    caps.npot = caps.npotRT =
        r.ES3OrDesktop() || r.Ext({"GL_OES_texture_npot", "GL_ARB_texture_non_power_of_two"}) ? 2 : 1;

    // Old AMD drivers break immutable storage before 4.0.
    if (s.isAMD && version < 40)
        s.hasTextureStorage = false;
    else if (r.ES3() || InRange(level, 10, 13))
        s.hasTextureStorage = true;
    else if (r.clamped)
        s.hasTextureStorage = false;
    else
        s.hasTextureStorage =
            r.Ext({"GL_ARB_texture_storage"}) ||
            (r.Ext({"GL_EXT_texture_storage"}) && (!r.ES() || s.hasTextureMaxLevel || s.esVersionFromText > 2));
    s.hasMultisampleTexture = level == 3 || level == 4 || r.Desktop() || r.Ext({"GL_ARB_texture_multisample"});
    caps.hasSparseTextures = r.Ext({"GL_ARB_sparse_texture", "GL_EXT_sparse_texture"}) ? 1 : 0;
    s.hasTextureStorageAtLevel1 = level == 1 && s.hasTextureStorage;
    caps.glTextureSwizzleMode = TextureSwizzleMode(r, caps);
    caps.has3DTexture = r.NotES2() || r.Any({"GL_OES_texture_3D"});
    s.hasHalfFloatLinearFilter = caps.hasHalfFloatLinearFilter =
        r.NotES2() || r.Any({"GL_OES_texture_half_float_linear", "GL_ARB_texture_float"});
    s.hasFloatLinearFilter = caps.hasFloatLinearFilter =
        r.Desktop() || r.Any({"GL_OES_texture_float_linear", "GL_ARB_texture_float"});
    s.isDesktopContext = r.Desktop() || HasCommandLineArgument("force-desktop-glcontext");
    s.hasStencilTexturing = level == 3 || level == 4 || InRange(level, 11, 13) || r.Ext({"GL_ARB_stencil_texturing"});
    s.hasSamplerObjects = r.ES3() || InRange(level, 7, 13) || r.Ext({"GL_ARB_sampler_objects"});
    s.hasInternalFormatQuery2 = InRange(level, 11, 13) || r.Ext({"GL_ARB_internalformat_query2"});
    caps.maxTextureSize = static_cast<int>(d.Integer(GL_MAX_TEXTURE_SIZE));
    caps.maxCubeMapSize = static_cast<int>(d.Integer(GL_MAX_CUBE_MAP_TEXTURE_SIZE));
    caps.maxAnisoLevel = r.Ext({"GL_EXT_texture_filter_anisotropic", "WEBKIT_EXT_texture_filter_anisotropic"})
                             ? static_cast<int>(d.Integer(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT))
                             : 1;
    caps.hasAnisoFilter = caps.maxAnisoLevel >= 2;
    s.hasRenderToMipLevels = true;
    caps.hasRenderToTexture = caps.hasRenderToCubemap = caps.hasStencil = caps.hasRawShadowDepthSampling = true;
    caps.hasRenderTo3D = caps.has3DTexture && caps.hasComputeShader;
    if (r.ES3OrDesktop())
        caps.hasStencilInDepthTexture = true;
    else if (level == 1)
        caps.hasStencilInDepthTexture = !s.isAdreno || r.Any({"GL_OES_depth_texture_cube_map"});
    else
        caps.hasStencilInDepthTexture = false;
    caps.hasNativeDepthTexture =
        r.NotES2() || r.Any({"GL_OES_depth_texture", "GL_GOOGLE_depth_texture", "WEBGL_depth_texture",
                             "GL_WEBGL_depth_texture", "GL_ARB_depth_texture"});
    s.hasPackedDepthStencil = caps.hasPackedDepthStencil =
        r.ES3OrDesktop() || (level == 1 && r.Any({"GL_OES_packed_depth_stencil", "GL_EXT_packed_depth_stencil"}));
    caps.hasRenderTargetStencil =
        caps.hasNativeDepthTexture && caps.hasStencilInDepthTexture && caps.hasPackedDepthStencil;
    s.hasInvalidateFramebuffer =
        r.ES3() || InRange(level, 11, 13) || r.Ext({"GL_ARB_invalidate_subdata", "GL_EXT_discard_framebuffer"});
    s.hasFramebufferBlit = r.ES3OrDesktop() || (r.Ext({"GL_NV_framebuffer_blit"}) && r.Ext({"GL_NV_read_buffer"})) ||
                           r.Ext({"GL_ARB_framebuffer_blit"});
    s.hasMultisampleResolve = s.hasFramebufferBlit || r.Any({"GL_APPLE_framebuffer_multisample"});
    s.drawFramebufferTarget = s.hasMultisampleResolve && !s.isVivante ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
    s.hasScaledResolve = r.Ext({"GL_EXT_framebuffer_multisample_blit_scaled"});
    s.hasDesktopDrawBuffer = r.Desktop() && !(r.Any({"GL_ARB_ES2_compatibility"}) && !s.isIntel && !s.isAMD);
    if (r.ES3OrDesktop())
        s.hasDrawBuffers = true;
    else if (level == 1)
        s.hasDrawBuffers =
            r.Any({"WEBGL_draw_buffers"}) || (r.Any({"GL_NV_draw_buffers"}) && r.Any({"GL_NV_fbo_color_attachments"}));
    caps.has24BitDepth = r.NotES2() || r.Any({"GL_OES_depth24"});
    caps.hasIndependentMRTBitDepths = r.NotES2();
    caps.maxMRTs = s.hasDrawBuffers ? std::clamp(static_cast<int>(d.Integer(GL_MAX_COLOR_ATTACHMENTS)), 1, 8) : 1;
    s.maxColorAttachments = caps.maxMRTs;
    caps.hasLowFeatureLevelWorkaroundA = level == 1;
    s.isDesktopGL = r.Desktop();
    if (r.ES())
        s.hasReadFormatQuery = true;
    else if (InRange(level, 9, 13))
        s.hasReadFormatQuery = !s.isIntel;
    else
        s.hasReadFormatQuery = r.Ext({"GL_ARB_ES2_compatibility"}) && !s.isIntel;
    s.hasSRGBWriteControl = r.Desktop() || s.isIntel || r.Ext({"GL_EXT_sRGB_write_control", "GL_ARB_framebuffer_sRGB"});
    caps.hasSRGBReadWrite =
        caps.hasSRGBTextures && (r.ES3OrDesktop() || r.Ext({"GL_EXT_sRGB", "GL_ARB_framebuffer_sRGB"}));
    s.hasClearDepthFloat = r.ES() || InRange(level, 9, 13) || r.Ext({"GL_ARB_ES2_compatibility"});
    caps.maxRenderTextureSize = static_cast<int>(d.Integer(GL_MAX_RENDERBUFFER_SIZE));
    s.hasShadowSamplers = r.NotES2() || r.Any({"GL_EXT_shadow_samplers"});
    caps.hasNativeShadowMap = s.hasShadowSamplers || caps.hasNativeDepthTexture;
    s.hasMapBuffer = r.Desktop() || r.Ext({"GL_OES_mapbuffer", "GL_ARB_vertex_buffer_object"});
    s.hasMapBufferRange = r.ES3OrDesktop() || r.Ext({"GL_EXT_map_buffer_range", "GL_ARB_map_buffer_range"});
    caps.has16BitFloatVertex = r.ES3OrDesktop() || r.Ext({"GL_OES_vertex_half_float"});
    s.hasVertexArrayObject =
        level == 3 || level == 4 || r.Desktop() || r.Any({"GL_ARB_vertex_array_object", "GL_OES_vertex_array_object"});
    s.hasIndirectParameters = r.Ext({"GL_ARB_indirect_parameters"});
    s.hasQueryBuffer = InRange(level, 12, 13) || r.Ext({"GL_ARB_query_buffer_object", "GL_AMD_query_buffer_object"});
    s.hasClearBuffer = InRange(level, 12, 13) || r.Ext({"GL_ARB_clear_buffer_object"});
    // Sync objects are core from desktop 3.2 and ES 3.0.
    s.hasFenceSync = r.ES3OrDesktop() || r.Ext({"GL_ARB_sync", "GL_APPLE_sync"});
    s.hasES3Compatibility = caps.hasES3Compatibility = r.Desktop() && r.Any({"GL_ARB_ES3_compatibility"});
    s.hasES31Compatibility = caps.hasES31Compatibility = r.Desktop() && r.Any({"GL_ARB_ES3_1_compatibility"});
    s.hasHighpFragment = r.NotES2() || d.HasHighpFragment();
    caps.hasLowFeatureLevelWorkaroundB = r.ES();
    s.hasShaderTextureLOD = r.NotES2() || r.Any({"GL_EXT_shader_texture_lod"});
    s.hasGeometryShader =
        r.Desktop() || r.ExtOrAEP({"GL_ARB_geometry_shader4", "GL_OES_geometry_shader", "GL_EXT_geometry_shader"});
    s.hasTessellation = InRange(level, 8, 13) || r.ExtOrAEP({"GL_ARB_tessellation_shader", "GL_OES_tessellation_shader",
                                                             "GL_EXT_tessellation_shader"});

    // Transform feedback: counted from 4.0 on (or with the extension), one buffer otherwise where it exists.
    if (level != 1) {
        const bool counted = InRange(level, 8, 13) || r.Ext({"GL_ARB_transform_feedback3"});
        const int count =
            counted ? ClampedLimit(d.Integer(GL_MAX_TRANSFORM_FEEDBACK_BUFFERS), kGLMaxTransformFeedbackBindings) : 0;
        s.maxTransformFeedbackBufferBindings =
            InRange(level, 8, 13) ? count : (r.ES3() || level == 6 || level == 7 ? 1 : 0);
    }
    s.hasTransformFeedback = caps.hasGPUSkinning = s.maxTransformFeedbackBufferBindings >= 1;
    s.hasBufferStorage = InRange(level, 12, 13) || r.Ext({"GL_ARB_buffer_storage", "GL_EXT_buffer_storage"});
    s.hasUniformBuffer = r.ES3OrDesktop() || r.Ext({"GL_ARB_uniform_buffer_object"});
    if (s.hasUniformBuffer) {
        s.maxUniformBlockSize = static_cast<int>(d.Integer(GL_MAX_UNIFORM_BLOCK_SIZE));
        s.maxUniformBufferBindings =
            ClampedLimit(d.Integer(GL_MAX_UNIFORM_BUFFER_BINDINGS), kGLMaxUniformBufferBindings);
    }
    s.useUniformBufferForConstants = s.hasUniformBuffer && !s.isAdreno;
    s.maxVertexAttributes = ClampedLimit(d.Integer(GL_MAX_VERTEX_ATTRIBS), kGLMaxVertexAttributes);
    caps.hasBlendSrcDstColor = caps.hasSeparateAlphaBlend = caps.hasBlendSub = true;
    caps.hasBlendMinMax = r.NotES2() || r.Any({"GL_EXT_blend_minmax"});
    s.hasAdvancedBlend = caps.hasBlendAdvanced =
        r.ExtOrAEP({"GL_KHR_blend_equation_advanced", "GL_NV_blend_equation_advanced"});
    s.hasAdvancedBlendCoherent =
        r.Ext({"GL_KHR_blend_equation_advanced_coherent", "GL_NV_blend_equation_advanced_coherent"});
    caps.hasTimerQuery = InRange(level, 7, 13) || r.Ext({"GL_ARB_timer_query", "GL_NV_timer_query",
                                                         "GL_EXT_disjoint_timer_query", "GL_INTEL_timer_query"});
    s.hasDisjointTimerQuery = r.Ext({"GL_EXT_disjoint_timer_query"});
    caps.hasS3TCCompression = r.Ext(
        {"GL_EXT_texture_compression_s3tc", "WEBGL_compressed_texture_s3tc", "WEBKIT_WEBGL_compressed_texture_s3tc"});
    s.maxVertexUniformComponents = level == 1 ? static_cast<int>(d.Integer(GL_MAX_VERTEX_UNIFORM_VECTORS)) * 4
                                              : static_cast<int>(d.Integer(GL_MAX_VERTEX_UNIFORM_COMPONENTS));
    s.hasVertexTextures = caps.hasVertexTextures = d.Integer(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS) >= 1;
}

void DecideMaxSamples(const Rules& r, GpuCaps& caps, GpuCapsGLES& s)
{
    s.maxSamples = 1;
    if (!caps.hasMultiSampledRenderTextures && !s.hasMultisampledRenderToTexture)
        return;
    const GLint samples =
        r.driver.Integer(r.driver.Has({"GL_IMG_multisampled_render_to_texture"}) ? GL_MAX_SAMPLES_IMG : GL_MAX_SAMPLES);
    if (samples <= 0) {
        caps.hasMultiSampledRenderTextures = s.hasMultisampledRenderToTexture = false;
        return;
    }
    s.maxSamples = static_cast<int>(samples);
}

void FillTextureFormats(const Rules& r, GpuCaps& caps, GpuCapsGLES& s)
{
    uint8_t* formats = caps.supportsTextureFormat;
    const int level = r.level;
    const bool s3tc = r.Ext(
        {"GL_EXT_texture_compression_s3tc", "WEBGL_compressed_texture_s3tc", "WEBKIT_WEBGL_compressed_texture_s3tc"});
    s.hasTwoChannelTextures = r.ES3OrDesktop() || r.Ext({"GL_EXT_texture_rg", "GL_ARB_texture_rg"});
    s.hasFloatTextures = r.ES3OrDesktop() || r.Any({"GL_OES_texture_float", "GL_ARB_texture_float"});
    s.hasHalfFloatTextures = r.ES3OrDesktop() || r.Any({"GL_OES_texture_half_float", "GL_ARB_texture_float"});
    const bool es3Formats = !s.isAMD && (r.ES3() || InRange(level, 11, 13) ||
                                         r.Ext({"GL_ARB_ES3_compatibility", "WEBGL_compressed_texture_es3"}));
    const bool norm16 = !r.ES() || r.Any({"GL_EXT_texture_norm16"});

    formats[2] = formats[5] = formats[6] = 0;
    formats[7] = 1;
    formats[8] = r.Desktop();
    formats[9] = norm16 && caps.glTextureSwizzleMode == 2;
    formats[10] = s3tc || r.Ext({"GL_EXT_texture_compression_dxt1", "GL_ANGLE_texture_compression_dxt1"});
    formats[11] = s3tc || r.Ext({"GL_CHROMIUM_texture_compression_dxt3", "GL_ANGLE_texture_compression_dxt3"});
    formats[12] = s3tc || r.Ext({"GL_CHROMIUM_texture_compression_dxt5", "GL_ANGLE_texture_compression_dxt5"});
    formats[14] = caps.glTextureSwizzleMode != 0;
    formats[15] = formats[16] = s.hasTwoChannelTextures && s.hasHalfFloatTextures;
    formats[17] = s.hasHalfFloatTextures;
    formats[18] = formats[19] = s.hasTwoChannelTextures && s.hasFloatTextures;
    formats[20] = s.hasFloatTextures;
    const bool pvrtc = r.Ext({"GL_IMG_texture_compression_pvrtc", "WEBGL_compressed_texture_pvrtc"});
    for (int code = 30; code <= 33; ++code)
        formats[code] = pvrtc;
    formats[34] = r.Ext({"GL_OES_compressed_ETC1_RGB8_texture", "WEBGL_compressed_texture_etc1"}) || es3Formats;
    formats[35] = formats[36] =
        r.Ext({"GL_AMD_compressed_ATC_texture", "GL_ATI_texture_compression_atitc", "WEBGL_compressed_texture_atc"});
    for (int code = 41; code <= 47; ++code)
        formats[code] = es3Formats;
    const bool astc = r.ExtOrAEP({"GL_KHR_texture_compression_astc_ldr", "WEBGL_compressed_texture_astc_ldr"});
    for (int code = 48; code <= 59; ++code)
        formats[code] = astc;

    std::fill(std::begin(s.randomWriteFormats), std::end(s.randomWriteFormats), false);
    if (caps.hasComputeShader) {
        for (int code : {0, 2, 11, 14, 17, 19})
            s.randomWriteFormats[code] = true;
        if (r.Desktop())
            for (int code : {8, 12, 13, 15, 16, 18})
                s.randomWriteFormats[code] = true;
    }
}

const char* ShaderTagFor(int level)
{
    if (InRange(level, 6, 13))
        return "glcore ";
    if (level == 1)
        return "gles ";
    if (InRange(level, 2, 4))
        return "gles3 ";
    return nullptr;
}

// The driver's extension text can be long: the log takes it in pieces below its line limit.
void LogExtensions(const EngineString& text)
{
    if (text.empty()) {
        PrintToLog("glGetString(GL_EXTENSIONS) - failure\n");
        return;
    }
    constexpr size_t kPiece = 1023;
    for (size_t offset = 0; offset < text.size(); offset += kPiece) {
        const size_t size = std::min(kPiece, text.size() - offset);
        PrintToLog("%.*s\n", static_cast<int>(size), text.c_str() + offset);
    }
}
} // namespace

void SetGpuCapsGLESQueries(const GpuCapsGLESQueries* queries)
{
    g_CapsQueries = queries;
}

void SetProgramBinaryCacheOpener(ProgramBinaryCacheOpener opener)
{
    g_ProgramBinaryCacheOpener = opener;
}

bool HasAnyExtensionGLES(GLApi& api, std::initializer_list<const char*> names)
{
    return CapsDriver(api).Has(names);
}

bool CanUseProgramBinaryCache(GLApi& api, const GpuCaps& caps, int level, bool clamped)
{
    const CapsDriver driver(api);
    const bool byLevel = InRange(level, 2, 4) || InRange(level, 9, 13);
    if (caps.rendererString.find("Immersion") != EngineString::npos)
        return false;
    if (caps.vendorString.find("Vivante") != EngineString::npos)
        return false;
    if (!byLevel && (clamped || !driver.Has({"GL_OES_get_program_binary", "GL_ARB_get_program_binary"})))
        return false;
    if (driver.Integer(GL_NUM_PROGRAM_BINARY_FORMATS) == 0)
        return false;
    return g_ProgramBinaryCacheOpener != nullptr ? g_ProgramBinaryCacheOpener() : InitProgramBinaryCache();
}

void InitGpuCapsGLES(GLApi& api, GpuCaps& caps, int& level)
{
    GpuCapsGLES& s = GetGpuCapsGLES();
    s = GpuCapsGLES();
    const CapsDriver driver(api);

    if (level == 1) {
        s.majorVersion = 2;
        s.minorVersion = 0;
    } else {
        s.majorVersion = static_cast<int>(driver.Integer(GL_MAJOR_VERSION));
        s.minorVersion = static_cast<int>(driver.Integer(GL_MINOR_VERSION));
    }
    level = ClampLevelToVersion(level, s.majorVersion, s.minorVersion);
    s.featureLevel = level;
    caps.glLevel = level;
    caps.glesLevel = InRange(level, 1, 4) ? level : 0;
    caps.glMajorVersion = s.majorVersion;
    caps.glMinorVersion = s.minorVersion;
    caps.shaderCaps = ShaderLevelFor(level);

    caps.rendererString = driver.String(GL_RENDERER);
    caps.vendorString = driver.String(GL_VENDOR);
    caps.driverVersionString = driver.String(GL_VERSION);
    s.isClamped = HasCommandLineArgument("force-clamped");
    ReadVersionText(caps.driverVersionString, caps, s);
    caps.vendorID = caps.rendererID = 0;
    DetectVendor(caps, s);
    caps.videoMemoryMB = 1024.0f;

    const Rules rules{level, s.isClamped, driver};
    DecideDrawFeatures(rules, caps, s);
    DecideMaxSamples(rules, caps, s);
    FillTextureFormats(rules, caps, s);

    caps.usesOpenGLTextureCoords = true;
    caps.maxVSyncInterval = 4;
    caps.defaultStreamChannelMask = 134;
    caps.hasClearLimitedToViewport = false;
    caps.hasTwoSidedStencil = true;
    s.hasDebugOutput = s.hasDebugMessages = false;
    if (const char* tag = ShaderTagFor(level))
        s.shaderTags[s.shaderTagCount++] = tag;

    PrintToLog("Renderer: %s\n", caps.rendererString.c_str());
    PrintToLog("Vendor:   %s\n", caps.vendorString.c_str());
    PrintToLog("Version:  %s\n", caps.fixedVersionString.c_str());
    PrintToLog("GLES:     %d\n", s.esVersionFromText);
    LogExtensions(driver.ExtensionText());

    const bool canCache = CanUseProgramBinaryCache(api, caps, level, s.isClamped);
    s.canUseProgramBinaryCache = canCache;
    s.hasProgramBinary = canCache &&
                         (InRange(level, 2, 4) || InRange(level, 9, 13) || driver.Has({"GL_ARB_get_program_binary"})) &&
                         (g_CapsQueries != nullptr || api.gl.glProgramBinary != nullptr);
}
