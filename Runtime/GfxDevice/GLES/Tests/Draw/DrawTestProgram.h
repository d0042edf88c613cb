#pragma once

#include "Runtime/GfxDevice/GLES/GLApi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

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

// Positions pass through; the colour comes from the vertices (normalised bytes at location 1).
inline constexpr char kColourVertexSource[] =
    "#version 450\n"
    "layout(location = 0) in vec3 in_POSITION0;\n"
    "layout(location = 1) in vec4 in_COLOR0;\n"
    "out vec4 colour;\n"
    "void main() { colour = in_COLOR0; gl_Position = vec4(in_POSITION0, 1.0); }\n";
inline constexpr char kColourFragmentSource[] = "#version 450\n"
                                                "in vec4 colour;\n"
                                                "out vec4 result;\n"
                                                "void main() { result = colour; }\n";

// One pixel of the bound read framebuffer as 8-bit RGBA.
inline std::vector<uint8_t> ReadPixel(GLApi& api, int x, int y)
{
    std::vector<uint8_t> rgba(4);
    api.gl.glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

// Rasterised colours match within 2 per channel.
inline void ExpectColour(const std::vector<uint8_t>& actual, const std::vector<int>& expected)
{
    for (size_t i = 0; i < 4; ++i)
        EXPECT_LE(std::abs(int(actual[i]) - expected[i]), 2) << "channel " << i;
}
