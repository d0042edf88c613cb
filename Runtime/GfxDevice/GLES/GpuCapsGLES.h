#pragma once

// The OpenGL section of the capabilities for the core and ES device: filled once when the device's GL wrapper
// initialises, read by the device's code (and the translation tables when they are built) instead of asking the
// driver again. Only what the call layer and the tables read is here so far; the full capability detection
// grows this record.
struct GpuCapsGLES
{
    bool hasTextureStorage = false;
    // Framebuffer blit or the APPLE multisample framebuffer: separate draw and read framebuffer targets.
    bool hasMultisampleResolve = false;
    // KHR_debug object identifiers for labels (else the EXT_debug_label ones), and its debug output.
    bool hasKHRDebug = false;
    // Vivante drivers fail immutable storage for S3TC formats.
    bool isVivante = false;
    // Set by the vendor workarounds where immutable storage of ETC formats misbehaves.
    bool hasETCStorageWorkaround = false;

    bool isDesktopGL = false; // levels 6 to 13
    bool isMaliGPU = false;   // keeps buffers on their own targets instead of one fixed target
    // Target index buffer operations use in place of their own: 2 (copy write) with buffer copies, else 1.
    int bufferCopyTarget = 1;
    bool hasClearDepthFloat = false; // glClearDepthf rather than glClearDepth
    bool hasProgramBinary = false;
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
    bool hasDebugLabel = false;

    int maxUniformBufferBindings = 0;
    int maxTransformFeedbackBufferBindings = 0;
    int maxShaderStorageBufferBindings = 0;
    int maxAtomicCounterBufferBindings = 0;
    int maxVertexAttributes = 0;

    // Framebuffers (filled by InitFramebufferCapsGLES until the full detection does it).
    bool hasDirectStateAccess = false;
    bool avoidDirectStateAccess = false; // query framebuffers by binding them even with direct state access
    bool hasFramebufferBlit = false;
    bool hasScaledResolve = false; // one-step scaled blits from multisampled sources
    bool hasMultisampledRenderToTexture = false;
    bool hasDrawBuffers = false;
    bool hasDesktopDrawBuffer = false; // colourless framebuffers need glDrawBuffer(GL_NONE)
    bool hasInvalidateFramebuffer = false;
    bool isTileBasedGPU = false;
    bool hasAdrenoInvalidateWorkaround = false;
    bool hasPowerVRMaliClearWorkaround = false;
    int maxColorAttachments = 1;
};

GpuCapsGLES& GetGpuCapsGLES();

class GLApi;
// Fills the record (and the GpuCaps flags the call layer reads) from the level and what the context reports.
void InitGpuCapsGLES(GLApi& api, int level);
