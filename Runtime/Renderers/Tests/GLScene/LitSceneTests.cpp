#include "Runtime/Camera/DepthRendering.h"
#include "Runtime/Camera/Tests/Support/ForwardLoopFixture.h"

#include "Runtime/Camera/Skybox.h"
#include "Runtime/Culling/RendererNodeScene.h"
#include "Runtime/Foundation/Math/VectorRotation.h"
#include "Runtime/GfxDevice/GLES/ContextStateGLES.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/GLCallRecorder.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/TestCommandLine.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/OpenGL/Tests/Support/NothingLeft.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Lights/Light.h"
#include "Runtime/Lights/LightCulling.h"
#include "Runtime/Lights/RenderSettings.h"
#include "Runtime/Meshes/BatchVertices.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Shaders/Parser/ShaderTextForm.h"
#include "Runtime/Shaders/ShaderBuilder.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Textures/TemporaryRenderTexturePool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {
// Diffuse lighting with the engine's built-in names: the base pass adds the ambient term and the main directional
// light, the additive pass one point light (no fall-off, so the expected value is the cosine alone). The shadowed
// base variant dims the main light by its shadow map, compared in hardware: (1 - strength) where the map is nearer
// to the light than the pixel.
const char kLitGlsl[] = "#version 330\n"
                        "uniform mat4 glstate_matrix_mvp;\n"
                        "uniform mat4 _Object2World;\n"
                        "uniform vec4 _WorldSpaceLightPos0;\n"
                        "uniform vec4 _LightColor0;\n"
                        "uniform vec4 glstate_lightmodel_ambient;\n"
                        "uniform vec4 _Color;\n"
                        "#ifdef SHADOWED\n"
                        "uniform mat4 _World2Shadow;\n"
                        "uniform vec4 _LightShadowData;\n"
                        "uniform sampler2DShadow hlslcc_zcmp_ShadowMapTexture;\n"
                        "#endif\n"
                        "#ifdef VERTEX\n"
                        "in vec4 in_POSITION0;\n"
                        "in vec3 in_NORMAL0;\n"
                        "out vec3 vs_NORMAL;\n"
                        "out vec3 vs_WORLDPOS;\n"
                        "out vec4 vs_SHADOWCOORD;\n"
                        "void main() {\n"
                        "    vs_NORMAL = (_Object2World * vec4(in_NORMAL0, 0.0)).xyz;\n"
                        "    vs_WORLDPOS = (_Object2World * in_POSITION0).xyz;\n"
                        "    vs_SHADOWCOORD = vec4(0.0);\n"
                        "#ifdef SHADOWED\n"
                        "    vs_SHADOWCOORD = _World2Shadow * vec4(vs_WORLDPOS, 1.0);\n"
                        "#endif\n"
                        "    gl_Position = glstate_matrix_mvp * in_POSITION0;\n"
                        "}\n"
                        "#endif\n"
                        "#ifdef FRAGMENT\n"
                        "in vec3 vs_NORMAL;\n"
                        "in vec3 vs_WORLDPOS;\n"
                        "in vec4 vs_SHADOWCOORD;\n"
                        "out vec4 SV_Target0;\n"
                        "void main() {\n"
                        "    vec3 toLight = _WorldSpaceLightPos0.xyz - vs_WORLDPOS * _WorldSpaceLightPos0.w;\n"
                        "    float diffuse = max(0.0, dot(normalize(vs_NORMAL), normalize(toLight)));\n"
                        "    float attenuation = 1.0;\n"
                        "#ifdef SHADOWED\n"
                        "    float lit = texture(hlslcc_zcmp_ShadowMapTexture, vs_SHADOWCOORD.xyz / vs_SHADOWCOORD.w);\n"
                        "    attenuation = mix(_LightShadowData.x, 1.0, lit);\n"
                        "#endif\n"
                        "    vec3 light = _LightColor0.rgb * diffuse * attenuation;\n"
                        "#ifdef BASE_PASS\n"
                        "    light += glstate_lightmodel_ambient.rgb;\n"
                        "#endif\n"
                        "    SV_Target0 = vec4(_Color.rgb * light, 1.0);\n"
                        "}\n"
                        "#endif\n";

// Depth only: the shadow map keeps what is nearest to the light.
const char kCasterGlsl[] = "#version 330\n"
                           "uniform mat4 glstate_matrix_mvp;\n"
                           "#ifdef VERTEX\n"
                           "in vec4 in_POSITION0;\n"
                           "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n"
                           "#endif\n"
                           "#ifdef FRAGMENT\n"
                           "void main() {}\n"
                           "#endif\n";

// A sky whose colour tells the direction it is seen in: 0.5 + 0.5 x the unit direction from the eye.
const char kSkyGlsl[] = "#version 330\n"
                        "uniform mat4 glstate_matrix_mvp;\n"
                        "#ifdef VERTEX\n"
                        "in vec4 in_POSITION0;\n"
                        "out vec3 vs_DIRECTION;\n"
                        "void main() {\n"
                        "    vs_DIRECTION = in_POSITION0.xyz;\n"
                        "    gl_Position = glstate_matrix_mvp * in_POSITION0;\n"
                        "}\n"
                        "#endif\n"
                        "#ifdef FRAGMENT\n"
                        "in vec3 vs_DIRECTION;\n"
                        "out vec4 SV_Target0;\n"
                        "void main() { SV_Target0 = vec4(0.5 + 0.5 * normalize(vs_DIRECTION), 1.0); }\n"
                        "#endif\n";

std::string Escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

// One GLSL text and the keywords that select it.
struct GlslVariant
{
    std::string keywords;
    std::string glsl;
};

// A pass whose one GLSL text per variant serves every stage, as the shader asset stores it for the core device.
std::string GlslPass(const char* state, const std::vector<GlslVariant>& variants)
{
    std::string vertex, fragment;
    for (const GlslVariant& variant : variants) {
        const std::string keywords = variant.keywords.empty() ? "" : "Keywords { " + variant.keywords + " } ";
        vertex += "SubProgram \"glcore\" { " + keywords + "\"" + Escaped(variant.glsl) + "\" } ";
        fragment += "SubProgram \"glcore\" { " + keywords + "\"\" } ";
    }
    return std::string("Pass { ") + state + "\n  Program \"vp\" { " + vertex + "}\n  Program \"fp\" { " + fragment +
           "}\n}\n";
}

std::string WithDefines(const char* glsl, const char* defines)
{
    return std::string(glsl).insert(std::strlen("#version 330\n"), defines);
}

// The base pass has the variant the loop asks for when the main light's map is handed to it.
std::string LitShaderText()
{
    const std::vector<GlslVariant> base = {
        {"", WithDefines(kLitGlsl, "#define BASE_PASS 1\n")},
        {"\"SHADOWS_SCREEN\" \"SHADOWS_NATIVE\"", WithDefines(kLitGlsl, "#define BASE_PASS 1\n#define SHADOWED 1\n")}};
    return "Shader \"Test/Lit\" { SubShader {\n" + GlslPass("Tags { \"LightMode\" = \"ForwardBase\" }", base) +
           GlslPass("Tags { \"LightMode\" = \"ForwardAdd\" } Blend One One ZWrite Off", {{"", kLitGlsl}}) +
           GlslPass("Tags { \"LightMode\" = \"ShadowCaster\" }", {{"", kCasterGlsl}}) + "} }\n";
}

using Colour = std::array<float, 3>;

// The forward loop's fixture with the process scene and the light registry, drawing on the OpenGL core device on
// Mesa instead of the recording device; the camera's 200 x 100 target is a real render texture.
class LitSceneTest : public ForwardSceneTest
{
protected:
    void SetUp() override
    {
        ForwardSceneTest::SetUp();
        m_SavedCaps = GetGpuCaps();
        m_SavedSection = GetGpuCapsGLES();
        GetGpuCaps().Initialize();
        ResetGLContextVersionTable();
        m_CommandLine.Use({});
        ResetGfxDeviceCommandLineValues();
        ReadGfxDeviceCommandLine();
        TextureIdMap::Initialize();
        RegisterGfxDeviceGLESCreators(&SetDevicePlatformNames);
        m_GL = static_cast<GfxDeviceGLES*>(
            GetGfxDeviceCreator(kGfxRendererOpenGLCore)(kGfxRendererOpenGLCore, false));
        ASSERT_NE(m_GL, nullptr);
        GetGpuCapsGLES().canUseProgramBinaryCache = false;
        SetGfxDevice(m_GL);
        SetRealGfxDevice(m_GL);
    }
    void TearDown() override
    {
        // Everything holding GL objects goes while the core device is current.
        m_Results.reset();
        m_Loop.reset();
        GetCameraRenderList().Clear();
        GetTemporaryRenderTexturePool()->ReleaseUnused(0);
        ObjectPtrArray remaining;
        FindObjectsOfClass(Object::kClassID, remaining, false);
        for (Object* object : remaining)
            DeleteObjectKeepFileRecord(object);
        RenderLoopTestShaders().clear();
        m_Shaders.clear();
        SetRealGfxDevice(nullptr);
        SetGfxDevice(&m_Device);
        if (m_GL)
            DeleteWithLabel(m_GL, kMemGfxDevice);
        m_GL = nullptr;
        EXPECT_EQ(TextureIdMap::Count(), 0u);
        TextureIdMap::Uninitialize();
        ExpectNoGLContextLeft();
        SetDevicePlatformNames({});
        GetGpuCaps() = m_SavedCaps;
        GetGpuCapsGLES() = m_SavedSection;
        ForwardSceneTest::TearDown();
    }
    void RegisterExtraClasses() override
    {
        ForwardSceneTest::RegisterExtraClasses();
        RegisterRendererClassCallbacks();
        RegisterMeshClassCallbacks();
        RegisterMeshRendererClassCallbacks();
        RegisterRenderSettingsClassCallbacks();
        RegisterClassCallbacks(BuildSettings::kClassID, &BuildSettings::RegisterClass, nullptr, nullptr, nullptr);
    }

    int BuildLitShader() { return BuildShader(LitShaderText()); }

    int BuildShader(const std::string& text)
    {
        ShaderBuildContext context;
        context.device = m_GL;
        ShaderErrors errors;
        std::unique_ptr<ParsedShaderForm> form;
        std::unique_ptr<ParsedShader> shader =
            ParseAndBuildShader(text.data(), text.size(), kGfxRendererOpenGLCore, errors, context, form);
        EXPECT_TRUE(shader);
        return shader ? AddTestShader(std::move(shader)) : 0;
    }

    // A square quad facing the camera (normal -z) centred on the point, drawn with the material.
    MeshRenderer* AddQuad(const char* name, Material* material, const Vector3f& centre, float halfSize = 1.0f)
    {
        Mesh* mesh = Produce<Mesh>();
        VertexData& data = mesh->GetVertexData();
        const uint32_t channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal);
        EXPECT_TRUE(data.Resize(4, channels, 0, kDefaultStreamsLayout, kDefaultChannelFormats));
        const Vector3f corners[4] = {Vector3f(-1, -1, 0), Vector3f(1, -1, 0), Vector3f(1, 1, 0), Vector3f(-1, 1, 0)};
        uint32_t positionStride = 0, normalStride = 0;
        uint8_t* position = data.GetChannelData(kShaderChannelVertex, 0, positionStride);
        uint8_t* normal = data.GetChannelData(kShaderChannelNormal, 0, normalStride);
        EXPECT_NE(position, nullptr);
        EXPECT_NE(normal, nullptr);
        if (!position || !normal)
            return nullptr;
        const Vector3f facing(0, 0, -1);
        for (size_t i = 0; i < 4; ++i) {
            const Vector3f corner = corners[i] * halfSize;
            std::memcpy(position + i * positionStride, &corner, sizeof(Vector3f));
            std::memcpy(normal + i * normalStride, &facing, sizeof(Vector3f));
        }
        // Both windings, so that culling whichever way the target flips keeps one.
        const uint16_t indices[12] = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
        MeshGeometryData& shared = mesh->GetSharedData();
        shared.subMeshes.clear();
        SubMesh subMesh;
        subMesh.firstByte = 0;
        subMesh.indexCount = 12;
        subMesh.vertexCount = 4;
        subMesh.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(halfSize, halfSize, 0));
        shared.subMeshes.push_back(subMesh);
        shared.indexBuffer.resize_initialized(sizeof indices);
        std::memcpy(shared.indexBuffer.data(), indices, sizeof indices);
        mesh->SetBounds(subMesh.localAABB);
        mesh->SetChannelsDirty(channels, true);

        GameObject* gameObject = CreateGameObjectWithComponents(name, "Transform", "MeshFilter", "MeshRenderer", nullptr);
        static_cast<Transform*>(gameObject->FindComponentExactClass(Transform::kClassID))->SetPosition(centre);
        static_cast<MeshFilter*>(gameObject->FindComponentExactClass(MeshFilter::kClassID))
            ->SetSharedMesh(PPtr<Mesh>(mesh));
        auto* renderer = static_cast<MeshRenderer*>(gameObject->FindComponentExactClass(MeshRenderer::kClassID));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Material>(material), 0);
        return renderer;
    }

    Light* AddColouredLight(int type, const Vector3f& position, const Colour& colour, float range,
                            int shadows = kShadowsNone)
    {
        Light* light = AddSceneLight(type, position, shadows);
        light->SetColor(ColorRGBAf(colour[0], colour[1], colour[2], 1.0f));
        light->SetIntensity(1.0f);
        light->SetRange(range);
        light->Precalc();
        return light;
    }

    // Culls, then draws the opaque list into the camera's target the way the camera's render does.
    void RenderFrame()
    {
        Renderer::ProcessPendingRegistrations(false);
        m_Camera->Cull(*m_Results);
        m_Loop->BuildRenderObjectLists(*m_Results);
        RenderTexture::SetActive(m_Camera->GetTargetTexture());
        const Rectf& viewport = m_Loop->GetPixelViewport();
        m_GL->SetViewport(RectInt{int32_t(viewport.x), int32_t(viewport.y), int32_t(viewport.width),
                                  int32_t(viewport.height)});
        m_GL->SetProjectionMatrix(m_Camera->GetProjectionMatrix());
        m_Loop->m_QueueRangeStart = 0;
        m_Loop->m_QueueRangeEnd = kLastOpaqueRenderQueue + 1;
        RenderForwardList(*m_Loop, m_Loop->GetOpaqueObjects(), true, false, m_Results->activeLights, true, 0);
    }

    // The target pixel a world point lands on.
    std::array<int, 2> PixelOf(const Vector3f& point) const
    {
        Matrix4x4f clip;
        MultiplyMatrices4x4(&m_Camera->GetProjectionMatrix(), &m_Loop->GetWorldToCamera(), &clip);
        const Vector4f p = clip.MultiplyVector4(Vector4f(point.x, point.y, point.z, 1.0f));
        return {int((p.x / p.w * 0.5f + 0.5f) * 200.0f), int((p.y / p.w * 0.5f + 0.5f) * 100.0f)};
    }

    std::array<int, 4> ReadPixel(const std::array<int, 2>& pixel)
    {
        std::array<uint8_t, 4> rgba = {};
        // Read what the loop drew into: the camera's target stays bound for drawing.
        GLApi& api = m_GL->GetApi();
        api.BindFramebuffer(1, api.GetFramebufferBinding(0));
        m_GL->GetApi().gl.glReadPixels(pixel[0], pixel[1], 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }

    GfxDeviceGLES* m_GL = nullptr;
    GpuCaps m_SavedCaps;
    GpuCapsGLES m_SavedSection;
    TestCommandLine m_CommandLine;
};

void ExpectColour(const std::array<int, 4>& actual, const Colour& expected, const char* what)
{
    for (size_t i = 0; i < 3; ++i) {
        const int want = int(std::lround(std::clamp(expected[i], 0.0f, 1.0f) * 255.0f));
        EXPECT_LE(std::abs(actual[i] - want), 3) << what << ", channel " << i << ": " << actual[i] << " vs " << want;
    }
    EXPECT_EQ(actual[3], 255) << what;
}

Colour Times(const Colour& a, const Colour& b)
{
    return {a[0] * b[0], a[1] * b[1], a[2] * b[2]};
}

Colour Plus(const Colour& a, const Colour& b)
{
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}

Colour Scaled(const Colour& a, float s)
{
    return {a[0] * s, a[1] * s, a[2] * s};
}

float Cosine(const Vector3f& normal, const Vector3f& toLight)
{
    return std::max(0.0f, Dot(normal, Normalize(toLight)));
}
} // namespace

TEST_F(LitSceneTest, ForwardLoopDrawsTwoLightsAndTheSunsShadowOnMesa)
{
    const int shaderID = BuildLitShader();
    ASSERT_NE(shaderID, 0);
    const Colour albedo = {0.8f, 0.6f, 0.4f};
    Material* material = MakeMaterial(shaderID);
    material->SetColor(FastPropertyName("_Color"), Vector4f(albedo[0], albedo[1], albedo[2], 1.0f));

    // Hard shadows of one cascade over the first 10 units.
    Level().shadows = kShadowsHard;
    Level().shadowDistance = 10.0f;
    Level().shadowCascades = 1;
    Level().shadowProjection = 0;
    Level().shadowResolution = 2;

    // Two quads side by side in front of the camera, the point light in front of the right one (its range does not
    // reach the left one's bounds). The sun shines onto both at an angle, along (0.6, 0, 0.8); a small blocker out
    // of the camera's view throws its shadow onto the upper part of the left quad. Only the blocker casts.
    const Vector3f left(-1.5f, 0.0f, 5.0f), right(1.5f, 0.0f, 5.0f);
    const Vector3f sunDirection(0.6f, 0.0f, 0.8f);
    const Vector3f shadowed = left + Vector3f(0.0f, 0.6f, 0.0f);
    for (auto [name, centre] : {std::pair{"left", left}, std::pair{"right", right}}) {
        MeshRenderer* receiver = AddQuad(name, material, centre);
        ASSERT_NE(receiver, nullptr);
        receiver->m_CastShadows = 0;
    }
    ASSERT_NE(AddQuad("blocker", material, shadowed - sunDirection * 5.0f, 0.25f), nullptr);

    const Colour sun = {0.5f, 0.4f, 0.3f};
    const Colour lamp = {0.2f, 0.3f, 0.5f};
    const Vector3f lampPosition(1.5f, 0.0f, 4.0f);
    const float shadowStrength = 0.75f;
    Light* sunLight = AddColouredLight(kLightDirectional, Vector3f(0.0f, 0.0f, 0.0f), sun, 10.0f, kShadowsHard);
    Quaternionf rotation;
    ASSERT_TRUE(LookRotationToQuaternion(sunDirection, Vector3f(0.0f, 1.0f, 0.0f), &rotation));
    auto* sunTransform = static_cast<Transform*>(sunLight->GetGameObject().FindComponentExactClass(Transform::kClassID));
    sunTransform->SetRotation(rotation);
    sunLight->GetWritableState().UpdateTransform(*sunTransform);
    sunLight->SetShadowStrength(shadowStrength);
    sunLight->Precalc();
    AddColouredLight(kLightPoint, lampPosition, lamp, 1.5f);
    const Colour background = {0.1f, 0.2f, 0.3f};
    m_Camera->SetClearFlags(2);
    m_Camera->SetBackgroundColor(ColorRGBAf(background[0], background[1], background[2], 1.0f));

    m_GL->BeginFrame();
    {
        GLCallRecorder recorder(m_GL->GetApi().gl);
        RenderFrame();
        std::vector<std::string> draws;
        for (const std::string& name : recorder.Names())
            if (name.rfind("glDraw", 0) == 0)
                draws.push_back(name);
        // The blocker into the sun's map, each quad's base pass, then the right quad's additive pass.
        EXPECT_EQ(draws.size(), 4u);
    }
    EXPECT_EQ(m_GL->GetApi().gl.glGetError(), GLenum(GL_NO_ERROR));

    // Expected colours from the scene: the quads face -z, the sun comes from -sunDirection.
    const Vector3f normal(0.0f, 0.0f, -1.0f);
    const Colour sunLit = Times(albedo, Scaled(sun, Cosine(normal, -sunDirection)));
    ExpectColour(ReadPixel({2, 2}), background, "background");
    ExpectColour(ReadPixel(PixelOf(left)), sunLit, "left quad, sun only");
    // Beside the lamp the light comes in at an angle: the pass works per pixel from the world position.
    for (const Vector3f& spot : {right, right + Vector3f(0.6f, 0.0f, 0.0f)}) {
        const Colour lampLit = Times(albedo, Scaled(lamp, Cosine(normal, lampPosition - spot)));
        ExpectColour(ReadPixel(PixelOf(spot)), Plus(sunLit, lampLit), "right quad, sun and lamp");
    }
    // In the blocker's shadow the sun keeps (1 - strength) of its light.
    ExpectColour(ReadPixel(PixelOf(shadowed)), Scaled(sunLit, 1.0f - shadowStrength), "left quad, in shadow");
    m_GL->EndFrame();
    m_Camera->EndRendering();
}

TEST_F(LitSceneTest, TheCamerasDepthTextureHoldsTheDepthOfItsVisibleCastersOnMesa)
{
    const int shaderID = BuildLitShader();
    ASSERT_NE(shaderID, 0);
    Material* material = MakeMaterial(shaderID);
    // One quad straight ahead, one to its side that casts no shadow and so is not in the depth texture.
    const Vector3f centre(0.0f, 0.0f, 5.0f), beside(-3.0f, 0.0f, 5.0f);
    ASSERT_NE(AddQuad("caster", material, centre), nullptr);
    MeshRenderer* shadowless = AddQuad("shadowless", material, beside, 0.5f);
    ASSERT_NE(shadowless, nullptr);
    shadowless->m_CastShadows = 3;
    m_Camera->SetDepthTextureMode(kDepthTextureModeDepth);

    m_GL->BeginFrame();
    Renderer::ProcessPendingRegistrations(false);
    m_Camera->Cull(*m_Results);
    m_Loop->BuildRenderObjectLists(*m_Results);
    ASSERT_TRUE(RenderCameraDepthTextures(*m_Loop, *m_Results));
    RenderTexture* depth = m_Loop->GetBuiltinTexture(kBuiltinTextureDeferredDepth);
    ASSERT_NE(depth, nullptr);
    ASSERT_EQ(RenderTexture::GetActive(), depth);
    EXPECT_EQ(m_GL->GetApi().gl.glGetError(), GLenum(GL_NO_ERROR));

    // Window depth of the quad's centre under the camera's projection (GL's depth range 0..1).
    Matrix4x4f clip;
    MultiplyMatrices4x4(&m_Camera->GetProjectionMatrix(), &m_Loop->GetWorldToCamera(), &clip);
    const Vector4f p = clip.MultiplyVector4(Vector4f(centre.x, centre.y, centre.z, 1.0f));
    const float expected = p.z / p.w * 0.5f + 0.5f;
    GLApi& api = m_GL->GetApi();
    api.BindFramebuffer(1, api.GetFramebufferBinding(0));
    auto readDepth = [&](const std::array<int, 2>& pixel) {
        float value = -1.0f;
        api.gl.glReadPixels(pixel[0], pixel[1], 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &value);
        return value;
    };
    EXPECT_NEAR(readDepth(PixelOf(centre)), expected, 1e-4f);
    EXPECT_GT(expected, 0.5f);
    // The shadowless quad and the empty corner keep the cleared far depth.
    EXPECT_EQ(readDepth(PixelOf(beside)), 1.0f);
    EXPECT_EQ(readDepth({1, 1}), 1.0f);
    EXPECT_EQ(api.gl.glGetError(), GLenum(GL_NO_ERROR));
    m_Loop->ReleaseBuiltinTextures();
    m_GL->EndFrame();
    m_Camera->EndRendering();
}

TEST_F(LitSceneTest, TheSkyShowsTheDirectionItIsSeenWhereNothingWasDrawnAndStaysBehindTheWall)
{
    const int shaderID = BuildLitShader();
    const int skyID = BuildShader("Shader \"Test/Sky\" { SubShader {\n" +
                                  GlslPass("ZWrite Off", {{"", kSkyGlsl}}) + "} }\n");
    ASSERT_NE(shaderID, 0);
    ASSERT_NE(skyID, 0);
    const Colour albedo = {0.8f, 0.6f, 0.4f};
    Material* material = MakeMaterial(shaderID);
    material->SetColor(FastPropertyName("_Color"), Vector4f(albedo[0], albedo[1], albedo[2], 1.0f));
    const Vector3f centre(0.0f, 0.0f, 5.0f);
    ASSERT_NE(AddQuad("wall", material, centre), nullptr);
    const Colour sun = {0.5f, 0.4f, 0.3f};
    Light* sunLight = AddColouredLight(kLightDirectional, Vector3f(0.0f, 0.0f, 0.0f), sun, 10.0f);
    ASSERT_NE(sunLight, nullptr);

    m_Camera->SetClearFlags(kCameraClearSkybox);
    m_GL->BeginFrame();
    RenderFrame();
    // The render settings come after the objects drew, which so keep the fixture's zero ambient.
    RenderSettings* settings = Produce<RenderSettings>();
    settings->Reset();
    ManagerContext::Get().SetManager(ManagerContext::kRenderSettings, settings);
    settings->SetSkybox(MakeMaterial(skyID));
    m_Camera->RenderSkybox();
    EXPECT_EQ(m_GL->GetApi().gl.glGetError(), GLenum(GL_NO_ERROR));

    // Corners of the target the quad does not cover show the sky seen through them.
    for (const std::array<int, 2>& pixel : {std::array<int, 2>{3, 4}, std::array<int, 2>{195, 96}}) {
        const Vector3f direction = Normalize(
            m_Camera->ScreenPointToRay(Vector3f(float(pixel[0]) + 0.5f, float(pixel[1]) + 0.5f, 0.0f)).direction);
        const Colour sky = {0.5f + 0.5f * direction.x, 0.5f + 0.5f * direction.y, 0.5f + 0.5f * direction.z};
        ExpectColour(ReadPixel(pixel), sky, "sky");
    }
    // The wall, nearer than the far plane, keeps its lit colour: the sun shines straight onto it.
    ExpectColour(ReadPixel(PixelOf(centre)), Times(albedo, sun), "wall behind the sky");
    m_GL->EndFrame();
    m_Camera->EndRendering();
    ManagerContext::Get().SetManager(ManagerContext::kRenderSettings, nullptr);
}

// Two small quads of one material lit by the sun alone form one run: with dynamic batching they are transformed on
// the processor into one chunk and drawn with one call, and the pixels are those of the two separate draws. The
// right quad is turned, so its normals go through the world matrix too. A lone quad is drawn from its own buffers.
TEST_F(LitSceneTest, TwoBatchedQuadsAreOneDrawWithTheSamePixelsAsTwoDraws)
{
    const int shaderID = BuildLitShader();
    ASSERT_NE(shaderID, 0);
    Material* material = MakeMaterial(shaderID);
    material->SetColor(FastPropertyName("_Color"), Vector4f(0.8f, 0.6f, 0.4f, 1.0f));
    const Vector3f left(-1.5f, 0.0f, 5.0f), right(1.5f, 0.3f, 5.0f);
    MeshRenderer* first = AddQuad("left", material, left);
    MeshRenderer* second = AddQuad("right", material, right, 0.8f);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    Quaternionf turned;
    ASSERT_TRUE(LookRotationToQuaternion(Normalize(Vector3f(0.4f, 0.2f, 1.0f)), Vector3f(0.0f, 1.0f, 0.0f), &turned));
    static_cast<Transform*>(second->GetGameObject().FindComponentExactClass(Transform::kClassID))->SetRotation(turned);
    Light* sunLight = AddColouredLight(kLightDirectional, Vector3f(0.0f, 0.0f, 0.0f), {0.5f, 0.4f, 0.3f}, 10.0f);
    Quaternionf sunRotation;
    ASSERT_TRUE(
        LookRotationToQuaternion(Normalize(Vector3f(0.5f, -0.3f, 0.8f)), Vector3f(0.0f, 1.0f, 0.0f), &sunRotation));
    auto* sunTransform =
        static_cast<Transform*>(sunLight->GetGameObject().FindComponentExactClass(Transform::kClassID));
    sunTransform->SetRotation(sunRotation);
    sunLight->GetWritableState().UpdateTransform(*sunTransform);
    sunLight->Precalc();
    BuildSettings* settings = Produce<BuildSettings>();
    ManagerContext::Get().SetManager(ManagerContext::kBuildSettings, settings);
    const BatchVertexFunctions savedFunctions = GetBatchVertexFunctions();
    SetBatchVertexFunctions(BatchVertexFunctions());

    // Inside each quad, off its centre, and the background (the camera's view is known once a frame ran).
    std::vector<std::array<int, 2>> pixels;
    struct Frame
    {
        int drawCalls = 0;
        int batchedObjects = 0;
        std::vector<std::array<int, 4>> colours;
    };
    auto render = [&](bool batching) {
        settings->enableDynamicBatching = batching;
        Frame frame;
        m_GL->BeginFrame();
        RenderTexture::SetActive(m_Camera->GetTargetTexture());
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        m_GL->Clear(kGLClearColor | kGLClearDepth, black, 1.0f, 0);
        m_GL->ResetFrameStats();
        m_GL->BeginFrameStats();
        {
            GLCallRecorder recorder(m_GL->GetApi().gl);
            RenderFrame();
            for (const std::string& name : recorder.Names())
                frame.drawCalls += name.rfind("glDraw", 0) == 0;
        }
        m_GL->EndFrameStats();
        frame.batchedObjects = m_GL->GetFrameStats().dynamicBatching.batchedCalls;
        EXPECT_EQ(m_GL->GetApi().gl.glGetError(), GLenum(GL_NO_ERROR));
        if (pixels.empty())
            pixels = {PixelOf(left),
                      PixelOf(left + Vector3f(0.5f, -0.4f, 0.0f)),
                      PixelOf(right),
                      PixelOf(right + Vector3f(-0.3f, 0.3f, 0.0f)),
                      {2, 2}};
        for (const std::array<int, 2>& pixel : pixels)
            frame.colours.push_back(ReadPixel(pixel));
        m_GL->EndFrame();
        m_Camera->EndRendering();
        return frame;
    };
    const Frame separate = render(false);
    // A device that opens no batch (no vertex functions here) leaves the quads to their own draws, never loses them.
    const Frame unopened = render(true);
    EXPECT_EQ(unopened.drawCalls, 2);
    EXPECT_EQ(unopened.colours, separate.colours);
    InstallBatchVertexFunctions();
    const Frame batched = render(true);
    EXPECT_EQ(separate.drawCalls, 2);
    EXPECT_EQ(separate.batchedObjects, 0);
    EXPECT_EQ(batched.drawCalls, 1);
    EXPECT_EQ(batched.batchedObjects, 2);
    for (size_t i = 0; i < pixels.size(); ++i)
        for (size_t c = 0; c < 4; ++c)
            EXPECT_LE(std::abs(batched.colours[i][c] - separate.colours[i][c]), 1)
                << "pixel " << i << " channel " << c << ": " << batched.colours[i][c] << " vs "
                << separate.colours[i][c];
    EXPECT_GT(separate.colours[0][0], 20) << "the left quad is lit";
    EXPECT_NE(separate.colours[0], separate.colours[2]) << "the turned quad's normals differ";

    // A run of one is drawn alone.
    second->GetGameObject().SetActive(false);
    const Frame alone = render(true);
    EXPECT_EQ(alone.drawCalls, 1);
    EXPECT_EQ(alone.batchedObjects, 0);
    EXPECT_EQ(alone.colours[0], separate.colours[0]);
    ManagerContext::Get().SetManager(ManagerContext::kBuildSettings, nullptr);
    SetBatchVertexFunctions(savedFunctions);
}
