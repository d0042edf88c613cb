#pragma once

#include "Runtime/GfxDevice/GLES/GLApi.h"

#include <gtest/gtest.h>

#include <cstring>

// Compiles and links a vertex and fragment text of the test's own and makes the program current (programs are not
// bound by the device yet); 0 when either stage or the link fails.
inline GLuint UseTestProgram(GLApi& api, const char* vertexSource, const char* fragmentSource)
{
    GLuint vertex = api.CreateShader(kGLShaderStageVertex, vertexSource, std::strlen(vertexSource));
    GLuint fragment = api.CreateShader(kGLShaderStageFragment, fragmentSource, std::strlen(fragmentSource));
    const bool compiled = api.CheckShader(vertex) && api.CheckShader(fragment);
    EXPECT_TRUE(compiled);
    GLuint program = compiled ? api.CreateProgramFromShaders(vertex, 0, 0, 0, fragment) : 0;
    if (program) {
        api.LinkProgram(program);
        EXPECT_TRUE(api.CheckProgram(program));
    }
    api.DeleteShader(vertex);
    api.DeleteShader(fragment);
    if (program == GLuint(-1))
        program = 0;
    api.UseProgram(program, false);
    return program;
}
