#pragma once

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLCaps.h"
#include "Runtime/GfxDevice/OpenGL/GfxDeviceGL.h"
#include "Runtime/GfxDevice/OpenGL/Tests/Support/GLLegacyCallJournal.h"
#include "Runtime/GfxDevice/OpenGL/Tests/Support/NothingLeft.h"

#include <gtest/gtest.h>

#include <memory>

// A legacy device on Mesa through the offscreen video driver with its GL calls journaled; the capabilities are
// the test's to script and come back afterwards. Nothing of the device may outlive the test.
class LegacyDeviceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedCaps = GetGpuCaps();
        m_SavedCapsGL = GetGpuCapsGL();
        GetGpuCaps().Initialize();
        m_Device = static_cast<GfxDeviceGL*>(CreateGfxDeviceGL());
        ASSERT_NE(m_Device, nullptr);
        m_Journal = std::make_unique<GLLegacyCallJournal>(GetGLLegacyEntryPoints());
    }

    void TearDown() override
    {
        m_Journal.reset();
        if (m_Device)
            DeleteWithLabel(m_Device, kMemGfxDevice);
        m_Device = nullptr;
        ExpectNoGLContextLeft();
        GetGpuCaps() = m_SavedCaps;
        GetGpuCapsGL() = m_SavedCapsGL;
    }

    GLLegacyCallJournal& Journal() { return *m_Journal; }

    static int GLInteger(GLenum name)
    {
        GLint value = -1;
        glGetIntegerv(name, &value);
        return value;
    }

    GfxDeviceGL* m_Device = nullptr;
    std::unique_ptr<GLLegacyCallJournal> m_Journal;
    GpuCaps m_SavedCaps;
    GpuCapsGL m_SavedCapsGL;
};
