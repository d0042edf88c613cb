// Game data written by the data writer, loaded as the player loads it and used by the OpenGL core device on Mesa:
// shaders whose pass carries a GLSL text for "glcore" ("glsl-shaders.json": a textured program and its twin whose
// vertex block is never closed) and a mesh of two coloured quads ("quad-mesh.json").
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Tests/Support/TextOccurrences.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GLES/FramebufferGLES.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/Draw/DrawTestProgram.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/GLTextureDeviceFixture.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Mono/MonoClasses.h"
#include "Runtime/SerializedFile/Tests/Support/AssetFileManagerFixture.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Tools/DataWriter/DataDescription.h"
#include "Tools/DataWriter/ObjectModelScope.h"

#include <fstream>
#include <map>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sstream>
#include <string>
#include <vector>

namespace {
const char* const kShaderFile = "glsl-shaders.assets";
const char* const kMeshFile = "quad-mesh.assets";
// The sample's built-in resources: our own error, depth-normals, combine, blit-copy and clear shaders.
const char* const kResourcesFile = "builtin-resources.assets";
constexpr int64_t kTexturedPath = 2;
constexpr int64_t kUnterminatedPath = 3;
constexpr int64_t kMeshPath = 1;

// The written files by name, or the writer's error.
std::map<std::string, std::vector<uint8_t>> g_Written;
std::string g_WriteError;

// The player's object model and asset file manager in a temporary folder, with the shader and mesh classes. The
// GL device fixture owns the test; this one only lends its set-up.
class WrittenFiles : public AssetFileManagerTest
{
public:
    void Open() { SetUp(); }
    void Close() { TearDown(); }

    bool LoadFile(const char* name)
    {
        std::string error;
        if (!WriteBytesToFile(g_Written[name], (m_Folder / name).c_str(), error)) {
            ADD_FAILURE() << error;
            return false;
        }
        return m_Manager->LoadWholeFileAndIntegrate(EngineString(name)) == 0;
    }

    template <typename T> T* LoadObject(const char* file, int64_t pathID) { return Load<T>(file, pathID); }

private:
    void RecordMoreClassCallbacks() override
    {
        RegisterMonoClassCallbacks();
        RegisterShaderClassCallbacks();
        RegisterMaterialClassCallbacks();
        RegisterMeshClassCallbacks();
    }
    void TestBody() override {}
};

class WrittenDataOnGLCore : public GLTextureDeviceFixture
{
protected:
    // The writer runs with the program's own object model, before the player's is set up for the tests.
    static void SetUpTestSuite()
    {
        ObjectModelScope writerModel;
        for (const char* name : {"glsl-shaders", "quad-mesh"}) {
            std::ifstream file(std::string(ORBEL_DATA_DESCRIPTIONS "/") + name + ".json");
            std::stringstream text;
            text << file.rdbuf();
            if (!WriteSerializedFileFromJson(text.str(), g_Written[std::string(name) + ".assets"], g_WriteError))
                return;
        }
        std::ifstream resources(ORBEL_SAMPLE_RESOURCES);
        std::stringstream text;
        text << resources.rdbuf();
        // The shaders are what these tests read; the game skin's own fields would need its scripts.
        rapidjson::Document description;
        description.Parse(text.str().c_str());
        rapidjson::Value& objects = description["objects"];
        for (rapidjson::Value* object = objects.Begin(); object != objects.End();)
            object = object->HasMember("scriptType") ? objects.Erase(object) : object + 1;
        rapidjson::StringBuffer withoutScripts;
        rapidjson::Writer<rapidjson::StringBuffer> writer(withoutScripts);
        description.Accept(writer);
        WriteSerializedFileFromJson(withoutScripts.GetString(), g_Written[kResourcesFile], g_WriteError);
    }

    void SetUp() override
    {
        ASSERT_EQ(g_WriteError, "");
        GLTextureDeviceFixture::SetUp();
        if (HasFatalFailure())
            return;
        // Sub-programs for the names the device gave at creation are the ones kept.
        SetDevicePlatformNames(platformNames);
        GetGpuCapsGLES().canUseProgramBinaryCache = false;
        m_OwnsPropertyNames = !HasPropertyNameTable();
        InitializeFastPropertyNames();
        ShaderTag::Initialize();
        SetGfxDevice(m_Device);
        SetRealGfxDevice(m_Device);
        m_Files.Open();
    }

    void TearDown() override
    {
        if (m_Device && m_Program)
            m_Device->GetApi().DeleteProgram(m_Program);
        if (m_Device && m_Target) {
            m_Device->SetRenderTargets(
                MakeSurfaceSetup(m_Device->GetBackBufferColorSurface(), m_Device->GetBackBufferDepthSurface()));
            m_Device->DestroyRenderSurface(m_Target);
        }
        // The loaded objects and their programs and buffers go before the device.
        m_Files.Close();
        Shader::ReleaseFailedLists();
        SetRealGfxDevice(nullptr);
        SetGfxDevice(nullptr);
        SetShaderNameBeingLoaded(nullptr);
        if (m_OwnsPropertyNames)
            CleanupFastPropertyNames();
        SetDevicePlatformNames({});
        GLTextureDeviceFixture::TearDown();
    }

    Shader* LoadShader(int64_t pathID)
    {
        return m_Files.LoadFile(kShaderFile) ? m_Files.LoadObject<Shader>(kShaderFile, pathID) : nullptr;
    }

    WrittenFiles m_Files;
    GLuint m_Program = 0;
    RenderSurface* m_Target = nullptr;
    bool m_OwnsPropertyNames = false;
};

TEST_F(WrittenDataOnGLCore, WrittenGlslTextBecomesALinkedProgramWithItsInputsAndParameters)
{
    ReportCapture capture;
    Shader* shader = LoadShader(kTexturedPath);
    ASSERT_TRUE(shader);
    EXPECT_TRUE(shader->IsSupported());
    ParsedShader* parsed = shader->GetParsedShader();
    ASSERT_TRUE(parsed && parsed->GetSubShaderCount() == 1);
    const ShaderPass& pass = *parsed->GetSubShader(0).GetPass(0);
    ASSERT_TRUE(pass.programs[1]);
    const ShaderProgramVariant& variant = *pass.programs[1]->GetVariant(0);
    ASSERT_TRUE(variant.gpuProgram);
    EXPECT_TRUE(variant.gpuProgramValid);
    ASSERT_EQ(variant.gpuProgram->GetStage(), GlslGpuProgramGLES::kProgramKind);
    const auto& program = static_cast<const GlslGpuProgramGLES&>(*variant.gpuProgram);
    ASSERT_NE(program.GetProgram(), 0u);
    GLint linked = 0;
    m_Device->GetApi().gl.glGetProgramiv(program.GetProgram(), GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);

    // Texture coordinates 0 go to input 4 (location 3).
    ASSERT_TRUE(variant.programInfo.GetChannelMap());
    EXPECT_EQ(variant.programInfo.GetChannelMap()->channels[4], kShaderChannelTexCoord0);
    EXPECT_EQ(m_Device->GetApi().gl.glGetAttribLocation(program.GetProgram(), "in_TEXCOORD0"), 3);

    // The reflected layout holds the sampler on unit 0 and the tint.
    const GpuProgramParamLayout* layout = variant.programInfo.GetParamLayout();
    ASSERT_TRUE(layout);
    ASSERT_EQ(layout->GetTextureParams().size(), 1u);
    EXPECT_EQ(layout->GetTextureParams()[0].name, GetFastPropertyIndex("_MainTex"));
    EXPECT_EQ(layout->GetTextureParams()[0].bindIndex, 0);
    bool tint = false;
    for (const ValueParameter& value : layout->GetValueParams())
        tint = tint || (value.name == GetFastPropertyIndex("_Color") && value.columns == 4);
    EXPECT_TRUE(tint);
    // The file's whole load builds the twin too: its refusal is the only one, and nothing names this shader.
    EXPECT_EQ(CountOccurrences(capture.Finish(), "GLSL program text"), 1u) << capture.Finish();
    EXPECT_EQ(capture.Finish().find("Fixtures/GlslTextured"), std::string::npos) << capture.Finish();
}

TEST_F(WrittenDataOnGLCore, UnterminatedVertexBlockLeavesTheShaderUnsupportedWithOneReport)
{
    ReportCapture capture;
    Shader* shader = LoadShader(kUnterminatedPath);
    ASSERT_TRUE(shader);
    EXPECT_FALSE(shader->IsSupported());
    // Its good twin in the same file is untouched by the refusal.
    Shader* textured = m_Files.LoadObject<Shader>(kShaderFile, kTexturedPath);
    ASSERT_TRUE(textured);
    EXPECT_TRUE(textured->IsSupported());
    EXPECT_EQ(CountOccurrences(capture.Finish(), "GLSL program text has an unterminated #ifdef VERTEX block"), 1u)
        << capture.Finish();
}

TEST_F(WrittenDataOnGLCore, RefusedProgramNoteNamesItsShader)
{
    ReportCapture capture;
    ASSERT_TRUE(LoadShader(kUnterminatedPath));
    // Program messages name the shader object.
    EXPECT_TRUE(capture.Contains("Note: Creation of internal variant of shader 'GlslUnterminated' failed.\n"))
        << capture.Finish();
}

TEST_F(WrittenDataOnGLCore, WrittenMeshDrawsItsColoursIntoARenderTexture)
{
    ASSERT_TRUE(m_Files.LoadFile(kMeshFile));
    Mesh* mesh = m_Files.LoadObject<Mesh>(kMeshFile, kMeshPath);
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->GetVertexCount(), 8u);
    m_Program = UseTestProgram(m_Device->GetApi(), kColourVertexSource, kColourFragmentSource);
    ASSERT_NE(m_Program, 0u);
    constexpr int kWidth = 16;
    constexpr int kHeight = 8;
    m_Target = m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), kWidth, kHeight, 1, 1, kTexDim2D,
                                                  kRTFormatARGB32, 0);
    ASSERT_TRUE(m_Target);

    const float black[4] = {0, 0, 0, 1};
    m_Device->BeginFrame();
    m_Device->SetRenderTargets(MakeSurfaceSetup(m_Target, nullptr));
    m_Device->Clear(1, black, 1.0f, 0);
    // Render state is not under test: no culling whichever way the device winds.
    m_Device->GetApi().SetCullMode(0);
    ShaderChannelMap channels;
    channels.Bind(kShaderChannelVertex, 0);
    channels.Bind(kShaderChannelColor, 1);
    DrawUtil::DrawMeshRaw(channels, *mesh, 0, 1);
    EXPECT_EQ(m_Device->GetApi().gl.glGetError(), GLenum(GL_NO_ERROR));
    m_Device->EndFrame();

    // The texture's middle row: the left quad's colour, then red.
    const std::vector<uint8_t> texels = ReadLevel(m_Target->textureID, 0, size_t(kWidth) * kHeight);
    const size_t row = size_t(kHeight / 2) * kWidth * 4;
    const auto texel = [&](int x) {
        return std::vector<uint8_t>(texels.begin() + long(row + size_t(x) * 4),
                                    texels.begin() + long(row + size_t(x) * 4 + 4));
    };
    ExpectColour(texel(kWidth / 4), {64, 128, 191, 255});
    ExpectColour(texel(kWidth * 3 / 4), {255, 0, 0, 255});
}
} // namespace

TEST_F(WrittenDataOnGLCore, TheSamplesBuiltinShadersBuildOnTheCoreDevice)
{
    ReportCapture capture;
    ASSERT_TRUE(m_Files.LoadFile(kResourcesFile));
    const std::pair<int64_t, const char*> shaders[] = {{17, "Hidden/InternalErrorShader"},
                                                       {62, "Hidden/Camera-DepthNormalTexture"},
                                                       {65, "Hidden/Internal-CombineDepthNormals"},
                                                       {66, "Hidden/BlitCopy"},
                                                       {68, "Hidden/Internal-Clear"},
                                                       {9000, "Hidden/Internal-GUITextureClip"},
                                                       {9001, "Hidden/Internal-GUITextureClipText"},
                                                       {9003, "Hidden/Internal-GUITextureBlit"}};
    for (const auto& [pathID, name] : shaders) {
        SCOPED_TRACE(name);
        Shader* shader = m_Files.LoadObject<Shader>(kResourcesFile, pathID);
        ASSERT_TRUE(shader);
        EXPECT_STREQ(shader->GetParsedName().c_str(), name);
        EXPECT_TRUE(shader->IsSupported());
    }
    // The clear shader has one pass per combination of colour, depth and stencil.
    Shader* clear = m_Files.LoadObject<Shader>(kResourcesFile, 68);
    ASSERT_TRUE(clear && clear->GetParsedShader());
    EXPECT_EQ(clear->GetParsedShader()->GetSubShader(0).GetPassCount(), 8);
    EXPECT_EQ(capture.Finish().find("GLSL program text"), std::string::npos) << capture.Finish();
}

// The canvas shader compares depth as the global "orbel_GUIZTestMode" says: always for overlays, less-or-equal
// under cameras.
TEST_F(WrittenDataOnGLCore, TheCanvasShaderTakesItsDepthTestFromTheGUIZTestMode)
{
    ASSERT_TRUE(m_Files.LoadFile(kResourcesFile));
    Shader* shader = m_Files.LoadObject<Shader>(kResourcesFile, 10770);
    ASSERT_TRUE(shader);
    EXPECT_STREQ(shader->GetParsedName().c_str(), "UI/Default");
    EXPECT_TRUE(shader->IsSupported());
    Material* material = Material::CreateMaterial(shader->GetInstanceID(), 0);
    ASSERT_TRUE(material);
    ShaderPassContext context;
    for (const auto& [mode, function] :
         {std::pair<float, GLint>{8, GL_ALWAYS}, std::pair<float, GLint>{4, GL_LEQUAL}}) {
        context.globalProperties.SetFloat(FastPropertyName("orbel_GUIZTestMode"), mode);
        ASSERT_NE(material->SetPass(0, context, 0, false), nullptr) << mode;
        EXPECT_EQ(Integer(GL_DEPTH_FUNC), function) << mode;
    }
}
