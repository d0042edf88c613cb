#pragma once

#include "Platform/Win32/FatalError.h"
#include "Platform/Win32/Tests/Support/ScriptedWGL.h"
#include "Platform/Win32/Window.h"
#include "Platform/Win32/WindowClass.h"
#include "Runtime/Foundation/Logging/CommandLine.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"
#include "Runtime/GfxDevice/OpenGL/Tests/Support/NothingLeft.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A device that logs what the context module asks of it.
class ContextRecordingDevice : public RecordingGfxDevice
{
public:
    explicit ContextRecordingDevice(GfxRendererKind kind) { SetRendererKind(kind); }
    void InvalidateState() override { Note("InvalidateState"); }
    void ResetBufferBindings() override { Note("ResetBufferBindings"); }
    void AcquireThreadOwnership() override { Note("Acquire"); }
    void ReleaseThreadOwnership() override { Note("Release"); }
    void MakeContextCurrent(void* context) override
    {
        Note("MakeContextCurrent");
        lastContext = context;
    }
    void* lastContext = nullptr;
};

// The context module over the scripted back-end: each test starts without a master and must leave nothing.
class ScriptedContextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RecordMainThread();
        ResetGLContextVersionTable();
        SetGLWindowClassName(u"WindowGLClassName");
        SetupCommandLine(0, nullptr);
        ClearErrorDetails();
        ASSERT_NE(RegisterWindowClass(u"ScriptedMainWindow", &PlainProc, 0), 0);
    }

    void TearDown() override
    {
        for (WindowHandle window : m_Windows)
            DestroyWindow(window);
        DestroyMasterGraphicsContext();
        UnregisterWindowClass(u"ScriptedMainWindow");
        SetupCommandLine(0, nullptr);
        ExpectNoGLContextLeft();
        EXPECT_EQ(backend.liveContexts, 0);
    }

    static intptr_t PlainProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
    {
        return DefWindowProcW(window, message, wParam, lParam);
    }

    WindowHandle NewWindow()
    {
        WindowHandle window = CreateWindowExW(0, u"ScriptedMainWindow", u"main", 0, 0, 0, 64, 64, nullptr, nullptr);
        m_Windows.push_back(window);
        return window;
    }

    void UseOptions(std::vector<const char*> options)
    {
        m_Arguments = {"player"};
        m_Arguments.insert(m_Arguments.end(), options.begin(), options.end());
        SetupCommandLine(static_cast<int>(m_Arguments.size()), m_Arguments.data());
    }

    // "major.minor/mask/flags" of every attribute attempt.
    std::vector<std::string> AttemptTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& attempt : backend.AttributeAttempts())
            texts.push_back(std::to_string(attempt.request.major) + "." + std::to_string(attempt.request.minor) + "/" +
                            std::to_string(attempt.request.profileMask) + "/" + std::to_string(attempt.request.flags));
        return texts;
    }

    bool DetailsContain(const std::string& text) const
    {
        return std::string(GetErrorDetails().c_str()).find(text) != std::string::npos;
    }

    ScriptedWGLBackend backend;

private:
    std::vector<WindowHandle> m_Windows;
    std::vector<const char*> m_Arguments;
};
