#pragma once

// The OpenGL section of the capabilities for the core and ES device: filled once when the device's GL wrapper
// initialises, read by the device's code instead of asking the driver again. Only the flags and limits the GL
// call layer reads are here so far; the full capability detection grows this record.
struct GpuCapsGLES
{
    bool isDesktopGL = false; // levels 6 to 13
    bool isMaliGPU = false;   // keeps buffers on their own targets instead of one fixed target
    // Target index buffer operations use in place of their own: 2 (copy write) with buffer copies, else 1.
    int bufferCopyTarget = 1;
    bool hasClearDepthFloat = false; // glClearDepthf rather than glClearDepth
    bool hasProgramBinary = false;
    bool hasSeparateFramebufferTargets = false; // distinct draw and read framebuffer bindings
    bool hasSamplerObjects = false;
    bool hasVertexArrayObject = false;
    bool hasBufferCopy = false;
    bool hasQueryBuffer = false;
    bool hasIndirectParameters = false;
    bool hasDrawIndirect = false;
    bool hasUniformBuffer = false;
    bool hasTransformFeedback = false;
    bool hasTessellation = false;
    bool hasDrawBaseVertex = false;
    bool hasSRGBWriteControl = false;
    bool hasNVCoverage = false;
    bool hasDebugOutput = false;
    bool hasDebugKHR = false;
    bool hasDebugLabel = false;
    // What the texture format rows depend on beyond the general capabilities.
    bool hasTextureStorage = false;
    bool isVivante = false;               // Vivante drivers fail immutable storage for S3TC formats
    bool hasETCStorageWorkaround = false; // set by the vendor workarounds where ETC storage misbehaves

    int maxUniformBufferBindings = 0;
    int maxTransformFeedbackBufferBindings = 0;
    int maxShaderStorageBufferBindings = 0;
    int maxAtomicCounterBufferBindings = 0;
    int maxVertexAttributes = 0;
};

GpuCapsGLES& GetGpuCapsGLES();

class GLApi;
// Fills the record (and the GpuCaps flags the call layer reads) from the level and what the context reports.
void InitGpuCapsGLES(GLApi& api, int level);
