#pragma once

#include "Platform/Win32/WGL.h"
#include "Platform/Win32/Window.h"
#include "Platform/Win32/WindowClass.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"

#include <gtest/gtest.h>

// After a test of the context module: no master, no registered context, no hidden window or its class, no
// device context, GL context or SDL2 window, nothing current on the thread.
inline void ExpectNoGLContextLeft()
{
    EXPECT_FALSE(HasMasterGraphicsContext());
    EXPECT_TRUE(GetGLContexts().empty());
    EXPECT_EQ(FindWindowClass(u"WindowGLClassName"), nullptr);
    EXPECT_EQ(GetLiveWindowCount(), 0);
    EXPECT_EQ(GetLiveDeviceContextCount(), 0);
    EXPECT_EQ(GetLiveGLContextCount(), 0);
    EXPECT_EQ(GetLiveSDLWindowCount(), 0);
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
}
