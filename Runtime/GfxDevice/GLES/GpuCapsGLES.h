#pragma once

// The OpenGL section of the capabilities: what only the core and ES device reads. The capability detection
// fills it once per device; the translation tables read it when they are built.
struct GpuCapsGLES
{
    bool hasTextureStorage = false;
    // Framebuffer blit or the APPLE multisample framebuffer: separate draw and read framebuffer targets.
    bool hasMultisampleResolve = false;
    // KHR_debug object identifiers for labels (else the EXT_debug_label ones).
    bool hasKHRDebug = false;
    // Vivante drivers fail immutable storage for S3TC formats.
    bool isVivante = false;
    // Set by the vendor workarounds where immutable storage of ETC formats misbehaves.
    bool hasETCStorageWorkaround = false;
};
