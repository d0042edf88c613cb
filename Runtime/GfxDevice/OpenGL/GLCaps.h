#pragma once

#include <cstdint>

struct GpuCaps;

// What the legacy OpenGL device knows of the driver beyond the shared capabilities record: read once by
// FillGLCaps, then by the device's state, program, buffer and texture code instead of asking the driver again.
struct GpuCapsGL
{
    bool isNVIDIA = false;
    bool isATI = false;
    bool isIntel = false;
    int maxVertexAttribs = 1;
    int maxSamples = 1;
    bool hasMultiSample = false;
    bool hasMapBufferRange = false;
    bool hasInvalidateSubdata = false;
    bool hasFramebufferBlit = false;
    bool hasSeamlessCubeMap = false;
    bool hasDepthTexture = false;
    bool hasShadowCompare = false; // hardware depth comparison when sampling shadow maps
    bool hasFloatTextures = false;
    bool hasMipMappedRenderTextures = false;
    bool alwaysUploadUniforms = false; // no comparison with the value uploaded last
    bool driverWorkaroundsActive = false;
};

GpuCapsGL& GetGpuCapsGL();

// Where FillGLCaps reads the driver: glGetString, glGetIntegerv and glGetBooleanv of the current context unless
// a test installs its own strings and limits. A string query may answer null.
struct GLCapsQueries
{
    const char* (*getString)(unsigned name);
    void (*getIntegerv)(unsigned name, int* values);
    bool (*getBoolean)(unsigned name);
};

// The table must outlive its use; null goes back to the driver.
void SetGLCapsQueries(const GLCapsQueries* queries);

// Fills the shared record and GetGpuCapsGL from the current context, logs what it found and applies the
// workarounds for known drivers.
void FillGLCaps(GpuCaps& caps);
// A plain substring test on the driver's extension string.
bool IsGLExtensionSupported(const char* name);
// Both 0 unless the primary display adapter names them ("VEN_%x", "DEV_%x" in its device ID text).
void GetPrimaryDisplayDeviceIDs(int& vendorID, int& deviceID);
// Major and minor from a GL_VERSION text: the digits before the first '.', then the one digit after it.
void ParseGLVersion(const char* text, int& major, int& minor);
// The environment variable "ORBEL_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS" is "yes" in any case.
bool AreGraphicsDriverWorkaroundsDisabled();
