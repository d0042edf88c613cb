#pragma once

#include "Runtime/GfxDevice/GLES/BufferPoolGLES.h"
#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/GLApiFixture.h"

#include <cstdint>
#include <vector>

// Buffers on Mesa with the capabilities the paths under test need: bind-to-edit unless a test turns direct state
// access on, buffer clears and mapped ranges, frame counts instead of fences.
class GLBuffersTest : public GLApiFixture
{
protected:
    void SetUp() override
    {
        GLApiFixture::SetUp();
        GpuCapsGLES& caps = GetGpuCapsGLES();
        caps.hasDirectStateAccess = false;
        caps.hasClearBuffer = true;
        caps.hasMapBufferRange = true;
        caps.hasFenceSync = false;
    }
    void TearDown() override
    {
        pool.Clear();
        DestroyGLBufferPool();
    }

    std::vector<uint8_t> ReadBack(const DataBufferGLES& buffer)
    {
        std::vector<uint8_t> bytes(buffer.GetSize());
        api.gl.glGetNamedBufferSubData(buffer.GetGLName(), 0, GLsizeiptr(bytes.size()), bytes.data());
        return bytes;
    }

    GLBufferPool pool;
};
