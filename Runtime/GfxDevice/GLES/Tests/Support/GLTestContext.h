#pragma once

#include "Platform/Win32/GLContextHooks.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"
#include "Runtime/GfxDevice/OpenGL/Tests/Support/NothingLeft.h"

#include <string>

// A real GL context for the call layer's tests: the context module's master context at a level, current on the
// calling thread while the object lives. Headless under SDL's offscreen driver on Mesa.
class GLTestContext
{
public:
    explicit GLTestContext(int level) : m_Requested(level)
    {
        ResetGLContextVersionTable();
        SetGLWindowClassName(u"WindowGLClassName");
        m_Reached = CreateMasterGraphicsContext(level);
    }
    // The call layer's tests leave no context, window or current context behind.
    ~GLTestContext()
    {
        DestroyMasterGraphicsContext();
        ExpectNoGLContextLeft();
    }
    GLTestContext(const GLTestContext&) = delete;
    GLTestContext& operator=(const GLTestContext&) = delete;

    bool IsValid() const { return m_Reached == m_Requested; }
    std::string Error() const
    {
        return "master context asked for level " + std::to_string(m_Requested) + " reached " +
               std::to_string(m_Reached);
    }

private:
    int m_Requested;
    int m_Reached = 0;
};
