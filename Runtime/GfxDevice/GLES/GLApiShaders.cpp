#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/GfxDevice/GLES/GLApi.h"
#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"

#include "Runtime/Foundation/Utilities/StringUtility.h"

#include <algorithm>
#include <vector>

namespace {
constexpr GLuint kNoShaderObject = static_cast<GLuint>(-1);

bool HoldsObject(GLuint name)
{
    return name != 0 && name != kNoShaderObject;
}

// Reads a driver text of the length the driver reported into a zero-terminated buffer; the driver's own count
// of written characters decides where it ends, so nothing past it is ever read.
template <typename Getter> std::vector<char> ReadDriverText(GLint reportedLength, Getter get)
{
    std::vector<char> text(static_cast<size_t>(reportedLength > 0 ? reportedLength : 0) + 1, '\0');
    GLsizei written = 0;
    get(static_cast<GLsizei>(text.size() - 1), &written, text.data());
    const size_t end = written > 0 ? std::min(static_cast<size_t>(written), text.size() - 1) : 0;
    text[end] = '\0';
    return text;
}

void PrintCompileFailure(GLApi& api, GLuint shader, const char* infoLog)
{
    GLint sourceLength = 0;
    api.gl.glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &sourceLength);
    if (sourceLength <= 0)
        return;
    const std::vector<char> source = ReadDriverText(sourceLength, [&](GLsizei size, GLsizei* written, char* out) {
        api.gl.glGetShaderSource(shader, size, written, out);
    });
    GLint type = 0;
    api.gl.glGetShaderiv(shader, GL_SHADER_TYPE, &type);
    const int stage = GetShaderStageOfGLType(static_cast<GLenum>(type));
    PrintToLog("-------- Shader compilation failed\n");
    PrintLongText(source.data());
    PrintToLog("-------- failed compiling:\n");
    PrintToLog("%s\n", GetShaderStageName(stage));
    PrintLongText(infoLog);
}
} // namespace

GLuint GLApi::CreateShader(int stage, const char* text, size_t length)
{
    const std::optional<GLenum> type = GetGLShaderStageType(stage);
    if (!type)
        return 0;
    const GLuint shader = gl.glCreateShader(*type);
    const GLint textLength = static_cast<GLint>(length);
    gl.glShaderSource(shader, 1, &text, &textLength);
    gl.glCompileShader(shader);
    return shader;
}

void GLApi::DeleteShader(GLuint& shader)
{
    if (!HoldsObject(shader))
        return;
    gl.glDeleteShader(shader);
    shader = kNoShaderObject;
}

GLuint GLApi::CreateProgram()
{
    return gl.glCreateProgram();
}

GLuint GLApi::CreateProgramFromShaders(GLuint vertex, GLuint tessControl, GLuint tessEvaluation, GLuint geometry,
                                       GLuint fragment)
{
    const GLuint program = gl.glCreateProgram();
    if (GetGpuCapsGLES().hasProgramBinary)
        gl.glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    for (GLuint shader : {vertex, tessControl, tessEvaluation, geometry, fragment})
        if (shader != 0)
            gl.glAttachShader(program, shader);
    return program;
}

GLuint GLApi::CreateComputeProgram(GLuint computeShader)
{
    const GLuint program = gl.glCreateProgram();
    gl.glAttachShader(program, computeShader);
    gl.glLinkProgram(program);
    return program;
}

void GLApi::LinkProgram(GLuint program)
{
    gl.glLinkProgram(program);
}

void GLApi::DeleteProgram(GLuint& program)
{
    if (!HoldsObject(program))
        return;
    if (program == m_Program)
        UnbindProgram();
    gl.glDeleteProgram(program);
    program = kNoShaderObject;
}

bool GLApi::CheckShader(GLuint& shader)
{
    GLint status = 0;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE)
        return true;

    GLint logLength = 0;
    gl.glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
    if (logLength != 0) {
        const std::vector<char> infoLog = ReadDriverText(logLength, [&](GLsizei size, GLsizei* written, char* out) {
            gl.glGetShaderInfoLog(shader, size, written, out);
        });
        PrintCompileFailure(*this, shader, infoLog.data());
    } else {
        ReportMessage("GLSL compilation failed, no infolog provided", 0, "", __LINE__, kReportError);
    }
    gl.glDeleteShader(shader);
    shader = kNoShaderObject;
    return false;
}

bool GLApi::CheckProgram(GLuint& program)
{
    GLint status = 0;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status == GL_TRUE)
        return true;

    GLint logLength = 0;
    gl.glGetProgramiv(program, GL_INFO_LOG_LENGTH, &logLength);
    if (logLength != 0) {
        const std::vector<char> infoLog = ReadDriverText(logLength, [&](GLsizei size, GLsizei* written, char* out) {
            gl.glGetProgramInfoLog(program, size, written, out);
        });
        const EngineString message = FormatString("-------- GLSL link error: %s\n\n", infoLog.data());
        ReportMessage(message.c_str(), 0, "", __LINE__, kReportError);
    } else {
        ReportMessage("-------- GLSL link failed, no info log provided.", 0, "", __LINE__, kReportError);
    }
    DeleteProgram(program);
    return false;
}
