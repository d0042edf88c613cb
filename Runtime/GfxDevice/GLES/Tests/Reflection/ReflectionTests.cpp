#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/GLES/GlslReflectionGLES.h"
#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/GLApiFixture.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/GfxDeviceD3D11/Tests/Support/NameLookup.h"

#include <string>

namespace reflection_tests {

namespace {
const char kVertexSource[] = "#version 450\n"
                             "layout(location = 0) in vec4 position;\n"
                             "out vec4 tint;\n"
                             "void main() { tint = position; gl_Position = position; }\n";
const char kFragmentHead[] = "#version 450\n"
                             "in vec4 tint;\n"
                             "out vec4 color;\n";

// The layout's names are property-name indexes, as the shader module's lookup gives them.
class FastNameLookup : public NameLookup
{
public:
    int GetPropertyNameID(const char* name) const override { return GetFastPropertyIndex(name); }
};

int Name(const char* name)
{
    return GetFastPropertyIndex(name);
}

std::string NameText(int index)
{
    return FastPropertyName::FromIndex(index).GetName();
}

template <typename List>
const auto* FindByName(const List& list, const char* name)
{
    for (const auto& entry : list)
        if (entry.name == Name(name))
            return &entry;
    return static_cast<decltype(&list[0])>(nullptr);
}

class GLReflectionTest : public GLApiFixture
{
protected:
    void SetUp() override
    {
        GLApiFixture::SetUp();
        InitializeFastPropertyNames();
        m_SavedLookup = GetShaderPropertyLookup();
        SetShaderPropertyLookup(&m_Lookup);
        // Buffer parameters go to their bind index on the OpenGL core kind only.
        m_Device.SetRendererKind(kGfxRendererOpenGLCore);
        SetRealGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        if (m_Program != 0)
            api.DeleteProgram(m_Program);
        SetRealGfxDevice(nullptr);
        SetShaderPropertyLookup(m_SavedLookup);
        CleanupFastPropertyNames();
    }

    GLuint Compile(int stage, const std::string& text)
    {
        GLuint shader = api.CreateShader(stage, text.data(), text.size());
        EXPECT_TRUE(api.CheckShader(shader)) << text;
        return shader;
    }

    // Links the common vertex stage with a fragment stage of the head and the body, and makes it current.
    GLuint LinkFragment(const std::string& body)
    {
        GLuint vertex = Compile(kGLShaderStageVertex, kVertexSource);
        GLuint fragment = Compile(kGLShaderStageFragment, kFragmentHead + body);
        m_Program = api.CreateProgramFromShaders(vertex, 0, 0, 0, fragment);
        api.LinkProgram(m_Program);
        api.DeleteShader(vertex);
        api.DeleteShader(fragment);
        EXPECT_TRUE(api.CheckProgram(m_Program));
        api.UseProgram(m_Program, false);
        return m_Program;
    }

    GLuint LinkCompute(const std::string& text)
    {
        GLuint shader = Compile(kGLShaderStageCompute, text);
        m_Program = api.CreateComputeProgram(shader);
        api.LinkProgram(m_Program);
        api.DeleteShader(shader);
        EXPECT_TRUE(api.CheckProgram(m_Program));
        api.UseProgram(m_Program, false);
        return m_Program;
    }

    void Reflect() { ReflectGlslProgramParams(api, m_Program, layout, &names); }

    GLint Location(const char* name) { return api.gl.glGetUniformLocation(m_Program, name); }

    // A loose value or matrix entered under the name at the location of the GLSL uniform.
    void ExpectLooseValue(const char* entered, const char* glsl, int type, int rows, int columns, bool matrix)
    {
        SCOPED_TRACE(entered);
        const ValueParameter* value = FindByName(layout.GetValueParams(), entered);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->type, type);
        EXPECT_EQ(value->rows, rows);
        EXPECT_EQ(value->columns, columns);
        EXPECT_EQ(value->isMatrix, matrix ? 1 : 0);
        EXPECT_EQ(value->offset, Location(glsl));
        EXPECT_GE(value->offset, 0);
    }

    // The buffer parameter at the list index; a null name expects an unused entry.
    void ExpectBuffer(size_t index, const char* name, int bindIndex, int counterBinding, int counterOffset)
    {
        SCOPED_TRACE(index);
        const dynamic_array<BufferParameter>& buffers = layout.GetBufferParams();
        ASSERT_LT(index, buffers.size());
        EXPECT_EQ(buffers[index].name, name ? Name(name) : -1);
        EXPECT_EQ(buffers[index].bindIndex, bindIndex);
        EXPECT_EQ(buffers[index].extra0, counterBinding);
        EXPECT_EQ(buffers[index].extra1, counterOffset);
    }

    RecordingGfxDevice m_Device;
    FastNameLookup m_Lookup;
    const ShaderPropertyLookup* m_SavedLookup = nullptr;
    GLuint m_Program = 0;
    GpuProgramParamLayout layout;
    ShaderPropertyNameSet names;
};

TEST_F(GLReflectionTest, Samplers_GetUnitsInListOrderSetOnTheProgram_AndLoseTheShadowComparePrefix)
{
    LinkFragment("uniform sampler2D _MainTex;\n"
                 "uniform sampler2DShadow hlslcc_zcmp_ShadowMap;\n"
                 "uniform sampler3D _Volume;\n"
                 "uniform samplerCube _Sky;\n"
                 "void main() { color = texture(_MainTex, tint.xy) + texture(hlslcc_zcmp_ShadowMap, tint.xyz)\n"
                 "    + texture(_Volume, tint.xyz) + texture(_Sky, tint.xyz); }\n");
    GLCallRecorder recorder(api.gl);
    Reflect();

    const dynamic_array<TextureParameter>& textures = layout.GetTextureParams();
    ASSERT_EQ(textures.size(), 4u);
    EXPECT_EQ(recorder.Count("glUniform1i"), 4u);
    for (size_t unit = 0; unit < textures.size(); ++unit) {
        EXPECT_EQ(textures[unit].bindIndex, static_cast<int>(unit));
        EXPECT_EQ(textures[unit].samplerIndex, -1);
    }
    const struct
    {
        const char* entered;
        const char* glsl;
        int dimension;
    } cases[] = {
        {"_MainTex", "_MainTex", kTexDim2D},
        {"_ShadowMap", "hlslcc_zcmp_ShadowMap", kTexDim2D},
        {"_Volume", "_Volume", kTexDim3D},
        {"_Sky", "_Sky", kTexDimCube},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entered);
        const TextureParameter* texture = FindByName(textures, c.entered);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->dimension, c.dimension);
        GLint unit = -1;
        api.gl.glGetUniformiv(m_Program, Location(c.glsl), &unit);
        EXPECT_EQ(unit, texture->bindIndex);
        EXPECT_EQ(names.count(Name(c.entered)), 1u);
    }
    EXPECT_EQ(FindByName(textures, "hlslcc_zcmp_ShadowMap"), nullptr);
}

TEST_F(GLReflectionTest, ValueTypes_GiveBaseTypeAndColumns)
{
    LinkFragment("uniform float _F1;\n"
                 "uniform vec3 _F3;\n"
                 "uniform ivec2 _I2;\n"
                 "uniform uvec4 _U4;\n"
                 "uniform bvec3 _B3;\n"
                 "void main() { color = vec4(_F1) + vec4(_F3, 0.0) + vec4(_I2, 0.0, 0.0) + vec4(_U4)\n"
                 "    + vec4(_B3, 0.0); }\n");
    Reflect();
    const struct
    {
        const char* name;
        int type;
        int columns;
    } cases[] = {{"_F1", 0, 1}, {"_F3", 0, 3}, {"_I2", 1, 2}, {"_U4", 5, 4}, {"_B3", 2, 3}};
    EXPECT_EQ(layout.GetValueParams().size(), std::size(cases));
    for (const auto& c : cases)
        ExpectLooseValue(c.name, c.name, c.type, 1, c.columns, false);
}

TEST_F(GLReflectionTest, LooseArray_EntersItsBaseWithoutColumnsThenEachElementAtItsLocation)
{
    LinkFragment("uniform vec4 vals[3];\n"
                 "uniform int pick;\n"
                 "void main() { color = vals[pick] + tint; }\n");
    Reflect();
    const dynamic_array<ValueParameter>& values = layout.GetValueParams();
    const ValueParameter* base = FindByName(values, "vals");
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->columns, 0);
    EXPECT_EQ(base->offset, Location("vals[0]"));
    const char* elements[] = {"vals0", "vals1", "vals2"};
    for (int n = 0; n < 3; ++n) {
        const ValueParameter* element = FindByName(values, elements[n]);
        ASSERT_NE(element, nullptr) << elements[n];
        EXPECT_EQ(element->columns, 4);
        EXPECT_EQ(element->offset, Location(("vals[" + std::to_string(n) + "]").c_str()));
        EXPECT_GE(element->offset, 0);
    }
    EXPECT_EQ(FindByName(values, "vals[0]"), nullptr);
    EXPECT_EQ(FindByName(values, "vals3"), nullptr);
}

TEST_F(GLReflectionTest, BlockArray_EntersElementsAtSixteenByteSteps_AndTheBlockAsAConstantBuffer)
{
    LinkFragment("layout(std140) uniform Props { vec4 head; float vals[3]; };\n"
                 "uniform int pick;\n"
                 "void main() { color = head + vec4(vals[pick]) + tint; }\n");
    GLCallRecorder recorder(api.gl);
    Reflect();

    const ConstantBufferList& buffers = layout.GetConstantBuffers();
    ASSERT_EQ(buffers.size(), 1u);
    EXPECT_EQ(buffers[0].name, Name("Props"));
    EXPECT_EQ(buffers[0].bindSlot, 0);
    GLint size = 0;
    api.gl.glGetActiveUniformBlockiv(m_Program, 0, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
    EXPECT_EQ(buffers[0].size, size);
    EXPECT_EQ(recorder.Count("glUniformBlockBinding", {m_Program, 0, 0}), 1u);

    const dynamic_array<ValueParameter>& members = buffers[0].values;
    const ValueParameter* head = FindByName(members, "head");
    const ValueParameter* base = FindByName(members, "vals");
    ASSERT_NE(head, nullptr);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(head->offset, 0);
    const int o = base->offset;
    EXPECT_EQ(o, 16);
    EXPECT_EQ(base->columns, 0);
    const char* elements[] = {"vals0", "vals1", "vals2"};
    for (int n = 0; n < 3; ++n) {
        const ValueParameter* element = FindByName(members, elements[n]);
        ASSERT_NE(element, nullptr) << elements[n];
        EXPECT_EQ(element->offset, o + 16 * n);
        EXPECT_EQ(element->columns, 1);
    }
    // Only the loose "pick" stays outside the block.
    ASSERT_EQ(layout.GetValueParams().size(), 1u);
    EXPECT_EQ(layout.GetValueParams()[0].name, Name("pick"));
}

TEST_F(GLReflectionTest, ArrayAbove99_Enters99ElementsWithOneError)
{
    LinkFragment("uniform float big[120];\n"
                 "uniform int pick;\n"
                 "void main() { color = vec4(big[pick]) + tint; }\n");
    ReportCapture capture;
    Reflect();
    const std::string& text = capture.Finish();
    const std::string error = "GLSL: array sizes larger than 99 not supported";
    const size_t first = text.find(error);
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(error, first + 1), std::string::npos) << text;

    const dynamic_array<ValueParameter>& values = layout.GetValueParams();
    // The base, 99 elements and "pick".
    EXPECT_EQ(values.size(), 101u);
    const ValueParameter* last = FindByName(values, "big98");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->offset, Location("big[98]"));
    EXPECT_EQ(FindByName(values, "big99"), nullptr);
}

TEST_F(GLReflectionTest, Matrices_AndMatrixArrays_EnterPerElementAtTheirLocations)
{
    LinkFragment("uniform mat4 _M4;\n"
                 "uniform mat3 _M3;\n"
                 "uniform mat4 _M4s[2];\n"
                 "uniform mat3 _M3s[2];\n"
                 "void main() { color = _M4 * tint + vec4(_M3 * tint.xyz, 0.0) + _M4s[0] * _M4s[1] * tint\n"
                 "    + vec4(_M3s[0] * _M3s[1] * tint.xyz, 0.0); }\n");
    Reflect();
    const struct
    {
        const char* entered;
        const char* glsl;
        int size;
    } cases[] = {{"_M4", "_M4", 4},       {"_M3", "_M3", 3},       {"_M4s0", "_M4s[0]", 4},
                 {"_M4s1", "_M4s[1]", 4}, {"_M3s0", "_M3s[0]", 3}, {"_M3s1", "_M3s[1]", 3}};
    EXPECT_EQ(layout.GetValueParams().size(), std::size(cases));
    for (const auto& c : cases)
        ExpectLooseValue(c.entered, c.glsl, 0, c.size, c.size, true);
}

TEST_F(GLReflectionTest, LightUniforms_AreRemapped_AndGLNamesAreNotEntered)
{
    LinkFragment("struct LightSource { vec4 diffuse; vec4 position; };\n"
                 "struct LightModel { vec4 ambient; };\n"
                 "uniform LightSource _glesLightSource[2];\n"
                 "uniform LightModel _glesLightModel;\n"
                 "void main() { color = _glesLightSource[0].diffuse + _glesLightSource[1].diffuse\n"
                 "    + _glesLightSource[0].position + _glesLightSource[1].position + _glesLightModel.ambient\n"
                 "    + vec4(gl_DepthRange.near, gl_DepthRange.far, gl_DepthRange.diff, 0.0); }\n");
    // The driver lists the built-in depth range among the active uniforms.
    GLint count = 0;
    api.gl.glGetProgramiv(m_Program, GL_ACTIVE_UNIFORMS, &count);
    bool listsBuiltins = false;
    for (GLint index = 0; index < count; ++index) {
        char name[256] = {};
        GLint size = 0;
        GLenum type = 0;
        api.gl.glGetActiveUniform(m_Program, index, sizeof(name), nullptr, &size, &type, name);
        listsBuiltins |= std::string(name).rfind("gl_", 0) == 0;
    }
    Reflect();

    const char* entered[] = {"orbel_LightColor0", "orbel_LightColor1", "orbel_LightPosition0", "orbel_LightPosition1",
                             "glstate_lightmodel_ambient"};
    const dynamic_array<ValueParameter>& values = layout.GetValueParams();
    EXPECT_EQ(values.size(), std::size(entered));
    for (const char* name : entered)
        EXPECT_NE(FindByName(values, name), nullptr) << name;
    for (const ValueParameter& value : values)
        EXPECT_NE(NameText(value.name).rfind("gl_", 0), 0u) << NameText(value.name);
    if (!listsBuiltins)
        GTEST_SKIP() << "the driver lists no built-in uniform; the gl_ names were not exercised";
}

const char kCounterProgram[] = "#version 450\n"
                               "layout(local_size_x = 1) in;\n"
                               "layout(std430, binding = 1) buffer Particles { vec4 data[]; };\n"
                               "layout(binding = 3, offset = 4) uniform atomic_uint Particles_counter;\n"
                               "layout(binding = 2, rgba8) uniform writeonly image2D _Output;\n"
                               "void main() {\n"
                               "    uint slot = atomicCounterIncrement(Particles_counter);\n"
                               "    data[slot] = vec4(1.0);\n"
                               "    imageStore(_Output, ivec2(slot), vec4(1.0));\n"
                               "}\n";

TEST_F(GLReflectionTest, StorageBlockWithItsCounter_IsOneBufferParameter_AndImagesKeepTheirUnits)
{
    ASSERT_TRUE(GetGpuCaps().hasComputeShader);
    LinkCompute(kCounterProgram);
    Reflect();

    ASSERT_EQ(layout.GetCounterBuffers().size(), 1u);
    EXPECT_EQ(layout.GetCounterBuffers()[0], 3u);
    ASSERT_EQ(layout.GetBufferParams().size(), 2u);
    ExpectBuffer(0, nullptr, 0, -1, -1);
    ExpectBuffer(1, "Particles", 1, 3, 4);
    // The counter is no value of its own.
    EXPECT_EQ(FindByName(layout.GetValueParams(), "Particles_counter"), nullptr);

    ASSERT_EQ(layout.GetImageParams().size(), 1u);
    EXPECT_EQ(layout.GetImageParams()[0].name, Name("_Output"));
    EXPECT_EQ(layout.GetImageParams()[0].unit, 2);
}

TEST_F(GLReflectionTest, CounterWithoutBlock_IsEnteredWithoutBindIndex)
{
    // Elsewhere than on the core kinds the layout appends, so the entry itself shows.
    m_Device.SetRendererKind(kGfxRendererNull);
    LinkCompute("#version 450\n"
                "layout(local_size_x = 1) in;\n"
                "layout(binding = 0, offset = 8) uniform atomic_uint Lonely_counter;\n"
                "void main() { atomicCounterIncrement(Lonely_counter); }\n");
    Reflect();
    ASSERT_EQ(layout.GetBufferParams().size(), 1u);
    ExpectBuffer(0, "Lonely", -1, 0, 8);
}

TEST_F(GLReflectionTest, StorageBlocksAtBindingsZeroAndTwo_EnterTwoParametersThere)
{
    LinkCompute("#version 450\n"
                "layout(local_size_x = 1) in;\n"
                "layout(std430, binding = 2) buffer Second { uint b[]; };\n"
                "layout(std430, binding = 0) buffer First { uint a[]; };\n"
                "void main() { b[0] = a[0]; }\n");
    Reflect();
    ASSERT_EQ(layout.GetBufferParams().size(), 3u);
    ExpectBuffer(0, "First", 0, -1, 0);
    ExpectBuffer(1, nullptr, 0, -1, -1);
    ExpectBuffer(2, "Second", 2, -1, 0);
}

TEST_F(GLReflectionTest, WithoutComputeCapability_NoCounterOrStorageQueries)
{
    LinkCompute(kCounterProgram);
    GetGpuCaps().hasComputeShader = false;
    GLCallRecorder recorder(api.gl);
    Reflect();
    EXPECT_EQ(recorder.Count("glGetProgramInterfaceiv"), 0u);
    EXPECT_TRUE(layout.GetCounterBuffers().empty());
    EXPECT_TRUE(layout.GetBufferParams().empty());
    // The image is still entered.
    EXPECT_EQ(layout.GetImageParams().size(), 1u);
}

PFNGLGETACTIVEUNIFORMPROC g_RealGetActiveUniform = nullptr;
// A driver claiming a name longer than the buffer it was given.
void GetActiveUniformOverlong(GLuint program, GLuint index, GLsizei bufSize, GLsizei* length, GLint* size,
                              GLenum* type, GLchar* name)
{
    g_RealGetActiveUniform(program, index, bufSize, length, size, type, name);
    if (length)
        *length = bufSize * 4;
}

TEST_F(GLReflectionTest, NameLengthBeyondTheBuffer_KeepsTheTextTheDriverWrote)
{
    LinkFragment("uniform vec4 _Tint;\n"
                 "void main() { color = _Tint + tint; }\n");
    g_RealGetActiveUniform = api.gl.glGetActiveUniform;
    api.gl.glGetActiveUniform = &GetActiveUniformOverlong;
    Reflect();
    api.gl.glGetActiveUniform = g_RealGetActiveUniform;
    ASSERT_EQ(layout.GetValueParams().size(), 1u);
    EXPECT_EQ(layout.GetValueParams()[0].name, Name("_Tint"));
}
} // namespace

} // namespace reflection_tests
