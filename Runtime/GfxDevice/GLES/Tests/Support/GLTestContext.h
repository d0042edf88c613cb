#pragma once

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

// A real GL context for the call layer's tests, current on the calling thread while the object lives. Headless
// under SDL's offscreen driver on Mesa.
class GLTestContext
{
public:
    // Level 13 is a desktop 4.5 core context.
    explicit GLTestContext(int level = 13)
    {
        (void)level;
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return;
        m_VideoStarted = true;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
        m_Window = SDL_CreateWindow("GLTestContext", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (m_Window != nullptr)
            m_Context = SDL_GL_CreateContext(m_Window);
        if (m_Context != nullptr)
            SDL_GL_MakeCurrent(m_Window, m_Context);
    }
    ~GLTestContext()
    {
        if (m_Context != nullptr) {
            SDL_GL_MakeCurrent(m_Window, nullptr);
            SDL_GL_DeleteContext(m_Context);
        }
        if (m_Window != nullptr)
            SDL_DestroyWindow(m_Window);
        if (m_VideoStarted)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    GLTestContext(const GLTestContext&) = delete;
    GLTestContext& operator=(const GLTestContext&) = delete;

    bool IsValid() const { return m_Context != nullptr; }
    const char* Error() const { return SDL_GetError(); }

private:
    bool m_VideoStarted = false;
    SDL_Window* m_Window = nullptr;
    SDL_GLContext m_Context = nullptr;
};
