#pragma once

#include <cstdint>
#include <initializer_list>

struct GpuCaps;

constexpr int kGpuCapsGLESMaxShaderTags = 10;

// The OpenGL section of the capabilities for the core and ES device: filled once when the device's GL wrapper
// initialises, read by the device's code (and the translation tables when they are built) instead of asking the
// driver again.
struct GpuCapsGLES
{
    int featureLevel = 0;   // after clamping to the context's version
    bool isClamped = false; // "force-clamped": nothing beyond the core of the version
    int majorVersion = 0;
    int minorVersion = 0;
    // The number after "OpenGL ES" in the version text, 0 for desktop texts.
    int esVersionFromText = 0;
    const char* shaderTags[kGpuCapsGLESMaxShaderTags] = {};
    int shaderTagCount = 0;
    // 4 (RGB565) for a 5/6/5 default framebuffer outside the desktop levels, else 0.
    int backBufferRenderTextureFormat = 0;

    bool hasTextureStorage = false;
    bool hasTextureStorageAtLevel1 = false;
    // Framebuffer blit or the APPLE multisample framebuffer: separate draw and read framebuffer targets.
    bool hasFramebufferBlit = false;
    bool hasMultisampleResolve = false;
    bool hasScaledResolve = false;
    bool hasInvalidateFramebuffer = false;
    bool hasDrawBuffers = false;
    // GL_DRAW_FRAMEBUFFER with multisample resolve (not on Vivante), else GL_FRAMEBUFFER.
    unsigned drawFramebufferTarget = 0x8D40;
    // KHR_debug object identifiers for labels (else the EXT_debug_label ones), and its debug output.
    bool hasKHRDebug = false;
    // Set by the vendor workarounds where immutable storage of ETC formats misbehaves.
    bool hasETCStorageWorkaround = false;

    // Vendors, from the renderer text (and the vendor text for Vivante and NVIDIA).
    bool isPowerVR = false;
    bool isMaliGPU = false; // keeps buffers on their own targets instead of one fixed target
    bool isAdreno = false;
    bool isTegra = false;
    bool isIntel = false;
    bool isAMD = false;
    bool isVivante = false; // Vivante drivers fail immutable storage for S3TC formats
    bool isNVIDIA = false;
    bool isTileBasedGPU = false;
    bool hasAdrenoInvalidateWorkaround = false;
    bool hasPowerVRMaliClearWorkaround = false;

    bool isDesktopGL = false;      // levels 6 to 13
    bool isDesktopContext = false; // desktop levels or "force-desktop-glcontext"
    // A desktop context without ES2 compatibility, or an Intel or AMD one.
    bool hasDesktopDrawBuffer = false;
    bool hasSRGBDecode = false;
    bool hasSRGBWriteControl = false;
    bool hasES3Compatibility = false;
    bool hasES31Compatibility = false;
    // Target index buffer operations use in place of their own: 2 (copy write) with buffer copies, else 1.
    int bufferCopyTarget = 1;
    bool hasClearDepthFloat = false; // glClearDepthf rather than glClearDepth
    bool canUseProgramBinaryCache = false;
    bool hasProgramBinary = false;
    bool hasGeometryShader = false;
    bool hasTessellation = false;
    bool hasUniformBuffer = false;
    bool hasBufferStorage = false;
    bool useUniformBufferForConstants = false; // uniform buffers, not on Adreno
    bool hasDebugOutput = false;
    bool hasDebugMessages = false;
    bool hasDebugLabel = false;
    bool hasHalfFloatLinearFilter = false;
    bool hasFloatLinearFilter = false;
    bool hasMultisampleTexture = false;
    bool hasTextureBaseLevel = false;
    bool hasTextureMaxLevel = false;
    bool hasSamplerObjects = false;
    bool hasMapBuffer = false;
    bool hasMapBufferRange = false;
    bool hasQueryBuffer = false;
    bool hasBufferCopy = false;
    bool hasIndirectParameters = false;
    bool hasClearBuffer = false;
    bool hasFenceSync = false; // fence objects follow the GPU's progress
    bool hasVertexArrayObject = false;
    bool hasDrawIndirect = false;
    bool hasMultiDrawIndirect = false;
    bool hasDrawBaseVertex = false;
    bool hasPackedDepthStencil = false;
    bool hasStencilTexturing = false;
    bool avoidDirectStateAccess = false; // 4.5 or higher on AMD
    bool hasHighpFragment = false;
    bool hasShaderTextureLOD = false;
    bool hasDisjointTimerQuery = false;
    bool hasReadFormatQuery = false;
    bool hasInternalFormatQuery2 = false;
    bool hasDirectStateAccess = false;
    bool hasNonLinearDepth = false;
    bool hasNVCoverage = false;
    bool hasMultisampledRenderToTexture = false; // implicit resolve
    bool hasTransformFeedback = false;
    bool hasStereo = false;
    bool hasAdvancedBlend = false;
    bool hasAdvancedBlendCoherent = false;
    bool hasTwoChannelTextures = false;
    bool hasFloatTextures = false;
    bool hasHalfFloatTextures = false;
    bool hasShadowSamplers = false;
    bool hasRenderToMipLevels = true;
    // Render textures default to ARGBHalf when HDR is asked for.
    bool useHalfFloatHDRDefault = true;
    // Per render-texture format: bindable for random-write access.
    bool randomWriteFormats[22] = {};

    int maxSamples = 1;
    int maxVertexUniformComponents = 0;
    int maxUniformBlockSize = 0;
    int maxUniformBufferBindings = 0;
    int maxTransformFeedbackBufferBindings = 0;
    int maxShaderStorageBufferBindings = 0;
    int maxAtomicCounterBufferBindings = 0;
    int maxVertexAttributes = 0;
    bool hasVertexTextures = false;
    int maxColorAttachments = 1;
};

GpuCapsGLES& GetGpuCapsGLES();

// Where the capability fill reads the driver: through the wrapper's entry points unless a test installs its own
// strings and limits. getString answers GL_VENDOR, GL_RENDERER, GL_VERSION and GL_EXTENSIONS (the whole list,
// blank-separated) and may answer null; getIntegerv stands for every integer query.
struct GpuCapsGLESQueries
{
    const char* (*getString)(unsigned name);
    void (*getIntegerv)(unsigned name, int* values);
};
// The table must outlive its use; null goes back to the driver.
void SetGpuCapsGLESQueries(const GpuCapsGLESQueries* queries);

class GLApi;
// Fills caps (the general record) and the OpenGL section from the context or the installed queries. level is the
// requested feature level on entry and the level clamped to the context's version on return.
void InitGpuCapsGLES(GLApi& api, GpuCaps& caps, int& level);

// Whether the driver, or the queries a test installed, lists any of the extensions ("no-extensions": none).
bool HasAnyExtensionGLES(GLApi& api, std::initializer_list<const char*> names);

// Whether linked programs may be kept between runs; when the rules allow it the program-binary cache is opened
// (InitProgramBinaryCache, or the opener a test installs) and its answer is the result.
bool CanUseProgramBinaryCache(GLApi& api, const GpuCaps& caps, int level, bool clamped);
using ProgramBinaryCacheOpener = bool (*)();
void SetProgramBinaryCacheOpener(ProgramBinaryCacheOpener opener);
