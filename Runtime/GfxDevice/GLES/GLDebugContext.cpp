#include "Runtime/GfxDevice/GLES/GLDebugContext.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/GfxDevice/GLES/GLApi.h"
#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLDebugNames.h"

#include <cstring>

void KHRONOS_APIENTRY GLDebugWithCallSite(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                                          const GLchar* message, const void* userParam)
{
    const GLDebugCallSite* site = static_cast<const GLDebugCallSite*>(userParam);
    const char* file = site != nullptr && site->file != nullptr ? site->file : "";
    const char* callName = site != nullptr && site->callName != nullptr ? site->callName : "";
    const long line = site != nullptr ? site->line : 0;
    // The driver gives the length; a negative one means the text ends with its zero.
    const int messageLength = message == nullptr ? 0 : (length >= 0 ? length : static_cast<int>(std::strlen(message)));
    PrintToLog("OPENGL DEBUG: %s: %s(%s) %d: %.*s (%s:%ld, %s)\n", GLDebugSourceName(source), GLDebugTypeName(type),
               GLDebugSeverityName(severity), static_cast<int>(id), messageLength, message != nullptr ? message : "",
               file, line, callName);
}

void GLDebugContext::Setup()
{
    const GpuCapsGLES& caps = GetGpuCapsGLES();
    if (caps.hasKHRDebug)
        m_Owner.Enable(kGLCapDebugOutput);
    m_Owner.Enable(kGLCapDebugOutputSynchronous);
    m_Site = GLDebugCallSite();
    m_Owner.gl.glDebugMessageCallback(&GLDebugWithCallSite, &m_Site);
    m_Owner.gl.glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    m_Owner.gl.glDebugMessageControl(GL_DONT_CARE, GL_DEBUG_TYPE_OTHER, GL_DEBUG_SEVERITY_LOW, 0, nullptr, GL_FALSE);
    if (caps.hasKHRDebug)
        for (GLenum type : {GL_DEBUG_TYPE_OTHER, GL_DEBUG_TYPE_PUSH_GROUP, GL_DEBUG_TYPE_POP_GROUP})
            m_Owner.gl.glDebugMessageControl(GL_DONT_CARE, type, GL_DEBUG_SEVERITY_NOTIFICATION, 0, nullptr, GL_FALSE);
}

void GLDebugContext::Insert(const char* text)
{
    const GpuCapsGLES& caps = GetGpuCapsGLES();
    if (!caps.hasDebugOutput)
        return;
    const GLenum severity = caps.hasKHRDebug ? GL_DEBUG_SEVERITY_NOTIFICATION : GL_DEBUG_SEVERITY_LOW;
    m_Owner.gl.glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 0, severity, -1, text);
}
