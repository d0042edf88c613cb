#pragma once

// What a frame left on the screen of the OpenGL core device, read back from the default framebuffer once the frame
// has ended: a frame that drew nothing (a set-up step skipped, a pass that never ran, a frame never ended) leaves
// one colour, a drawn and lit scene many. Only on the device's own thread (not behind a threaded client).
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"

#include <cstdint>
#include <unordered_set>
#include <vector>

inline size_t CountScreenColours(GfxDeviceGLES& device)
{
    const RenderSurface* screen = device.GetBackBufferColorSurface();
    if (!screen || screen->width <= 0 || screen->height <= 0)
        return 0;
    const GLEntryPoints& gl = device.GetApi().gl;
    std::vector<uint8_t> pixels(size_t(screen->width) * size_t(screen->height) * 4);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.glReadPixels(0, 0, screen->width, screen->height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // The device's cached bindings no longer hold.
    device.InvalidateState();
    std::unordered_set<uint32_t> colours;
    for (size_t at = 0; at + 3 < pixels.size(); at += 4)
        colours.insert(uint32_t(pixels[at]) | uint32_t(pixels[at + 1]) << 8 | uint32_t(pixels[at + 2]) << 16);
    return colours.size();
}

// Fewer colours than this is a frame that drew (or lit) nothing.
inline constexpr size_t kDrawnFrameColours = 16;
