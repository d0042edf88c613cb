#pragma once

#include "Runtime/GfxDevice/GLES/GLHeaders.h"

class GLApi;

// What the GL debug callback receives as its user parameter: the GL call in progress and where it was made.
// Nothing in the device fills these yet, so every line shows them empty.
struct GLDebugCallSite
{
    const char* callName = nullptr;
    const char* file = nullptr;
    long line = 0;
};

// Routes the driver's debug messages to the log.
class GLDebugContext
{
public:
    explicit GLDebugContext(GLApi& owner) : m_Owner(owner) {}

    void Setup();
    // A marker in the driver's debug stream; nothing without debug output.
    void Insert(const char* text);

private:
    GLApi& m_Owner;
    GLDebugCallSite m_Site;
};

// The callback given to the driver; prints one log line per message.
void KHRONOS_APIENTRY GLDebugWithCallSite(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                                          const GLchar* message, const void* userParam);
