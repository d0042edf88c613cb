#include "Runtime/GfxDevice/GLES/GlslReflectionGLES.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Foundation/Strings/GLSLBuiltinUniforms.h"
#include "Runtime/GfxDevice/GLES/GLApi.h"
#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/GpuProgram.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {
constexpr GLsizei kMaxNameLength = 1024;
constexpr int kMaxArraySize = 99;
// Elements of an array inside a uniform block lie this far apart.
constexpr int kBlockArrayStride = 16;
constexpr std::string_view kShadowComparePrefix = "hlslcc_zcmp";
constexpr std::string_view kCounterSuffix = "_counter";
constexpr std::string_view kGLPrefix = "gl_";

// Value parameter kinds.
enum BaseType
{
    kBaseFloat = 0,
    kBaseInt = 1,
    kBaseBool = 2,
    kBaseUInt = 5,
};

struct ValueType
{
    GLenum type;
    int baseType;
    int columns;
};
const ValueType kValueTypes[] = {
    {GL_FLOAT, kBaseFloat, 1},
    {GL_FLOAT_VEC2, kBaseFloat, 2},
    {GL_FLOAT_VEC3, kBaseFloat, 3},
    {GL_FLOAT_VEC4, kBaseFloat, 4},
    {GL_INT, kBaseInt, 1},
    {GL_INT_VEC2, kBaseInt, 2},
    {GL_INT_VEC3, kBaseInt, 3},
    {GL_INT_VEC4, kBaseInt, 4},
    {GL_UNSIGNED_INT, kBaseUInt, 1},
    {GL_UNSIGNED_INT_VEC2, kBaseUInt, 2},
    {GL_UNSIGNED_INT_VEC3, kBaseUInt, 3},
    {GL_UNSIGNED_INT_VEC4, kBaseUInt, 4},
    {GL_BOOL, kBaseBool, 1},
    {GL_BOOL_VEC2, kBaseBool, 2},
    {GL_BOOL_VEC3, kBaseBool, 3},
    {GL_BOOL_VEC4, kBaseBool, 4},
};

struct SamplerType
{
    GLenum type;
    int dimension;
};
const SamplerType kSamplerTypes[] = {
    {GL_SAMPLER_2D, kTexDim2D},
    {GL_SAMPLER_2D_SHADOW, kTexDim2D},
    {GL_INT_SAMPLER_2D, kTexDim2D},
    {GL_UNSIGNED_INT_SAMPLER_2D, kTexDim2D},
    {GL_SAMPLER_3D, kTexDim3D},
    {GL_INT_SAMPLER_3D, kTexDim3D},
    {GL_UNSIGNED_INT_SAMPLER_3D, kTexDim3D},
    {GL_SAMPLER_CUBE, kTexDimCube},
    {GL_SAMPLER_CUBE_SHADOW, kTexDimCube},
    {GL_INT_SAMPLER_CUBE, kTexDimCube},
    {GL_UNSIGNED_INT_SAMPLER_CUBE, kTexDimCube},
};

const GLenum kImageTypes[] = {
    GL_IMAGE_2D,     GL_IMAGE_3D,     GL_IMAGE_CUBE,     GL_IMAGE_2D_ARRAY,
    GL_INT_IMAGE_2D, GL_INT_IMAGE_3D, GL_INT_IMAGE_CUBE, GL_INT_IMAGE_2D_ARRAY,
    GL_UNSIGNED_INT_IMAGE_2D, GL_UNSIGNED_INT_IMAGE_3D, GL_UNSIGNED_INT_IMAGE_CUBE, GL_UNSIGNED_INT_IMAGE_2D_ARRAY,
};

// An atomic counter named "<block>_counter", waiting for the storage block it counts.
struct PendingCounter
{
    std::string name;
    int binding;
    int offset;
};

struct StorageBlock
{
    std::string name;
    int binding;
    int counterBinding;
    int counterOffset;
};

template <typename Table>
const auto* FindType(const Table& table, GLenum type)
{
    const auto* found = std::find_if(std::begin(table), std::end(table), [type](const auto& e) { return e.type == type; });
    return found == std::end(table) ? nullptr : found;
}

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// The text GL wrote into a name buffer of kMaxNameLength, trusting the length only within the buffer.
std::string NameFromBuffer(const char* buffer, GLsizei length)
{
    const GLsizei used = std::clamp<GLsizei>(length, 0, kMaxNameLength - 1);
    return std::string(buffer, strnlen(buffer, static_cast<size_t>(used)));
}

std::string ParameterName(const std::string& glslName)
{
    // The light uniforms go under the names of their built-in values; "gl_" names stay (and are skipped).
    for (const GLSLBuiltinUniform& entry : kGLSLBuiltinUniforms)
        if (!StartsWith(entry.glslName, kGLPrefix) && glslName == entry.glslName)
            return entry.builtinName;
    if (StartsWith(glslName, kShadowComparePrefix))
        return glslName.substr(kShadowComparePrefix.size());
    return glslName;
}

std::string ElementName(const std::string& base, int element)
{
    return base + std::to_string(element);
}

std::string IndexedGlslName(const std::string& base, int element)
{
    return base + "[" + std::to_string(element) + "]";
}

GLint ProgramResourceCount(GLApi& api, GLuint program, GLenum interface)
{
    GLint count = 0;
    if (api.gl.glGetProgramInterfaceiv)
        api.gl.glGetProgramInterfaceiv(program, interface, GL_ACTIVE_RESOURCES, &count);
    return std::max(count, 0);
}

GLint ProgramResourceValue(GLApi& api, GLuint program, GLenum interface, GLuint index, GLenum property)
{
    GLint value = 0;
    if (api.gl.glGetProgramResourceiv)
        api.gl.glGetProgramResourceiv(program, interface, index, 1, &property, 1, nullptr, &value);
    return value;
}

GLint ActiveUniformValue(GLApi& api, GLuint program, GLuint index, GLenum property)
{
    GLint value = -1;
    api.gl.glGetActiveUniformsiv(program, 1, &index, property, &value);
    return value;
}

void ReflectUniformBlocks(GLApi& api, GLuint program, GpuProgramParamLayout& layout)
{
    GLint count = 0;
    api.gl.glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &count);
    char name[kMaxNameLength] = {};
    for (GLint index = 0; index < count; ++index) {
        GLsizei length = 0;
        api.gl.glGetActiveUniformBlockName(program, index, kMaxNameLength, &length, name);
        GLint size = 0;
        api.gl.glGetActiveUniformBlockiv(program, index, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
        api.gl.glUniformBlockBinding(program, index, index);
        layout.AddConstantBuffer(NameFromBuffer(name, length).c_str(), size, index);
    }
}

void ReflectCounterBuffers(GLApi& api, GLuint program, GpuProgramParamLayout& layout)
{
    const GLint count = ProgramResourceCount(api, program, GL_ATOMIC_COUNTER_BUFFER);
    for (GLint index = 0; index < count; ++index)
        layout.AddCounterBuffer(static_cast<uint32_t>(
            ProgramResourceValue(api, program, GL_ATOMIC_COUNTER_BUFFER, index, GL_BUFFER_BINDING)));
}

// Enters one active uniform; counters that may belong to a storage block go to the pending list.
class UniformReflector
{
public:
    UniformReflector(GLApi& api, GLuint program, GpuProgramParamLayout& layout, ShaderPropertyNameSet* names,
                     bool uniformBuffers, bool compute)
        : m_Api(api), m_Program(program), m_Layout(layout), m_Names(names), m_UniformBuffers(uniformBuffers),
          m_Compute(compute)
    {
    }

    void Reflect(GLuint index);
    std::vector<PendingCounter>& Counters() { return m_Counters; }

private:
    GLint Location(const std::string& glslName) { return m_Api.gl.glGetUniformLocation(m_Program, glslName.c_str()); }
    void AddValues(const ValueType& type, GLint location, int constantBuffer);
    void AddMatrices(int size, GLint location, int constantBuffer);
    void AddCounter(GLint location, int counterBuffer);

    GLApi& m_Api;
    GLuint m_Program;
    GpuProgramParamLayout& m_Layout;
    ShaderPropertyNameSet* m_Names;
    bool m_UniformBuffers;
    bool m_Compute;
    std::vector<PendingCounter> m_Counters;

    // The uniform being entered.
    std::string m_GlslName;
    std::string m_Name;
    std::string m_GlslBase;
    std::string m_Base;
    bool m_IsArray = false;
    int m_ArraySize = 1;
};

void UniformReflector::Reflect(GLuint index)
{
    char buffer[kMaxNameLength] = {};
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = 0;
    m_Api.gl.glGetActiveUniform(m_Program, index, kMaxNameLength, &length, &size, &type, buffer);
    m_GlslName = NameFromBuffer(buffer, length);
    m_Name = ParameterName(m_GlslName);
    if (StartsWith(m_Name, kGLPrefix))
        return;

    GLint location = Location(m_GlslName);
    int constantBuffer = -1;
    if (location == -1 && m_UniformBuffers) {
        location = ActiveUniformValue(m_Api, m_Program, index, GL_UNIFORM_OFFSET);
        constantBuffer = ActiveUniformValue(m_Api, m_Program, index, GL_UNIFORM_BLOCK_INDEX);
        if (constantBuffer < 0 && m_Compute)
            constantBuffer = ActiveUniformValue(m_Api, m_Program, index, GL_UNIFORM_ATOMIC_COUNTER_BUFFER_INDEX);
    }

    bool endsInIndexZero = false;
    m_IsArray = IsArrayParameterName(m_Name.c_str(), m_Name.size(), size, &endsInIndexZero);
    m_ArraySize = std::max(size, 1);
    m_Base = m_Name;
    m_GlslBase = m_GlslName;
    if (m_IsArray) {
        if (m_ArraySize > kMaxArraySize) {
            ReportMessage("GLSL: array sizes larger than 99 not supported", 0, "", __LINE__, kReportError);
            m_ArraySize = kMaxArraySize;
        }
        if (endsInIndexZero)
            m_Base.resize(m_Base.size() - 3);
        if (m_GlslBase.size() >= 3 && m_GlslBase.compare(m_GlslBase.size() - 3, 3, "[0]") == 0)
            m_GlslBase.resize(m_GlslBase.size() - 3);
    }

    if (const ValueType* value = FindType(kValueTypes, type)) {
        AddValues(*value, location, constantBuffer);
    } else if (type == GL_FLOAT_MAT4 || type == GL_FLOAT_MAT3) {
        AddMatrices(type == GL_FLOAT_MAT4 ? 4 : 3, location, constantBuffer);
    } else if (type == GL_UNSIGNED_INT_ATOMIC_COUNTER) {
        AddCounter(location, constantBuffer);
    } else if (const SamplerType* sampler = FindType(kSamplerTypes, type)) {
        const int unit = static_cast<int>(m_Layout.GetTextureParams().size());
        m_Api.gl.glUniform1i(location, unit);
        m_Layout.AddTextureParam(unit, -1, m_Name.c_str(), sampler->dimension, m_Names);
    } else if (std::find(std::begin(kImageTypes), std::end(kImageTypes), type) != std::end(kImageTypes)) {
        GLint unit = 0;
        m_Api.gl.glGetUniformiv(m_Program, location, &unit);
        m_Layout.AddImageParam(GetFastPropertyIndex(m_Name.c_str()), unit);
    }
}

void UniformReflector::AddValues(const ValueType& type, GLint location, int constantBuffer)
{
    if (!m_IsArray) {
        m_Layout.AddVectorParam(m_Name.c_str(), location, type.baseType, type.columns, constantBuffer, m_Names);
        return;
    }
    const GLint baseLocation = Location(m_GlslBase);
    m_Layout.AddVectorParam(m_Base.c_str(), baseLocation >= 0 ? baseLocation : location, type.baseType, 0,
                            constantBuffer, m_Names);
    for (int element = 0; element < m_ArraySize; ++element) {
        const GLint elementLocation = baseLocation >= 0 ? Location(IndexedGlslName(m_GlslBase, element))
                                                        : location + kBlockArrayStride * element;
        m_Layout.AddVectorParam(ElementName(m_Base, element).c_str(), elementLocation, type.baseType, type.columns,
                                constantBuffer, m_Names);
    }
}

void UniformReflector::AddMatrices(int size, GLint location, int constantBuffer)
{
    if (!m_IsArray) {
        m_Layout.AddMatrixParam(m_Name.c_str(), location, kBaseFloat, size, size, constantBuffer, m_Names);
        return;
    }
    for (int element = 0; element < m_ArraySize; ++element)
        m_Layout.AddMatrixParam(ElementName(m_Base, element).c_str(), Location(IndexedGlslName(m_GlslBase, element)),
                                kBaseFloat, size, size, constantBuffer, m_Names);
}

void UniformReflector::AddCounter(GLint location, int counterBuffer)
{
    if (!m_Compute || m_Name.size() < kCounterSuffix.size() + 1 ||
        m_Name.compare(m_Name.size() - kCounterSuffix.size(), kCounterSuffix.size(), kCounterSuffix) != 0)
        return;
    const CounterBufferList& bindings = m_Layout.GetCounterBuffers();
    // The buffer index comes from the driver; one it did not list has no binding.
    if (counterBuffer < 0 || static_cast<size_t>(counterBuffer) >= bindings.size())
        return;
    m_Counters.push_back({m_Name.substr(0, m_Name.size() - kCounterSuffix.size()),
                          static_cast<int>(bindings[counterBuffer]), location});
}

void ReflectStorageBlocks(GLApi& api, GLuint program, GpuProgramParamLayout& layout, ShaderPropertyNameSet* names,
                          std::vector<PendingCounter>& counters)
{
    const GLint count = ProgramResourceCount(api, program, GL_SHADER_STORAGE_BLOCK);
    std::vector<StorageBlock> blocks;
    char buffer[kMaxNameLength] = {};
    for (GLint index = 0; index < count; ++index) {
        GLsizei length = 0;
        if (api.gl.glGetProgramResourceName)
            api.gl.glGetProgramResourceName(program, GL_SHADER_STORAGE_BLOCK, index, kMaxNameLength, &length, buffer);
        StorageBlock block = {NameFromBuffer(buffer, length),
                              ProgramResourceValue(api, program, GL_SHADER_STORAGE_BLOCK, index, GL_BUFFER_BINDING),
                              -1, 0};
        const auto counter = std::find_if(counters.begin(), counters.end(),
                                          [&](const PendingCounter& c) { return c.name == block.name; });
        if (counter != counters.end()) {
            block.counterBinding = counter->binding;
            block.counterOffset = counter->offset;
            counters.erase(counter);
        }
        blocks.push_back(std::move(block));
    }
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const StorageBlock& a, const StorageBlock& b) { return a.binding < b.binding; });
    for (const StorageBlock& block : blocks)
        layout.AddBufferParam(block.binding, block.name.c_str(), names, block.counterBinding, block.counterOffset);
    for (const PendingCounter& counter : counters)
        layout.AddBufferParam(-1, counter.name.c_str(), names, counter.binding, counter.offset);
}
} // namespace

void ReflectGlslProgramParams(GLApi& api, GLuint program, GpuProgramParamLayout& layout,
                              ShaderPropertyNameSet* names)
{
    const bool uniformBuffers = GetGpuCapsGLES().hasUniformBuffer;
    const bool compute = GetGpuCaps().hasComputeShader;
    if (uniformBuffers)
        ReflectUniformBlocks(api, program, layout);
    if (compute)
        ReflectCounterBuffers(api, program, layout);

    UniformReflector uniforms(api, program, layout, names, uniformBuffers, compute);
    GLint count = 0;
    api.gl.glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint index = 0; index < count; ++index)
        uniforms.Reflect(static_cast<GLuint>(index));

    if (compute)
        ReflectStorageBlocks(api, program, layout, names, uniforms.Counters());
}
