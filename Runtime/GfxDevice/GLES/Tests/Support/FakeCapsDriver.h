#pragma once

#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"

#include <map>
#include <string>

// The driver a test describes to the capability fill (SetGpuCapsGLESQueries(&kFakeQueries)): its strings and
// integer limits; everything not listed answers 0.
struct FakeDriver
{
    std::string vendor = "Mesa";
    std::string renderer = "llvmpipe (LLVM 15.0.6, 256 bits)";
    std::string version = "4.5 (Core Profile) Mesa 22.3.6";
    std::string extensions;
    std::map<unsigned, int> integers = {{GL_MAJOR_VERSION, 4},
                                        {GL_MINOR_VERSION, 5},
                                        {GL_MAX_SAMPLES, 8},
                                        {GL_MAX_COLOR_ATTACHMENTS, 8},
                                        {GL_NUM_PROGRAM_BINARY_FORMATS, 1},
                                        {GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, 192},
                                        {GL_MAX_TRANSFORM_FEEDBACK_BUFFERS, 4}};
};
inline FakeDriver g_Driver;

inline const char* FakeString(unsigned name)
{
    switch (name) {
    case GL_VENDOR:
        return g_Driver.vendor.c_str();
    case GL_RENDERER:
        return g_Driver.renderer.c_str();
    case GL_VERSION:
        return g_Driver.version.c_str();
    case GL_EXTENSIONS:
        return g_Driver.extensions.c_str();
    default:
        return nullptr;
    }
}

inline void FakeIntegers(unsigned name, int* values)
{
    auto found = g_Driver.integers.find(name);
    *values = found != g_Driver.integers.end() ? found->second : 0;
}

inline const GpuCapsGLESQueries kFakeQueries = {&FakeString, &FakeIntegers};
