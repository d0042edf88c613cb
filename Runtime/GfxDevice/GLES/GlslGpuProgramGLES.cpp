#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GLES/DataBufferGLES.h"
#include "Runtime/GfxDevice/GLES/GLApi.h"
#include "Runtime/GfxDevice/GLES/GLTranslationTables.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GlslReflectionGLES.h"
#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"
#include "Runtime/GfxDevice/GLES/ProgramBinaryCacheGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/GpuProgramParamReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#ifndef GL_TESS_CONTROL_OUTPUT_VERTICES
#define GL_TESS_CONTROL_OUTPUT_VERTICES 0x8E75
#endif
#ifndef GL_GEOMETRY_INPUT_TYPE
#define GL_GEOMETRY_INPUT_TYPE 0x8917
#endif

const std::array<GlslVertexInput, kGlslVertexInputCount> kGlslVertexInputs = {{
    {"_glesVertex", "in_POSITION0", kShaderChannelVertex, 0},
    {"_glesColor", "in_COLOR0", kShaderChannelColor, 1},
    {"_glesNormal", "in_NORMAL0", kShaderChannelNormal, 2},
    {"_gles_unused__", "_gles_unused__", kShaderChannelNone, -1},
    {"_glesMultiTexCoord0", "in_TEXCOORD0", kShaderChannelTexCoord0, 3},
    {"_glesMultiTexCoord1", "in_TEXCOORD1", kShaderChannelTexCoord1, 4},
    {"_glesMultiTexCoord2", "in_TEXCOORD2", kShaderChannelTexCoord2, 5},
    {"_glesMultiTexCoord3", "in_TEXCOORD3", kShaderChannelTexCoord3, 6},
    // No mesh channel goes by the names of texture coordinates 4 to 7: they get a location only.
    {"_glesMultiTexCoord4", "in_TEXCOORD4", kShaderChannelNone, 7},
    {"_glesMultiTexCoord5", "in_TEXCOORD5", kShaderChannelNone, 8},
    {"_glesMultiTexCoord6", "in_TEXCOORD6", kShaderChannelNone, 9},
    {"_glesMultiTexCoord7", "in_TEXCOORD7", kShaderChannelNone, 10},
}};

namespace {
constexpr std::string_view kGlslStageTags[kGlslStageTextCount] = {"VERTEX", "FRAGMENT", "GEOMETRY", "HULL", "DOMAIN"};
// The order the blocks are taken out; each extraction works on what the previous ones left.
constexpr GlslStageText kGlslExtractionOrder[kGlslStageTextCount] = {
    kGlslStageTextVertex, kGlslStageTextFragment, kGlslStageTextGeometry, kGlslStageTextDomain, kGlslStageTextHull};
constexpr std::string_view kGlslTrimmed = " \n\t";
constexpr char kGlslUnknownShaderName[] = "<unknown>";

bool IsGlslSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool GlslTextContains(std::string_view text, std::string_view word)
{
    return text.find(word) != std::string_view::npos;
}

std::string_view GlslView(const EngineString& text)
{
    return {text.data(), text.size()};
}

EngineString TrimmedStage(std::string_view text)
{
    const size_t first = text.find_first_not_of(kGlslTrimmed);
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(kGlslTrimmed);
    return EngineString(text.data() + first, last - first + 1);
}

// An "#ifdef <tag>" directive still in the text after extraction has no "#endif".
bool HasUnterminatedStageBlock(std::string_view text, std::string_view tag)
{
    EngineString directive = "#ifdef ";
    directive.append(tag.data(), tag.size());
    for (size_t at = text.find(GlslView(directive)); at != std::string_view::npos;
         at = text.find(GlslView(directive), at + 1)) {
        const size_t after = at + directive.size();
        if (after == text.size() || IsGlslSpace(text[after]))
            return true;
    }
    return false;
}

// head + line + tail, with a line break after a head that lacks one so the line stays a line of its own.
EngineString InsertAfterLeadingDirectives(std::string_view text, std::string_view line)
{
    EngineString head;
    EngineString tail;
    SplitLeadingDirectives(text, head, tail);
    EngineString out = head;
    if (!head.empty() && head.back() != '\n' && head.back() != '\r')
        out += '\n';
    out.append(line.data(), line.size());
    out += tail;
    return out;
}

bool IsGlslESLevel(int level)
{
    return level >= kGfxLevelES2 && level <= kGfxLevelES31AEP;
}

int GlslGeometryInputTopology(GLint type)
{
    switch (type) {
    case GL_POINTS:
        return kPrimitivePoints;
    case GL_LINES:
        return kPrimitiveLines;
    case GL_LINE_STRIP:
        return kPrimitiveLineStrip;
    case GL_TRIANGLES:
        return kPrimitiveTriangles;
    case GL_TRIANGLE_STRIP:
        return kPrimitiveTriangleStrip;
    default:
        return -1;
    }
}

// Compiles one stage; 0 when the driver refuses it (its log is printed by the check).
GLuint CompileStage(GLApi& api, int stage, std::string_view text)
{
    return api.CreateShader(stage, text.data(), text.size());
}
// Bytes of one value-cache slot: a vector.
constexpr size_t kValueSlotBytes = 16;
// Value-parameter type of floats; every other type is an integer one.
constexpr int kFloatValueType = 0;

// Truncation toward zero, saturated: values out of the integer range (and NaN) have no defined conversion.
GLint TruncateToInt(float value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0f)
        return std::numeric_limits<GLint>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<GLint>::min();
    return GLint(value);
}
} // namespace

int CountOccurrences(std::string_view text, std::string_view word)
{
    if (word.empty())
        return 0;
    int count = 0;
    for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + word.size()))
        ++count;
    return count;
}

bool SplitGlslProgramText(std::string_view text, GlslStageTexts& stages, EngineString* error)
{
    GlslStageTexts blocks;
    EngineString common(text.data(), text.size());
    for (GlslStageText stage : kGlslExtractionOrder) {
        EngineString rest;
        blocks[stage] = ExtractIfdefBlocks(GlslView(common), kGlslStageTags[stage], &rest);
        common.swap(rest);
    }
    for (std::string_view tag : kGlslStageTags) {
        if (HasUnterminatedStageBlock(GlslView(common), tag)) {
            if (error)
                *error = FormatString("GLSL program text has an unterminated #ifdef %.*s block",
                                      static_cast<int>(tag.size()), tag.data());
            return false;
        }
    }
    for (int stage = 0; stage < kGlslStageTextCount; ++stage) {
        const EngineString& block = blocks[stage];
        // The optional stages get the common text only for a real block; one or two characters are a stray line.
        const bool withCommon = stage <= kGlslStageTextFragment || block.size() > 2;
        stages[stage] = TrimmedStage(GlslView(withCommon ? common + block : block));
    }
    return true;
}

void SplitLeadingDirectives(std::string_view text, EngineString& head, EngineString& tail)
{
    size_t at = 0;
    auto skipSpace = [&] {
        while (at < text.size() && IsGlslSpace(text[at]))
            ++at;
    };
    skipSpace();
    while (at < text.size() && text[at] == '#') {
        const size_t lineEnd = text.find_first_of("\r\n", at);
        at = lineEnd == std::string_view::npos ? text.size() : lineEnd;
        skipSpace();
    }
    head.assign(text.data(), at);
    tail.assign(text.data() + at, text.size() - at);
}

bool InsertAdrenoES3Define(std::string_view text, const GlslPatchOptions& options, EngineString& out)
{
    if (!options.adreno)
        return false;
    out = InsertAfterLeadingDirectives(text, kAdrenoES3Define);
    return true;
}

EngineString AddESDefaultVersion(std::string_view text, const GlslPatchOptions& options)
{
    EngineString out;
    if (options.esLevel && !GlslTextContains(text, "#version"))
        out = "#version 100\n";
    out.append(text.data(), text.size());
    return out;
}

EngineString PatchGlslVertexText(std::string_view text, const GlslPatchOptions& options)
{
    EngineString patched;
    if (InsertAdrenoES3Define(text, options, patched))
        return patched;
    return EngineString(text.data(), text.size());
}

EngineString PatchGlslFragmentText(std::string_view text, const GlslPatchOptions& options)
{
    if (!options.esLevel)
        return EngineString(text.data(), text.size());
    std::string_view precision;
    if (!GlslTextContains(text, "precision highp float") && !GlslTextContains(text, "precision mediump float"))
        precision = options.highpFragment ? "precision highp float;\n" : "precision mediump float;\n";
    const EngineString withPrecision = InsertAfterLeadingDirectives(text, precision);
    EngineString patched;
    if (InsertAdrenoES3Define(GlslView(withPrecision), options, patched))
        return patched;
    return withPrecision;
}

bool BindVertexAttributesGLES(GLApi& api, std::string_view vertexText, ShaderChannelMap& channels, GLuint program)
{
    const int maxAttributes = GetGpuCapsGLES().maxVertexAttributes;
    for (int input = 0; input < kGlslVertexInputCount; ++input) {
        const GlslVertexInput& entry = kGlslVertexInputs[input];
        if (entry.location < 0)
            continue;
        for (const char* name : {entry.firstName, entry.secondName}) {
            if (!GlslTextContains(vertexText, name))
                continue;
            if (entry.location >= maxAttributes) {
                ORBEL_ERROR("Shader uses too many vertex attributes for this platform");
                return false;
            }
            api.gl.glBindAttribLocation(program, static_cast<GLuint>(entry.location), name);
            if (entry.channel != kShaderChannelNone)
                channels.Bind(entry.channel, input);
        }
    }
    if (CountOccurrences(vertexText, "INTERNALTESSPOS") >= 2) {
        channels.Bind(kShaderChannelVertex, kVertexCompVertex);
        const char* name =
            GlslTextContains(vertexText, "in_INTERNALTESSPOS0") ? "in_INTERNALTESSPOS0" : "_glesInternalTessPos";
        api.gl.glBindAttribLocation(program, 0, name);
    }
    if (CountOccurrences(vertexText, "TANGENT") >= 2) {
        for (int input = 6; input <= 26; ++input) {
            if (channels.channels[input] != kShaderChannelNone)
                continue;
            channels.Bind(kShaderChannelTangent, input);
            const char* name = GlslTextContains(vertexText, "in_TANGENT0") ? "in_TANGENT0" : "_glesTANGENT";
            api.gl.glBindAttribLocation(program, static_cast<GLuint>(input - 1), name);
            break;
        }
    }
    return true;
}

bool IsProgramBinaryFormatSupported(GLApi& api, GLenum format)
{
    const std::vector<GLint> formats = GetProgramBinaryFormats(api);
    return std::find(formats.begin(), formats.end(), static_cast<GLint>(format)) != formats.end();
}

GlslGpuProgramGLES::GlslGpuProgramGLES(std::string_view text, GpuProgramInfo& info, const char* name)
{
    m_Stage = kProgramKind;
    if (text.empty())
        return;
    m_NotSupported = 1;
    const char* shownName = name && name[0] ? name : kGlslUnknownShaderName;
    m_Api = GetCurrentGLApi();
    if (m_Api == nullptr || !Create(text, *info.CreateChannelMap())) {
        PrintToLog("Note: Creation of internal variant of shader '%s' failed.\n", shownName);
        return;
    }
    GpuProgramParamLayout& layout = *info.CreateParamLayout();
    FillParams(layout);
    const size_t textureCount = layout.GetTextureParams().size();
    if (textureCount > static_cast<size_t>(std::max(GetGpuCaps().maxTexUnits, 0))) {
        PrintToLog("Warning: Shader '%s' exceeds the number of texture image units, marking as unsupported.\n",
                   shownName);
        return;
    }
    m_NotSupported = 0;
}

GlslGpuProgramGLES::~GlslGpuProgramGLES()
{
    if (m_Api == nullptr || GetCurrentGLApi() != m_Api)
        return;
    DeleteShaders();
    Api().DeleteProgram(m_Program);
}

void GlslGpuProgramGLES::DeleteShaders()
{
    for (GLuint& shader : m_Shaders)
        if (shader != 0)
            Api().DeleteShader(shader);
    std::fill(std::begin(m_Shaders), std::end(m_Shaders), 0u);
}

GlslPatchOptions GlslGpuProgramGLES::PatchOptions() const
{
    const GpuCapsGLES& caps = GetGpuCapsGLES();
    GlslPatchOptions options;
    options.esLevel = IsGlslESLevel(Api().GetLevel());
    options.highpFragment = caps.hasHighpFragment;
    options.adreno = caps.isAdreno;
    return options;
}

bool GlslGpuProgramGLES::Create(std::string_view text, ShaderChannelMap& channels)
{
    m_Stage = kProgramKind;
    GlslStageTexts stages;
    EngineString error;
    if (!SplitGlslProgramText(text, stages, &error)) {
        ORBEL_ERROR(error.c_str());
        return false;
    }
    return CreateFromStages(stages, channels);
}

bool GlslGpuProgramGLES::CreateFromStages(const GlslStageTexts& stages, ShaderChannelMap& channels)
{
    m_CacheFileName.clear();
    if (GetGpuCapsGLES().canUseProgramBinaryCache && IsProgramBinaryCacheOpen())
        m_CacheFileName =
            GetProgramCacheFileName(GlslView(stages[kGlslStageTextVertex]), GlslView(stages[kGlslStageTextFragment]),
                                    GlslView(stages[kGlslStageTextGeometry]), GlslView(stages[kGlslStageTextHull]),
                                    GlslView(stages[kGlslStageTextDomain]));
    // A missed cache load must leave the map as it was: binding twice would move the tangent to the next free input,
    // so that the stored binary and a later load of it disagree on its location.
    ShaderChannelMap cached = channels;
    if (LoadFromCache(stages, cached))
        channels = cached;
    else if (!CompileAndLink(stages, channels))
        return false;
    return ReadPostLinkProperties(stages);
}

bool GlslGpuProgramGLES::LoadFromCache(const GlslStageTexts& stages, ShaderChannelMap& channels)
{
    if (m_CacheFileName.empty())
        return false;
    GLuint program = Api().CreateProgram();
    if (BindVertexAttributesGLES(Api(), GlslView(stages[kGlslStageTextVertex]), channels, program) &&
        LoadCachedProgramBinary(Api(), program, GlslView(m_CacheFileName)) == ProgramBinaryResult::kAccepted) {
        m_Program = program;
        return true;
    }
    Api().DeleteProgram(program);
    return false;
}

GLuint GlslGpuProgramGLES::PrepareVertexShaderGLES(std::string_view text)
{
    if (!GetGpuCapsGLES().hasVertexTextures &&
        (GlslTextContains(text, "texture2D") || GlslTextContains(text, "tex2D"))) {
        ORBEL_ERROR("GLES20: vprog textures are used, but not supported.\n");
        return 0;
    }
    return CompileStage(Api(), kGLShaderStageVertex, GlslView(PatchGlslVertexText(text, PatchOptions())));
}

GLuint GlslGpuProgramGLES::PrepareFragmentShaderGLES(std::string_view text)
{
    return CompileStage(Api(), kGLShaderStageFragment, GlslView(PatchGlslFragmentText(text, PatchOptions())));
}

bool GlslGpuProgramGLES::CompileAndLink(const GlslStageTexts& stages, ShaderChannelMap& channels)
{
    const GlslPatchOptions options = PatchOptions();
    const GpuCapsGLES& caps = GetGpuCapsGLES();
    const EngineString vertexText = AddESDefaultVersion(GlslView(stages[kGlslStageTextVertex]), options);
    const EngineString fragmentText = AddESDefaultVersion(GlslView(stages[kGlslStageTextFragment]), options);
    DeleteShaders();
    if (!stages[kGlslStageTextVertex].empty() &&
        !(m_Shaders[kSlotVertex] = PrepareVertexShaderGLES(GlslView(vertexText))))
        return false;
    if (!stages[kGlslStageTextFragment].empty())
        m_Shaders[kSlotFragment] = PrepareFragmentShaderGLES(GlslView(fragmentText));
    const std::string_view geometry = GlslView(stages[kGlslStageTextGeometry]);
    if (!geometry.empty() && caps.hasGeometryShader)
        m_Shaders[kSlotGeometry] = CompileStage(Api(), kGLShaderStageGeometry, geometry);
    if (caps.hasTessellation) {
        if (!stages[kGlslStageTextHull].empty())
            m_Shaders[kSlotHull] = CompileStage(Api(), kGLShaderStageTessControl, GlslView(stages[kGlslStageTextHull]));
        if (!stages[kGlslStageTextDomain].empty())
            m_Shaders[kSlotDomain] =
                CompileStage(Api(), kGLShaderStageTessEvaluation, GlslView(stages[kGlslStageTextDomain]));
    }
    bool compiled = true;
    for (int slot = kSlotVertex; slot < kSlotCount; ++slot) {
        if (m_Shaders[slot] != 0 && !Api().CheckShader(m_Shaders[slot])) {
            m_Shaders[slot] = 0;
            compiled = false;
        }
    }
    if (!compiled) {
        DeleteShaders();
        return false;
    }
    GLuint program =
        Api().CreateProgramFromShaders(m_Shaders[kSlotVertex], m_Shaders[kSlotHull], m_Shaders[kSlotDomain],
                                       m_Shaders[kSlotGeometry], m_Shaders[kSlotFragment]);
    // Too many attributes is reported; the driver still places what it can.
    BindVertexAttributesGLES(Api(), GlslView(stages[kGlslStageTextVertex]), channels, program);
    Api().LinkProgram(program);
    if (!Api().CheckProgram(program))
        return false;
    m_Program = program;
    if (!m_CacheFileName.empty())
        StoreProgramBinary(Api(), m_Program, GlslView(m_CacheFileName));
    return true;
}

bool GlslGpuProgramGLES::ReadPostLinkProperties(const GlslStageTexts& stages)
{
    m_HasStage[kSlotVertex] = m_HasStage[kSlotFragment] = true;
    m_HasStage[kSlotGeometry] = !stages[kGlslStageTextGeometry].empty();
    m_HasStage[kSlotHull] = !stages[kGlslStageTextHull].empty();
    m_HasStage[kSlotDomain] = !stages[kGlslStageTextDomain].empty();
    if (m_HasStage[kSlotHull]) {
        GLint vertices = 0;
        Api().gl.glGetProgramiv(m_Program, GL_TESS_CONTROL_OUTPUT_VERTICES, &vertices);
        m_HullOutputVertices = vertices;
    }
    if (m_HasStage[kSlotGeometry]) {
        GLint type = 0;
        Api().gl.glGetProgramiv(m_Program, GL_GEOMETRY_INPUT_TYPE, &type);
        const int topology = GlslGeometryInputTopology(type);
        if (topology < 0) {
            ORBEL_ERROR("GLSL shader program has a geometry shader with unsupported primitive input type");
            Api().DeleteProgram(m_Program);
            m_Program = 0;
            return false;
        }
        m_GeometryInputTopology = topology;
    }
    return true;
}

void GlslGpuProgramGLES::FillParams(GpuProgramParamLayout& layout)
{
    // Reflection sets sampler units on the program, so it must be current.
    Api().UseProgram(m_Program, m_HasStage[kSlotHull] || m_HasStage[kSlotDomain]);
    ReflectGlslProgramParams(Api(), m_Program, layout, nullptr);
    if (GfxDeviceGLES* device = GetGfxDeviceGLES())
        for (const ConstantBufferParameters& block : layout.GetConstantBuffers())
            device->AddConstantBufferByID(block.name, block.size);
    layout.EnsureBuilt();
    // One slot per location of a loose one-row value; the locations are the driver's, kept small by it.
    int highest = -1;
    for (const ValueParameter& param : layout.GetValueParams())
        if (!param.isMatrix && param.rows == 1 && param.arraySize == 1)
            highest = std::max<int>(highest, param.offset);
    m_ValueCache.clear();
    m_ValueCache.resize_initialized(size_t(highest + 1) * kValueSlotBytes, 0xFF);
}

void GlslGpuProgramGLES::ApplyGpuProgram(const GpuProgramParamLayout& layout, const uint8_t* buffer, size_t bufferSize)
{
    if (m_Api == nullptr || m_Program == 0)
        return;
    const bool tessellation = m_HasStage[kSlotHull] || m_HasStage[kSlotDomain];
    Api().UseProgram(m_Program, tessellation);
    if (tessellation)
        Api().SetPatchVertices(m_HullOutputVertices);
    if (buffer != nullptr && !ApplyParams(layout, buffer, bufferSize))
        ORBEL_ERROR("GLSL program parameters run past their buffer or name no parameter; the rest is not applied.");
}

bool GlslGpuProgramGLES::ApplyParams(const GpuProgramParamLayout& layout, const uint8_t* buffer, size_t bufferSize)
{
    GpuProgramParamReader reader(buffer, bufferSize);
    if (!ReadParamValueGroup(
            reader, layout.GetValueParams(),
            [this](const ValueParameter& param, const uint8_t* value) { SetLooseValue(param, value); }))
        return false;
    GfxDeviceGLES* device = GetGfxDeviceGLES();
    for (const ConstantBufferParameters& block : layout.GetConstantBuffers()) {
        const int entry = device ? device->GetConstantBuffers().FindBuffer(block.name, block.bindSlot, block.size) : -1;
        if (!ReadParamValueGroup(reader, block.values,
                                 [this, entry](const ValueParameter& param, const uint8_t* value) {
                                     SetBlockValue(entry, param, value);
                                 }))
            return false;
    }
    if (device == nullptr)
        return true;
    if (!ReadParamTextureSection(reader, *device, kSlotFragment))
        return false;
    // Storage buffers by compute-buffer ID; atomic counters come with the compute operations.
    const dynamic_array<BufferParameter>& buffers = layout.GetBufferParams();
    for (;;) {
        int32_t index, id;
        if (!reader.ReadInt(index))
            return false;
        if (index == -1)
            return true;
        if (index < 0 || size_t(index) >= buffers.size() || !reader.ReadInt(id))
            return false;
        const auto found = device->GetComputeBufferMap().find(ComputeBufferID(id));
        if (id != 0 && buffers[size_t(index)].bindIndex >= 0 && found != device->GetComputeBufferMap().end() &&
            found->second != nullptr)
            Api().gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, GLuint(buffers[size_t(index)].bindIndex),
                                      found->second->GetGLName());
    }
}

void GlslGpuProgramGLES::SetLooseValue(const ValueParameter& param, const uint8_t* value)
{
    const GLint location = param.offset;
    float floats[16];
    if (param.isMatrix || param.arraySize != 1) {
        std::memcpy(floats, value, sizeof(floats));
        if (param.rows == 3 && param.columns == 3) {
            float upperLeft[9];
            for (int column = 0; column < 3; ++column)
                std::copy(floats + column * 4, floats + column * 4 + 3, upperLeft + column * 3);
            Api().gl.glUniformMatrix3fv(location, 1, GL_FALSE, upperLeft);
        } else {
            Api().gl.glUniformMatrix4fv(location, 1, GL_FALSE, floats);
        }
        return;
    }
    const int columns = param.columns;
    if (columns < 1 || columns > 4)
        return;
    const size_t bytes = size_t(columns) * sizeof(float);
    if (location >= 0 && size_t(location) < m_ValueCache.size() / kValueSlotBytes) {
        uint8_t* slot = m_ValueCache.data() + size_t(location) * kValueSlotBytes;
        if (std::memcmp(slot, value, bytes) == 0)
            return;
        std::memcpy(slot, value, bytes);
    }
    std::memcpy(floats, value, bytes);
    if (param.type == kFloatValueType) {
        using Send = decltype(Api().gl.glUniform1fv);
        const Send send[] = {Api().gl.glUniform1fv, Api().gl.glUniform2fv, Api().gl.glUniform3fv,
                             Api().gl.glUniform4fv};
        send[columns - 1](location, 1, floats);
        return;
    }
    GLint integers[4];
    for (int i = 0; i < columns; ++i)
        integers[i] = TruncateToInt(floats[i]);
    using Send = decltype(Api().gl.glUniform1iv);
    const Send send[] = {Api().gl.glUniform1iv, Api().gl.glUniform2iv, Api().gl.glUniform3iv, Api().gl.glUniform4iv};
    send[columns - 1](location, 1, integers);
}

void GlslGpuProgramGLES::SetBlockValue(int entry, const ValueParameter& param, const uint8_t* value)
{
    GfxDeviceGLES* device = GetGfxDeviceGLES();
    if (entry < 0 || device == nullptr)
        return;
    GLConstantBufferList& blocks = device->GetConstantBuffers();
    // A matrix's columns are 16 bytes apart in a block too: a 3x3 takes the first three columns.
    if (param.isMatrix) {
        blocks.SetData(entry, param.offset, value, int(std::min<int>(param.columns, 4) * kValueSlotBytes));
        return;
    }
    const int columns = std::clamp<int>(param.columns, 0, 4);
    if (param.type == kFloatValueType) {
        blocks.SetData(entry, param.offset, value, columns * int(sizeof(float)));
        return;
    }
    float floats[4];
    std::memcpy(floats, value, sizeof(floats));
    int32_t integers[4];
    for (int i = 0; i < 4; ++i)
        integers[i] = TruncateToInt(floats[i]);
    blocks.SetData(entry, param.offset, integers, columns * int(sizeof(int32_t)));
}

GpuProgram* CreateGlslGpuProgramGLES(int, const void* text, size_t size, GpuProgramInfo& info)
{
    // The device layer deletes programs with delete.
    return new GlslGpuProgramGLES(std::string_view(static_cast<const char*>(text), text ? size : 0), info,
                                  info.GetShaderName());
}

GpuProgram* GfxDeviceGLES::CreateGpuProgram(int programType, const void* compiledData, size_t dataSize,
                                            GpuProgramInfo& info)
{
    return GfxDevice::CreateGpuProgram(programType, compiledData, dataSize, info);
}
