#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/OpenGL/GLSLProgramGL.h"
#include "Runtime/GfxDevice/OpenGL/Tests/Support/LegacyDeviceFixture.h"
#include "Runtime/GfxDeviceD3D11/Tests/Support/NameLookup.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {
const char kReflectedProgram[] = "#version 120\n"
                                 "uniform vec4 lights[3];\n"
                                 "uniform float x[1];\n"
                                 "uniform float big[150];\n"
                                 "uniform int pick;\n"
                                 "uniform mat3 rot;\n"
                                 "uniform mat4 extra;\n"
                                 "uniform sampler2D _MainTex;\n"
                                 "uniform sampler2D _Second;\n"
                                 "varying vec4 tint;\n"
                                 "#ifdef VERTEX\n"
                                 "attribute vec4 TANGENT;\n"
                                 "void main() {\n"
                                 "  tint = lights[0] + lights[1] + lights[2] + vec4(rot * vec3(x[0]), big[pick]);\n"
                                 "  tint += TANGENT + gl_MultiTexCoord5;\n"
                                 "  gl_Position = extra * gl_ModelViewProjectionMatrix * gl_Vertex;\n"
                                 "}\n"
                                 "#endif\n"
                                 "#ifdef FRAGMENT\n"
                                 "void main() { gl_FragColor = tint + texture2D(_MainTex, tint.xy) + "
                                 "texture2D(_Second, tint.zw); }\n"
                                 "#endif\n";

const char kValueProgram[] = "#version 120\n"
                             "uniform vec4 _Color;\n"
                             "uniform ivec2 _Counts;\n"
                             "uniform mat4 _Object2World;\n"
                             "uniform mat4 _World2Object;\n"
                             "#ifdef VERTEX\n"
                             "void main() { gl_Position = _World2Object * _Object2World * gl_Vertex + "
                             "vec4(_Counts, 0.0, 0.0); }\n"
                             "#endif\n"
                             "#ifdef FRAGMENT\n"
                             "void main() { gl_FragColor = _Color; }\n"
                             "#endif\n";

const char kPlainProgram[] = "#version 120\n"
                             "#ifdef VERTEX\n"
                             "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n"
                             "#endif\n"
                             "#ifdef FRAGMENT\n"
                             "void main() { gl_FragColor = vec4(1.0); }\n"
                             "#endif\n";

// A value group of the loose list and an empty texture block, as the parameter layout writes them.
class ParameterBuffer
{
public:
    ParameterBuffer& Vector(int index, float a, float b = 0, float c = 0, float d = 0)
    {
        const float values[4] = {a, b, c, d};
        Append(&index, sizeof(index));
        Append(values, sizeof(values));
        return *this;
    }
    ParameterBuffer& Matrix(int index, const Matrix4x4f& matrix)
    {
        Append(&index, sizeof(index));
        Append(matrix.GetPtr(), 64);
        return *this;
    }
    const std::vector<uint8_t>& Finish()
    {
        const int32_t end = -1, textures = 0;
        Append(&end, sizeof(end));
        Append(&textures, sizeof(textures));
        return m_Bytes;
    }

private:
    void Append(const void* data, size_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + size);
    }
    std::vector<uint8_t> m_Bytes;
};

class LegacyProgramTest : public LegacyDeviceTest
{
protected:
    void SetUp() override
    {
        LegacyDeviceTest::SetUp();
        SetRealGfxDevice(m_Device);
    }
    void TearDown() override
    {
        for (GpuProgram* program : m_Programs)
            m_Device->DeleteGpuProgram(program);
        m_Programs.clear();
        SetRealGfxDevice(nullptr);
        LegacyDeviceTest::TearDown();
    }

    GLSLProgramGL* Create(const char* text, GpuProgramInfo& info)
    {
        GpuProgram* program = m_Device->CreateGpuProgram(kGpuProgramLegacyGL, text, std::strlen(text), info);
        if (program)
            m_Programs.push_back(program);
        return static_cast<GLSLProgramGL*>(program);
    }

    static int Name(const char* name) { return GetShaderPropertyLookup()->GetPropertyNameID(name); }

    static const ValueParameter* FindValue(const GpuProgramParamLayout& layout, const char* name)
    {
        for (const ValueParameter& param : layout.GetValueParams())
            if (param.name == Name(name))
                return &param;
        return nullptr;
    }

    static int Index(const GpuProgramParamLayout& layout, const char* name)
    {
        const ValueParameter* param = FindValue(layout, name);
        return param ? int(param - layout.GetValueParams().data()) : -1;
    }

    void Bind(GLSLProgramGL* program, GpuProgramParamLayout* layout, const std::vector<uint8_t>& buffer)
    {
        GpuProgram* programs[kShaderStageCount] = {nullptr, program};
        const GpuProgramParamLayout* layouts[kShaderStageCount] = {nullptr, layout};
        const uint8_t* buffers[kShaderStageCount] = {nullptr, buffer.data()};
        size_t sizes[kShaderStageCount] = {0, buffer.size()};
        m_Device->SetShadersWithParams(programs, layouts, buffers, sizes);
    }

    ScopedNameLookup m_Names;
    std::vector<GpuProgram*> m_Programs;
};
} // namespace

TEST(LegacyGlslStageText, DefinesGoAfterTheVersionLineOrAtTheStart)
{
    const std::string defines = "#define highp\n#define mediump\n#define lowp\n";
    struct Case
    {
        const char* text;
        bool vertex;
        std::string expected;
    };
    const Case cases[] = {
        {"#version 120\nvoid main(){}", true, "#version 120\n" + defines + "#define VERTEX\nvoid main(){}"},
        {"#version 120\nvoid main(){}", false, "#version 120\n" + defines + "#define FRAGMENT\nvoid main(){}"},
        {"void main(){}", true, defines + "#define VERTEX\nvoid main(){}"},
        {"// lead\n#version 110\nx", false, "// lead\n#version 110\n" + defines + "#define FRAGMENT\nx"},
        {"#version 120", true, defines + "#define VERTEX\n#version 120"},
        {"", false, defines + "#define FRAGMENT\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeLegacyGlslStageText(c.text, c.vertex), c.expected) << c.text;
}

TEST_F(LegacyProgramTest, ReflectsUniformsSamplersAndAttributes)
{
    GpuProgramInfo info;
    ReportCapture capture;
    GLSLProgramGL* program = Create(kReflectedProgram, info);
    std::string log = capture.Finish();
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->IsSupported()) << log;
    EXPECT_EQ(program->GetStage(), GLSLProgramGL::kProgramKind);
    const GpuProgramParamLayout& layout = *info.GetParamLayout();
    GLhandleARB object = program->GetProgramObject();

    for (int element = 0; element < 3; ++element) {
        std::string name = "lights" + std::to_string(element);
        const ValueParameter* param = FindValue(layout, name.c_str());
        ASSERT_NE(param, nullptr) << name;
        std::string glName = "lights[" + std::to_string(element) + "]";
        EXPECT_EQ(param->offset, glGetUniformLocationARB(object, glName.c_str())) << name;
        EXPECT_EQ(param->columns, 4);
    }
    EXPECT_EQ(FindValue(layout, "lights"), nullptr);
    EXPECT_EQ(FindValue(layout, "lights3"), nullptr);
    ASSERT_NE(FindValue(layout, "x0"), nullptr);
    EXPECT_EQ(FindValue(layout, "x0")->offset, glGetUniformLocationARB(object, "x[0]"));
    EXPECT_EQ(FindValue(layout, "x1"), nullptr);
    ASSERT_NE(FindValue(layout, "pick"), nullptr);
    EXPECT_EQ(FindValue(layout, "pick")->type, 1);

    // Long arrays are cut to 99 elements with one error.
    EXPECT_NE(log.find("GLSL: array sizes larger than 99 not supported"), std::string::npos) << log;
    EXPECT_NE(FindValue(layout, "big98"), nullptr);
    EXPECT_EQ(FindValue(layout, "big99"), nullptr);

    EXPECT_EQ(FindValue(layout, "rot"), nullptr);
    ASSERT_NE(FindValue(layout, "extra"), nullptr);
    EXPECT_TRUE(FindValue(layout, "extra")->isMatrix);

    // The samplers take units in the order they are met, and the program already holds them.
    ASSERT_EQ(layout.GetTextureParams().size(), 2u);
    for (const TextureParameter& texture : layout.GetTextureParams()) {
        const char* name = texture.name == Name("_MainTex") ? "_MainTex" : "_Second";
        GLint unit = -1;
        glGetUniformivARB(object, glGetUniformLocationARB(object, name), &unit);
        EXPECT_EQ(unit, texture.bindIndex) << name;
        EXPECT_EQ(texture.dimension, kTexDim2D);
    }
    EXPECT_EQ(layout.GetTextureParams()[0].bindIndex, 0);
    EXPECT_EQ(layout.GetTextureParams()[1].bindIndex, 1);

    const ShaderChannelMap& channels = *info.GetChannelMap();
    GLint tangent = glGetAttribLocationARB(object, "TANGENT");
    ASSERT_EQ(tangent, 1) << "Mesa keeps location 0 for gl_Vertex";
    EXPECT_EQ(channels.channels[tangent + 12], kShaderChannelTangent);
    EXPECT_TRUE(channels.targetMap & (1u << (tangent + 12)));
    EXPECT_TRUE(channels.targetMap & (1u << kVertexCompVertex));
    EXPECT_EQ(channels.channels[kVertexCompVertex], kShaderChannelVertex);
    EXPECT_FALSE(channels.targetMap & (1u << 9)) << "gl_MultiTexCoord5 names no mesh channel";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(LegacyProgramTest, CompileAndLinkErrorsLeaveTheProgramUnsupported)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"#version 120\nvoid main() { gl_Position = oops; }\n", "GLSL shader load error (stage 1 shader "},
        {"#version 120\n#ifdef FRAGMENT\nvoid main() { gl_FragColor = 1; }\n#endif\n#ifdef VERTEX\nvoid main() "
         "{ gl_Position = vec4(0.0); }\n#endif\n",
         "GLSL shader load error (stage 2 shader "},
        {"#version 120\n#ifdef VERTEX\nvoid helper();\nvoid main() { helper(); gl_Position = vec4(0.0); }\n"
         "#endif\n#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(1.0); }\n#endif\n",
         "GLSL program load error (program "},
    };
    for (const Case& c : cases) {
        GpuProgramInfo info;
        ReportCapture capture;
        GLSLProgramGL* program = Create(c.text, info);
        std::string log = capture.Finish();
        ASSERT_NE(program, nullptr);
        EXPECT_FALSE(program->IsSupported()) << c.text;
        size_t at = log.find(c.message);
        ASSERT_NE(at, std::string::npos) << log;
        EXPECT_NE(log.find("):\n", at), std::string::npos) << log;
    }

    // An empty text makes no GL objects and is not a failure.
    GpuProgramInfo info;
    Journal().Clear();
    GLSLProgramGL* empty = Create("", info);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->IsSupported());
    EXPECT_EQ(empty->GetProgramObject(), 0u);
    EXPECT_EQ(Journal().Count("glCreateProgramObjectARB"), 0u);
}

TEST_F(LegacyProgramTest, ValuesAreCachedOnlyUnderTheCachingVendorRule)
{
    GpuProgramInfo info;
    GLSLProgramGL* program = Create(kValueProgram, info);
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->IsSupported());
    GpuProgramParamLayout* layout = info.GetParamLayout();
    const int color = Index(*layout, "_Color"), counts = Index(*layout, "_Counts");
    ASSERT_GE(color, 0);
    ASSERT_GE(counts, 0);

    Bind(program, layout, ParameterBuffer().Finish());
    for (bool always : {false, true}) {
        GetGpuCapsGL().alwaysUploadUniforms = always;
        Journal().Clear();
        std::vector<uint8_t> buffer = ParameterBuffer().Vector(color, always, 0.2f, 0.3f, 0.4f).Finish();
        Bind(program, layout, buffer);
        Bind(program, layout, buffer);
        EXPECT_EQ(Journal().Count("glUniform4fvARB"), always ? 2u : 1u) << always;
        EXPECT_EQ(Journal().Count("glUseProgramObjectARB"), 0u) << "the program stayed bound";
    }

    // Integer vectors are truncated toward zero.
    std::vector<uint8_t> buffer = ParameterBuffer().Vector(counts, 2.9f, -3.7f).Finish();
    Bind(program, layout, buffer);
    GLint values[2] = {};
    glGetUniformivARB(program->GetProgramObject(), FindValue(*layout, "_Counts")->offset, values);
    EXPECT_EQ(values[0], 2);
    EXPECT_EQ(values[1], -3);

    // Without a program the device unbinds GL's once.
    Journal().Clear();
    Bind(nullptr, nullptr, buffer);
    Bind(nullptr, nullptr, buffer);
    EXPECT_EQ(Journal().Count("glUseProgramObjectARB", {0}), 1u);
    EXPECT_FALSE(m_Device->IsShaderActive(1));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(LegacyProgramTest, AnUnsetSlotIsAlwaysSent)
{
    GpuProgramInfo info;
    GLSLProgramGL* program = Create(kValueProgram, info);
    ASSERT_TRUE(program && program->IsSupported());
    GpuProgramParamLayout* layout = info.GetParamLayout();
    GetGpuCapsGL().alwaysUploadUniforms = false;
    float unset;
    std::memcpy(&unset, &GLSLProgramGL::kUnsetValue, sizeof(unset));
    ASSERT_TRUE(std::isnan(unset));
    std::vector<uint8_t> buffer =
        ParameterBuffer().Vector(Index(*layout, "_Color"), unset, unset, unset, unset).Finish();
    Bind(program, layout, buffer);
    Bind(program, layout, buffer);
    EXPECT_EQ(Journal().Count("glUniform4fvARB"), 2u);
}

TEST_F(LegacyProgramTest, AMatrixSharesNoCacheWordsWithTheNextLocation)
{
    const char text[] = "#version 120\n"
                        "uniform mat4 m;\n"
                        "uniform vec4 v;\n"
                        "#ifdef VERTEX\n"
                        "void main() { gl_Position = m * gl_Vertex + v; }\n"
                        "#endif\n"
                        "#ifdef FRAGMENT\n"
                        "void main() { gl_FragColor = vec4(1.0); }\n"
                        "#endif\n";
    GpuProgramInfo info;
    GLSLProgramGL* program = Create(text, info);
    ASSERT_TRUE(program && program->IsSupported());
    GpuProgramParamLayout* layout = info.GetParamLayout();
    const ValueParameter* matrix = FindValue(*layout, "m");
    const ValueParameter* vector = FindValue(*layout, "v");
    ASSERT_TRUE(matrix && vector);
    // The driver numbers one location per uniform, so the vector's location lies inside the matrix's four.
    const int distance = vector->offset - matrix->offset;
    ASSERT_TRUE(distance >= 1 && distance <= 3) << matrix->offset << " " << vector->offset;
    GetGpuCapsGL().alwaysUploadUniforms = false;
    ASSERT_NE(program->GetValueSlots(std::max(matrix->offset, vector->offset)), nullptr);
    EXPECT_EQ(program->GetValueSlots(int(program->GetCachedLocationCount())), nullptr);
    EXPECT_EQ(program->GetValueSlots(-1), nullptr);

    Matrix4x4f values;
    for (int i = 0; i < 16; ++i)
        values[i] = float(i + 1);
    const float* overlap = values.GetPtr() + 4 * distance;
    Bind(program, layout, ParameterBuffer().Vector(Index(*layout, "v"), 9, 9, 9, 9).Finish());
    Bind(program, layout, ParameterBuffer().Matrix(Index(*layout, "m"), values).Finish());
    Bind(program, layout,
         ParameterBuffer().Vector(Index(*layout, "v"), overlap[0], overlap[1], overlap[2], overlap[3]).Finish());
    float sent[4] = {};
    glGetUniformfvARB(program->GetProgramObject(), vector->offset, sent);
    EXPECT_EQ(sent[0], overlap[0]);
    EXPECT_EQ(sent[3], overlap[3]);
}

TEST_F(LegacyProgramTest, DrawsUploadTheObjectMatricesTheProgramReads)
{
    GpuProgramInfo info;
    GLSLProgramGL* program = Create(kValueProgram, info);
    ASSERT_TRUE(program && program->IsSupported());
    GpuProgramParamLayout* layout = info.GetParamLayout();
    const BuiltinMatrixParams& matrices = layout->GetBuiltinMatrixParams();
    ASSERT_NE(matrices.params[kShaderInstanceMatM].offset, -1);
    ASSERT_NE(matrices.params[kShaderInstanceMatInvM].offset, -1);

    Matrix4x4f world;
    world.SetTranslate(Vector3f(1, 2, 3));
    const int objectToWorld = matrices.params[kShaderInstanceMatM].offset;
    std::vector<uint8_t> buffer = ParameterBuffer().Finish();
    for (bool always : {false, true}) {
        GetGpuCapsGL().alwaysUploadUniforms = always;
        Bind(program, layout, buffer);
        m_Device->SetWorldMatrix(world.GetPtr());
        Journal().Clear();
        m_Device->ApplyStateBeforeDraw();
        m_Device->ApplyStateBeforeDraw();
        EXPECT_EQ(Journal().Count("glUniformMatrix4fvARB", {objectToWorld}), always ? 2u : 1u) << always;
    }
    Matrix4x4f worldToObject;
    glGetUniformfvARB(program->GetProgramObject(), matrices.params[kShaderInstanceMatInvM].offset,
                      worldToObject.GetPtr());
    EXPECT_FLOAT_EQ(worldToObject[12], -1.0f);
    EXPECT_FLOAT_EQ(worldToObject[14], -3.0f);

    GpuProgramInfo plainInfo;
    GLSLProgramGL* plain = Create(kPlainProgram, plainInfo);
    ASSERT_TRUE(plain && plain->IsSupported());
    Bind(plain, plainInfo.GetParamLayout(), buffer);
    EXPECT_TRUE(m_Device->IsShaderActive(1));
    EXPECT_FALSE(m_Device->IsShaderActive(3));
    Journal().Clear();
    m_Device->ApplyStateBeforeDraw();
    EXPECT_EQ(Journal().Count("glUniformMatrix4fvARB"), 0u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
