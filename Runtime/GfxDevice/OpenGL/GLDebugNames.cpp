#include "Runtime/GfxDevice/OpenGL/GLDebugNames.h"

#include <GL/glew.h>

const char* GLDebugSourceName(unsigned source)
{
    switch (source) {
    case GL_DEBUG_SOURCE_API_ARB:
        return "OpenGL";
    case GL_DEBUG_SOURCE_WINDOW_SYSTEM_ARB:
        return "Windows";
    case GL_DEBUG_SOURCE_SHADER_COMPILER_ARB:
        return "Shader Compiler";
    case GL_DEBUG_SOURCE_THIRD_PARTY_ARB:
        return "Third Party";
    case GL_DEBUG_SOURCE_APPLICATION_ARB:
        return "Application";
    case GL_DEBUG_SOURCE_OTHER_ARB:
        return "Other";
    default:
        return "";
    }
}

const char* GLDebugTypeName(unsigned type)
{
    switch (type) {
    case GL_DEBUG_TYPE_ERROR_ARB:
        return "error";
    case GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR_ARB:
        return "deprecated behavior";
    case GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR_ARB:
        return "undefined behavior";
    case GL_DEBUG_TYPE_PORTABILITY_ARB:
        return "portability";
    case GL_DEBUG_TYPE_PERFORMANCE_ARB:
        return "performance";
    case GL_DEBUG_TYPE_OTHER_ARB:
        return "message";
    case GL_DEBUG_TYPE_MARKER:
        return "marker";
    case GL_DEBUG_TYPE_PUSH_GROUP:
        return "push group";
    case GL_DEBUG_TYPE_POP_GROUP:
        return "pop group";
    default:
        return "";
    }
}

const char* GLDebugSeverityName(unsigned severity)
{
    switch (severity) {
    case GL_DEBUG_SEVERITY_HIGH_ARB:
        return "high";
    case GL_DEBUG_SEVERITY_MEDIUM_ARB:
        return "medium";
    case GL_DEBUG_SEVERITY_LOW_ARB:
        return "low";
    case GL_DEBUG_SEVERITY_NOTIFICATION:
        return "notification";
    default:
        return "";
    }
}
