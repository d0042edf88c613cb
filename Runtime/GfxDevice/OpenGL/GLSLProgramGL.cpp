#include "Runtime/GfxDevice/OpenGL/GLSLProgramGL.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/GpuProgramParamReader.h"
#include "Runtime/GfxDevice/OpenGL/GLCaps.h"
#include "Runtime/GfxDevice/OpenGL/GfxDeviceGL.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <vector>

namespace {
constexpr char kVersionToken[] = "#version ";
constexpr char kPrecisionDefines[] = "#define highp\n#define mediump\n#define lowp\n";
constexpr int kNameBufferSize = 1024;
constexpr int kMaxArrayElements = 99;
constexpr int kAttributeTargetBase = 12; // targets of the attributes a program declares itself

// Value types of the parameter layout.
enum
{
    kValueFloat = 0,
    kValueInt = 1,
    kValueBool = 2,
};

struct BuiltinAttribute
{
    const char* glName;
    const char* semantic;
};
// Index = the vertex input target.
const BuiltinAttribute kBuiltinAttributes[] = {
    {"gl_Vertex", "Vertex"},
    {"gl_Color", "Color"},
    {"gl_Normal", "Normal"},
    {"gl__unused__", ""},
    {"gl_MultiTexCoord0", "TexCoord"},
    {"gl_MultiTexCoord1", "TexCoord1"},
    {"gl_MultiTexCoord2", "TexCoord2"},
    {"gl_MultiTexCoord3", "TexCoord3"},
    {"gl_MultiTexCoord4", "TexCoord4"},
    {"gl_MultiTexCoord5", "TexCoord5"},
    {"gl_MultiTexCoord6", "TexCoord6"},
    {"gl_MultiTexCoord7", "TexCoord7"},
};

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

int ShaderChannelFromName(const std::string& semantic)
{
    std::string upper = semantic;
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return GetShaderChannelFromName(upper.c_str(), int(upper.size()));
}

// Value type and columns of a uniform type; false for a type that is not a loose value.
bool ValueTypeOf(GLenum type, int& valueType, int& columns)
{
    static const struct
    {
        GLenum gl;
        int valueType, columns;
    } kTypes[] = {
        {GL_FLOAT, kValueFloat, 1},      {GL_FLOAT_VEC2, kValueFloat, 2}, {GL_FLOAT_VEC3, kValueFloat, 3},
        {GL_FLOAT_VEC4, kValueFloat, 4}, {GL_INT, kValueInt, 1},          {GL_INT_VEC2, kValueInt, 2},
        {GL_INT_VEC3, kValueInt, 3},     {GL_INT_VEC4, kValueInt, 4},     {GL_BOOL, kValueBool, 1},
        {GL_BOOL_VEC2, kValueBool, 2},   {GL_BOOL_VEC3, kValueBool, 3},   {GL_BOOL_VEC4, kValueBool, 4},
    };
    for (const auto& entry : kTypes)
        if (entry.gl == type) {
            valueType = entry.valueType;
            columns = entry.columns;
            return true;
        }
    return false;
}

int SamplerDimension(GLenum type)
{
    switch (type) {
    case GL_SAMPLER_2D:
    case GL_SAMPLER_2D_SHADOW:
    case GL_SAMPLER_2D_RECT_ARB:
        return kTexDim2D;
    case GL_SAMPLER_3D:
        return kTexDim3D;
    case GL_SAMPLER_CUBE:
        return kTexDimCube;
    default:
        return 0;
    }
}

int TruncateToInt(float value)
{
    // Values come from materials: out-of-range floats and NaN must not reach a float-to-int conversion.
    if (!(value > -2147483648.0f && value < 2147483648.0f))
        return 0;
    return int(value);
}
} // namespace

bool IsValueCached(const uint32_t* slots, const void* values, int words)
{
    // A word still holding the unset pattern was never uploaded: it always goes out.
    return std::find(slots, slots + words, GLSLProgramGL::kUnsetValue) == slots + words &&
           std::memcmp(slots, values, size_t(words) * sizeof(uint32_t)) == 0;
}

size_t FindLegacyGlslDefinePoint(std::string_view text)
{
    size_t version = text.find(kVersionToken);
    if (version == std::string_view::npos)
        return 0;
    size_t newline = text.find('\n', version);
    return newline == std::string_view::npos ? 0 : newline + 1;
}

std::string MakeLegacyGlslStageText(std::string_view text, bool vertexStage)
{
    size_t point = FindLegacyGlslDefinePoint(text);
    std::string stage;
    stage.reserve(text.size() + 64);
    stage.append(text.substr(0, point));
    stage.append(kPrecisionDefines);
    stage.append(vertexStage ? "#define VERTEX\n" : "#define FRAGMENT\n");
    stage.append(text.substr(point));
    return stage;
}

GLSLProgramGL::GLSLProgramGL(const GLLegacyEntryPoints& gl, std::string_view text, GpuProgramInfo& info,
                             ShaderPropertyNameSet* names)
    : m_GL(gl)
{
    m_Stage = kProgramKind;
    m_DerivedWord = 2;
    if (text.empty())
        return;
    if (!BuildAndLink(text)) {
        m_NotSupported = 1;
        return;
    }
    GpuProgramParamLayout& layout = *info.CreateParamLayout();
    ReadGLSLUniforms(layout, names);
    SizeUniformValueCache(layout);
    ReadGLSLAttributes(*info.CreateChannelMap());
    if (layout.GetTextureParams().size() > size_t(std::max(GetGpuCaps().maxTexImageUnits, 0)))
        m_NotSupported = 1;
}

GLSLProgramGL::~GLSLProgramGL()
{
    for (GLhandleARB object : {m_VertexShader, m_FragmentShader, m_Program})
        if (object != 0)
            m_GL.DeleteObjectARB(object);
}

bool GLSLProgramGL::BuildAndLink(std::string_view text)
{
    m_VertexShader = CompileGLSLShader(GL_VERTEX_SHADER_ARB, MakeLegacyGlslStageText(text, true));
    m_FragmentShader = CompileGLSLShader(GL_FRAGMENT_SHADER_ARB, MakeLegacyGlslStageText(text, false));
    m_Program = m_GL.CreateProgramObjectARB();
    m_GL.AttachObjectARB(m_Program, m_VertexShader);
    m_GL.AttachObjectARB(m_Program, m_FragmentShader);
    m_GL.LinkProgramARB(m_Program);
    return CheckGLSLShader(m_VertexShader, 1) && CheckGLSLShader(m_FragmentShader, 2) && CheckGLSLProgram();
}

GLhandleARB GLSLProgramGL::CompileGLSLShader(GLenum type, const std::string& text)
{
    GLhandleARB shader = m_GL.CreateShaderObjectARB(type);
    const GLcharARB* source = text.c_str();
    m_GL.ShaderSourceARB(shader, 1, &source, nullptr);
    m_GL.CompileShaderARB(shader);
    return shader;
}

void GLSLProgramGL::WarnWithInfoLog(GLhandleARB object, const std::string& heading)
{
    // Nothing is reported when the driver has no log to give.
    GLint length = 0;
    m_GL.GetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    if (length < 1)
        return;
    std::vector<GLcharARB> log(size_t(length) + 1, '\0');
    m_GL.GetInfoLogARB(object, length, nullptr, log.data());
    ORBEL_WARNING((heading + log.data() + "\n").c_str());
}

bool GLSLProgramGL::CheckGLSLShader(GLhandleARB& shader, int stage)
{
    GLint status = 0;
    m_GL.GetObjectParameterivARB(shader, GL_OBJECT_COMPILE_STATUS_ARB, &status);
    if (status == 1)
        return true;
    WarnWithInfoLog(shader, "GLSL shader load error (stage " + std::to_string(stage) + " shader " +
                                std::to_string(shader) + "):\n");
    m_GL.DeleteObjectARB(shader);
    shader = 0;
    return false;
}

bool GLSLProgramGL::CheckGLSLProgram()
{
    GLint status = 0;
    m_GL.GetObjectParameterivARB(m_Program, GL_OBJECT_LINK_STATUS_ARB, &status);
    if (status == 1)
        return true;
    WarnWithInfoLog(m_Program, "GLSL program load error (program " + std::to_string(m_Program) + "):\n");
    return false;
}

void GLSLProgramGL::ReadGLSLUniforms(GpuProgramParamLayout& layout, ShaderPropertyNameSet* names)
{
    // The sampler units are fixed here, so the program is bound and the device forgets what it had bound.
    m_GL.UseProgramObjectARB(m_Program);
    GfxDevice* device = GetRealGfxDevice();
    if (device && device->GetRenderer() == kGfxRendererOpenGL)
        static_cast<GfxDeviceGL*>(device)->ForgetCurrentProgram();
    GLint count = 0;
    m_GL.GetObjectParameterivARB(m_Program, GL_OBJECT_ACTIVE_UNIFORMS_ARB, &count);
    for (GLint index = 0; index < count; ++index) {
        GLcharARB buffer[kNameBufferSize] = {};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        m_GL.GetActiveUniformARB(m_Program, GLuint(index), kNameBufferSize, &length, &size, &type, buffer);
        std::string name(buffer, size_t(std::clamp(length, 0, kNameBufferSize - 1)));
        if (StartsWith(name, "gl_"))
            continue;
        int location = m_GL.GetUniformLocationARB(m_Program, name.c_str());

        bool endsInIndexZero = false;
        bool array = IsArrayParameterName(name.c_str(), name.size(), size, &endsInIndexZero);
        size_t digitPosition = name.size();
        if (array) {
            if (size > kMaxArrayElements) {
                ORBEL_ERROR("GLSL: array sizes larger than 99 not supported");
                size = kMaxArrayElements;
            }
            if (endsInIndexZero) {
                name.resize(name.size() - 3);
                digitPosition = name.size();
            }
        }

        int valueType = 0, columns = 0;
        if (ValueTypeOf(type, valueType, columns)) {
            AddGLSLParams(layout, name, digitPosition, array, valueType, columns, false, location, size, names);
        } else if (type == GL_FLOAT_MAT4) {
            AddGLSLParams(layout, name, digitPosition, array, kValueFloat, 4, true, location, size, names);
        } else if (int dimension = SamplerDimension(type)) {
            int unit = int(layout.GetTextureParams().size());
            m_GL.Uniform1iARB(location, unit);
            layout.AddTextureParam(unit, -1, name.c_str(), dimension, names);
        }
    }
}

void GLSLProgramGL::AddGLSLParams(GpuProgramParamLayout& layout, const std::string& name, size_t digitPosition,
                                  bool array, int type, int columns, bool matrix, int location, int size,
                                  ShaderPropertyNameSet* names)
{
    auto add = [&](const std::string& parameterName, int parameterLocation) {
        if (matrix)
            layout.AddMatrixParam(parameterName.c_str(), parameterLocation, type, 4, 4, -1, names);
        else
            layout.AddVectorParam(parameterName.c_str(), parameterLocation, type, columns, -1, names);
    };
    std::string base = name.substr(0, digitPosition);
    if (size < 2) {
        add(array ? base + "0" : name, location);
        return;
    }
    for (int element = 0; element < size; ++element) {
        std::string glName = base + "[" + std::to_string(element) + "]";
        int elementLocation = m_GL.GetUniformLocationARB(m_Program, glName.c_str());
        if (elementLocation != -1)
            add(base + std::to_string(element), elementLocation);
    }
}

void GLSLProgramGL::SizeUniformValueCache(const GpuProgramParamLayout& layout)
{
    // Every value parameter counts, matrices included, and every location has room for a matrix: the comparison
    // never runs past the cache or into the next location's words.
    int highest = -1;
    for (const ValueParameter& param : layout.GetValueParams())
        highest = std::max(highest, param.offset);
    for (const BuiltinMatrixParam& param : layout.GetBuiltinMatrixParams().params)
        highest = std::max(highest, param.offset);
    m_ValueCache.resize_initialized(size_t(highest + 1) * kWordsPerLocation, kUnsetValue);
}

void GLSLProgramGL::ReadGLSLAttributes(ShaderChannelMap& channels)
{
    GLint count = 0;
    m_GL.GetObjectParameterivARB(m_Program, GL_OBJECT_ACTIVE_ATTRIBUTES_ARB, &count);
    for (GLint index = 0; index < count; ++index) {
        GLcharARB buffer[kNameBufferSize] = {};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        m_GL.GetActiveAttribARB(m_Program, GLuint(index), kNameBufferSize, &length, &size, &type, buffer);
        std::string name(buffer, size_t(std::clamp(length, 0, kNameBufferSize - 1)));
        int target = -1;
        std::string semantic;
        if (StartsWith(name, "gl_")) {
            for (size_t entry = 0; entry < std::size(kBuiltinAttributes); ++entry)
                if (StartsWith(name, kBuiltinAttributes[entry].glName)) {
                    target = int(entry);
                    semantic = kBuiltinAttributes[entry].semantic;
                    break;
                }
            if (target == -1) {
                ORBEL_ERROR(("Unrecognized vertex attribute: " + name).c_str());
                continue;
            }
        } else {
            target = m_GL.GetAttribLocationARB(m_Program, name.c_str()) + kAttributeTargetBase;
            semantic = name;
        }
        int channel = ShaderChannelFromName(semantic);
        if (channel != kShaderChannelNone)
            channels.Bind(channel, target);
    }
}

uint32_t* GLSLProgramGL::GetValueSlots(int location)
{
    if (location < 0 || size_t(location) >= GetCachedLocationCount())
        return nullptr;
    return m_ValueCache.data() + size_t(location) * kWordsPerLocation;
}

bool GLSLProgramGL::UpdateValueCache(int location, const void* values, int words)
{
    uint32_t* slots = GetValueSlots(location);
    if (!slots)
        return true;
    if (IsValueCached(slots, values, words))
        return false;
    std::memcpy(slots, values, size_t(words) * sizeof(uint32_t));
    return true;
}

void GLSLProgramGL::ApplyGpuProgram(const GpuProgramParamLayout& layout, const uint8_t* buffer, size_t bufferSize)
{
    ApplyValues(layout, buffer, bufferSize);
}

const uint8_t* GLSLProgramGL::ApplyValues(const GpuProgramParamLayout& layout, const uint8_t* buffer, size_t bufferSize)
{
    const_cast<GpuProgramParamLayout&>(layout).EnsureBuilt();
    const uint8_t* end = buffer + bufferSize;
    if (!buffer)
        return end;
    GpuProgramParamReader reader(buffer, bufferSize);
    const bool compare = !GetGpuCapsGL().alwaysUploadUniforms;
    auto write = [this, compare](const ValueParameter& param, const uint8_t* value) {
        const int location = param.offset;
        if (location < 0)
            return;
        if (param.isMatrix) {
            if (!compare || UpdateValueCache(location, value, 16))
                m_GL.UniformMatrix4fvARB(location, 1, GL_FALSE, reinterpret_cast<const GLfloat*>(value));
            return;
        }
        const int columns = std::clamp<int>(param.columns, 1, 4);
        if (compare && !UpdateValueCache(location, value, columns))
            return;
        float floats[4];
        std::memcpy(floats, value, sizeof(floats));
        if (param.type == kValueFloat) {
            decltype(m_GL.Uniform1fvARB) send[] = {m_GL.Uniform1fvARB, m_GL.Uniform2fvARB, m_GL.Uniform3fvARB,
                                                   m_GL.Uniform4fvARB};
            send[columns - 1](location, 1, floats);
            return;
        }
        GLint integers[4];
        for (int i = 0; i < 4; ++i)
            integers[i] = TruncateToInt(floats[i]);
        decltype(m_GL.Uniform1ivARB) send[] = {m_GL.Uniform1ivARB, m_GL.Uniform2ivARB, m_GL.Uniform3ivARB,
                                               m_GL.Uniform4ivARB};
        send[columns - 1](location, 1, integers);
    };
    if (!ReadParamValueGroup(reader, layout.GetValueParams(), write))
        return end;
    // Most passes bind no texture: the device is not looked up for an empty block.
    int32_t textureCount = 0;
    if (!reader.Has(sizeof(textureCount)))
        return end;
    std::memcpy(&textureCount, reader.Position(), sizeof(textureCount));
    if (textureCount == 0)
        return reader.Position() + sizeof(textureCount);
    GfxDevice* device = GetRealGfxDevice();
    if (!device)
        return end;
    if (!ReadParamTextureSection(reader, *device, 2))
        return end;
    return reader.Position();
}

GpuProgram* CreateGLSLProgramGL(int, const void* text, size_t size, GpuProgramInfo& info)
{
    return new GLSLProgramGL(GetGLLegacyEntryPoints(),
                             std::string_view(static_cast<const char*>(text), text ? size : 0), info, nullptr);
}
