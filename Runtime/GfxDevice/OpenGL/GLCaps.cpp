#include "Runtime/GfxDevice/OpenGL/GLCaps.h"

#include "Platform/Win32/Display.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/GfxDevice/GpuCaps.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {
// A driver that lists more compressed formats than this is not believed beyond them.
constexpr int kMaxCompressedFormats = 4096;
constexpr int kLegacyTextureFormatCount = 22;

GpuCapsGL g_GpuCapsGL;

const char* DriverGetString(unsigned name)
{
    return reinterpret_cast<const char*>(glGetString(name));
}

void DriverGetIntegerv(unsigned name, int* values)
{
    glGetIntegerv(name, values);
}

bool DriverGetBoolean(unsigned name)
{
    GLboolean value = GL_FALSE;
    glGetBooleanv(name, &value);
    return value == GL_TRUE;
}

const GLCapsQueries kDriverQueries = {&DriverGetString, &DriverGetIntegerv, &DriverGetBoolean};
const GLCapsQueries* g_Queries = &kDriverQueries;

const char* GetGLText(unsigned name)
{
    const char* text = g_Queries->getString(name);
    return text ? text : "";
}

// The limit, or the fallback when the driver leaves it unwritten.
int GetGLInteger(unsigned name, int fallback)
{
    int value = fallback;
    g_Queries->getIntegerv(name, &value);
    return value;
}

bool Contains(const char* text, const char* part)
{
    return std::strstr(text, part) != nullptr;
}

// Reads the hexadecimal number after the tag; 0 when the tag is missing.
int ReadHexAfter(const char* text, const char* tag)
{
    const char* found = std::strstr(text, tag);
    unsigned value = 0;
    if (found && std::sscanf(found + std::strlen(tag), "%x", &value) != 1)
        value = 0;
    return int(value);
}

// The driver's compressed formats, as many as it claims up to the cap.
bool HasAllS3TCFormats(const int* wanted)
{
    if (!IsGLExtensionSupported("GL_EXT_texture_compression_s3tc"))
        return false;
    int count = std::clamp(GetGLInteger(GL_NUM_COMPRESSED_TEXTURE_FORMATS, 0), 0, kMaxCompressedFormats);
    if (count == 0)
        return false;
    std::vector<int> formats(size_t(count), 0);
    g_Queries->getIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, formats.data());
    for (const int* format = wanted; *format != -1; ++format) {
        if (std::find(formats.begin(), formats.end(), *format) == formats.end())
            return false;
    }
    return true;
}

void FixReportedGLVersion(const char* renderer, const char* vendor, int& version, int& major, int& minor)
{
    if (AreGraphicsDriverWorkaroundsDisabled()) {
        PrintToLog("GL: disabling graphics workarounds\n");
        return;
    }
    bool sis = std::strncmp(vendor, "SiS", 3) == 0;
    if (sis && (Contains(renderer, "Compatible VGA") || Contains(renderer, "630/730")) && version >= 20) {
        PrintToLog("GL: Wrong GL version reported, treating as GL 1.1\n");
        version = 11;
        major = 1;
        minor = 1;
    }
}

void ApplyGLDriverWorkarounds(GpuCaps& caps, GpuCapsGL& gl)
{
    if (AreGraphicsDriverWorkaroundsDisabled()) {
        PrintToLog("GL: disabling graphics workarounds\n");
        return;
    }
    gl.driverWorkaroundsActive = true;
    if (gl.isIntel && caps.glVersion <= 30) {
        const char* renderer = caps.rendererString.c_str();
        if ((Contains(renderer, "965/963") || Contains(renderer, "Broadwater")) && caps.hasRenderToTexture) {
            PrintToLog("GL: Disabling render to texture on Intel card (buggy)\n");
            caps.hasRenderToTexture = false;
            caps.hasRenderToCubemap = false;
            gl.hasMipMappedRenderTextures = false;
            std::fill(std::begin(caps.supportsRenderTextureFormat), std::end(caps.supportsRenderTextureFormat), 0);
            caps.maxMRTs = 1;
        }
        PrintToLog("GL: disabling shadows on Intel 9xx (buggy)\n");
        caps.supportsRenderTextureFormat[kRTFormatDepth] = 0;
        caps.hasRenderToCubemap = false;
        gl.hasMipMappedRenderTextures = false;
    }
    PrintToLog("GL: Detected %.0f MB VRAM\n", caps.videoMemoryMB);
    if (caps.videoMemoryMB < 32.0f) {
        PrintToLog("GL: VRAM amount suspiciously low (less than 32MB for fragment program card)\n");
        caps.videoMemoryMB = 32.0f;
    }
}

void FillTextureFormats(GpuCaps& caps, const GpuCapsGL& gl)
{
    bool rg = IsGLExtensionSupported("GL_ARB_texture_rg");
    for (int format = 0; format < kLegacyTextureFormatCount; ++format)
        caps.supportsTextureFormat[format] = 1;
    for (int format : {6, 17, 20})
        caps.supportsTextureFormat[format] = gl.hasFloatTextures;
    for (int format : {15, 16, 18, 19})
        caps.supportsTextureFormat[format] = gl.hasFloatTextures && rg;
}

void FillRenderTextureFormats(GpuCaps& caps, const GpuCapsGL& gl)
{
    bool fbo = IsGLExtensionSupported("GL_EXT_framebuffer_object");
    bool halfPixels = gl.hasFloatTextures && IsGLExtensionSupported("GL_ARB_half_float_pixel");
    bool floatColor = gl.hasFloatTextures && (IsGLExtensionSupported("GL_ARB_color_buffer_float") ||
                                              IsGLExtensionSupported("GL_APPLE_float_pixels"));
    bool rg = IsGLExtensionSupported("GL_ARB_texture_rg");
    uint8_t* formats = caps.supportsRenderTextureFormat;
    formats[0] = fbo;
    formats[1] = formats[3] = gl.hasDepthTexture;
    formats[2] = fbo && halfPixels;
    formats[4] = formats[5] = formats[6] = formats[7] = fbo;
    formats[8] = 1;
    formats[10] = 0;
    formats[11] = fbo && floatColor;
    formats[12] = formats[14] = fbo && floatColor && rg;
    formats[13] = formats[15] = fbo && halfPixels && rg;
    formats[16] = fbo && rg;
}

// The limits and flags, in the order the driver is asked.
void FillLimitsAndFlags(GpuCaps& caps, GpuCapsGL& gl)
{
    int version = caps.glVersion;
    caps.has16BitFloatVertex = IsGLExtensionSupported("GL_ARB_half_float_vertex");
    gl.hasSeamlessCubeMap = IsGLExtensionSupported("GL_ARB_seamless_cube_map");

    caps.maxTextureSize = GetGLInteger(GL_MAX_TEXTURE_SIZE, caps.maxTextureSize);
    caps.maxCubeMapSize = GetGLInteger(GL_MAX_CUBE_MAP_TEXTURE_SIZE, caps.maxCubeMapSize);
    caps.maxRenderTextureSize = caps.maxTextureSize;

    caps.hasBlendSrcDstColor = IsGLExtensionSupported("GL_NV_blend_square");
    caps.hasSeparateAlphaBlend = IsGLExtensionSupported("GL_EXT_blend_func_separate");
    caps.hasBlendSub = IsGLExtensionSupported("GL_EXT_blend_subtract");
    caps.hasBlendMinMax = IsGLExtensionSupported("GL_EXT_blend_minmax");
    if (caps.hasSeparateAlphaBlend && !IsGLExtensionSupported("GL_EXT_blend_equation_separate")) {
        caps.hasBlendSub = false;
        caps.hasBlendMinMax = false;
    }

    gl.maxVertexAttribs = std::min(GetGLInteger(GL_MAX_VERTEX_ATTRIBS, 1), 16);
    caps.maxTexImageUnits = std::min(GetGLInteger(GL_MAX_TEXTURE_IMAGE_UNITS, 1), 32);
    caps.maxTexCoords = std::min(GetGLInteger(GL_MAX_TEXTURE_COORDS, 1), 8);
    caps.maxTexUnits = std::clamp(GetGLInteger(GL_MAX_TEXTURE_UNITS, 1), 1, 32);

    caps.hasAnisoFilter = IsGLExtensionSupported("GL_EXT_texture_filter_anisotropic");
    caps.maxAnisoLevel = caps.hasAnisoFilter ? GetGLInteger(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, 1) : 1;
    caps.hasMipLevelBias = version > 13;

    static const int kS3TCFormats[] = {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT,
                                       GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, -1};
    caps.hasS3TCCompression = HasAllS3TCFormats(kS3TCFormats);

    gl.hasMapBufferRange = IsGLExtensionSupported("GL_ARB_map_buffer_range");
    gl.hasInvalidateSubdata = IsGLExtensionSupported("GL_ARB_invalidate_subdata");
    caps.has3DTexture = IsGLExtensionSupported("GL_EXT_texture3D") || version > 11;
    caps.npot = caps.npotRT = IsGLExtensionSupported("GL_ARB_texture_non_power_of_two") ? 2 : 0;

    gl.hasMultiSample =
        IsGLExtensionSupported("GL_ARB_multisample") && IsGLExtensionSupported("GL_EXT_framebuffer_multisample");
    gl.maxSamples = gl.hasMultiSample ? GetGLInteger(GL_MAX_SAMPLES_EXT, 1) : 1;
    caps.hasMultiSampledRenderTextures = gl.hasMultiSample;

    caps.hasSRGBReadWrite =
        IsGLExtensionSupported("GL_EXT_texture_sRGB") && IsGLExtensionSupported("GL_EXT_framebuffer_sRGB");
    caps.hasRenderToTexture = caps.hasRenderToCubemap = IsGLExtensionSupported("GL_EXT_framebuffer_object");
    caps.hasStencilInDepthTexture = IsGLExtensionSupported("GL_EXT_packed_depth_stencil");
    caps.hasStencil = true;
    gl.hasDepthTexture = IsGLExtensionSupported("GL_ARB_depth_texture");
    caps.hasNativeShadowMap = gl.hasShadowCompare = gl.hasDepthTexture;

    caps.maxMRTs =
        IsGLExtensionSupported("GL_ARB_draw_buffers") ? std::clamp(GetGLInteger(GL_MAX_DRAW_BUFFERS, 1), 1, 8) : 1;
    gl.hasFloatTextures = version > 29 || IsGLExtensionSupported("GL_ARB_texture_float");
    FillTextureFormats(caps, gl);
    FillRenderTextureFormats(caps, gl);

    gl.hasFramebufferBlit = IsGLExtensionSupported("GL_EXT_framebuffer_blit");
    gl.alwaysUploadUniforms = !gl.isATI;
    gl.hasMipMappedRenderTextures = version > 13 || IsGLExtensionSupported("GL_SGIS_generate_mipmap");
    bool sparse = IsGLExtensionSupported("GL_ARB_texture_storage") && IsGLExtensionSupported("GL_ARB_sparse_texture") &&
                  IsGLExtensionSupported("GL_ARB_internalformat_query");
    caps.hasSparseTextures = sparse ? 1 : 0;
}

// What every legacy context does the same way.
void FillFixedValues(GpuCaps& caps)
{
    caps.usesOpenGLTextureCoords = true;
    caps.hasClearLimitedToViewport = false;
    caps.hasNativeQuad = true;
    caps.hasTimerQuery = false;
    caps.hasIndependentMRTBitDepths = true;
    caps.defaultStreamChannelMask = 0;
    caps.needsBGRAVertexColors = false;
    caps.useDynamicGeometryForImmediateMode = true;
    caps.hasTwoSidedStencil = true;
    caps.hasNativeDepthTexture = true;
    caps.hasRenderTargetStencil = true;
}
} // namespace

GpuCapsGL& GetGpuCapsGL()
{
    return g_GpuCapsGL;
}

void SetGLCapsQueries(const GLCapsQueries* queries)
{
    g_Queries = queries ? queries : &kDriverQueries;
}

bool IsGLExtensionSupported(const char* name)
{
    return Contains(GetGLText(GL_EXTENSIONS), name);
}

void GetPrimaryDisplayDeviceIDs(int& vendorID, int& deviceID)
{
    vendorID = 0;
    deviceID = 0;
    DisplayDeviceRecord device;
    for (uint32_t adapter = 0; EnumDisplayDevicesA(adapter, device); ++adapter) {
        if (!(device.stateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE))
            continue;
        device.deviceID[sizeof(device.deviceID) - 1] = '\0';
        vendorID = ReadHexAfter(device.deviceID, "VEN_");
        deviceID = ReadHexAfter(device.deviceID, "DEV_");
        return;
    }
}

void ParseGLVersion(const char* text, int& major, int& minor)
{
    constexpr int kMaxMajor = 100000; // a longer run of digits is no version
    major = 0;
    minor = 0;
    bool afterPoint = false;
    for (const char* c = text; c && *c; ++c) {
        bool digit = *c >= '0' && *c <= '9';
        if (afterPoint) {
            if (digit)
                minor = *c - '0';
            break;
        }
        if (*c == '.')
            afterPoint = true;
        else if (digit && major < kMaxMajor)
            major = major * 10 + (*c - '0');
        else
            break;
    }
}

bool AreGraphicsDriverWorkaroundsDisabled()
{
    const char* value = std::getenv("ORBEL_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS");
    return value && strcasecmp(value, "yes") == 0;
}

void FillGLCaps(GpuCaps& caps)
{
    GpuCapsGL& gl = g_GpuCapsGL;
    gl = GpuCapsGL();

    const char* rawVersion = GetGLText(GL_VERSION);
    int major = 0, minor = 0;
    ParseGLVersion(rawVersion, major, minor);
    int version = major * 10 + minor;

    const char* renderer = GetGLText(GL_RENDERER);
    const char* vendor = GetGLText(GL_VENDOR);
    caps.rendererString = renderer;
    caps.vendorString = vendor;
    gl.isNVIDIA = Contains(vendor, "NVIDIA") || Contains(vendor, "Nvidia");
    gl.isATI =
        Contains(vendor, "ATI") || Contains(vendor, "Advanced Micro Devices") || Contains(vendor, "X.Org R300 Project");
    gl.isIntel = Contains(vendor, "INTEL") || Contains(vendor, "Intel") || Contains(renderer, "Intel");

    FixReportedGLVersion(renderer, vendor, version, major, minor);
    caps.glVersion = version;
    caps.driverVersionString = rawVersion;
    caps.fixedVersionString = FormatString("OpenGL %d.%d [%s]", major, minor, rawVersion);
    GetPrimaryDisplayDeviceIDs(caps.vendorID, caps.rendererID);
    caps.driverLibraryString = "n/a";

    PrintToLog("OpenGL:\n");
    PrintToLog("    Version:  %s\n", caps.fixedVersionString.c_str());
    PrintToLog("    Renderer: %s\n", caps.rendererString.c_str());
    PrintToLog("    Vendor:   %s\n", caps.vendorString.c_str());
    EngineString driverName;
    uint64_t driverVersion = 0;
    if (GetDisplayDriverInfo(driverName, driverVersion)) {
        caps.driverLibraryString = FormatString(
            "%s %i.%i.%i.%i", driverName.c_str(), int((driverVersion >> 48) & 0xFFFF),
            int((driverVersion >> 32) & 0xFFFF), int((driverVersion >> 16) & 0xFFFF), int(driverVersion & 0xFFFF));
        PrintToLog("    Driver:   %s\n", caps.driverLibraryString.c_str());
    }

    const char* memorySource = "";
    caps.videoMemoryMB = GetVideoMemoryMB(GetPrimaryMonitor(), &memorySource);
    PrintToLog("    VRAM:     %.0f MB (via %s)\n", caps.videoMemoryMB, memorySource);
    PrintToLog("    Extensions: %s\n", GetGLText(GL_EXTENSIONS));

    FillLimitsAndFlags(caps, gl);
    FillFixedValues(caps);
    ApplyGLDriverWorkarounds(caps, gl);

    caps.shaderCaps = version < 20 ? 20 : 30;
    caps.hasStereo = g_Queries->getBoolean(GL_STEREO);
}
