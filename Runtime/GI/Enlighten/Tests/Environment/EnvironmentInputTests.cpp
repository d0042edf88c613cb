#include "Runtime/Foundation/Math/GammaConversion.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Foundation/Tests/Support/PropertyNameTableScope.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/SkyboxFaces.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Lights/RenderSettings.h"
#include "Runtime/Lights/Tests/Support/LightFixture.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/Tests/Passes/PassTestSupport.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TemporaryRenderTexturePool.h"

#include <cstring>
#include <memory>
#include <vector>

// The sky cube the kit is lit by: the trilight faces, and a skybox rendered through a device that notes which face
// each draw shows and answers each read-back with a colour of that face.
namespace environment_input_tests {
constexpr int kSize = 8;

// Notes the six-sided pass whose face each draw showed (the axis all its corners share; -1 for the whole sky) and
// the sun vector it was drawn with; read-back fills the image through `fill` with the last draw's pass.
class SkyFaceDevice : public RecordingGfxDevice
{
public:
    using RecordingGfxDevice::RecordingGfxDevice;
    void ImmediateVertex(float x, float y, float z) override
    {
        m_Points.push_back(Vector3f(x, y, z));
        RecordingGfxDevice::ImmediateVertex(x, y, z);
    }
    void ImmediateEnd() override
    {
        drawn.push_back(PassOfPoints());
        int sun = -1;
        FindBuiltinVectorParam("_WorldSpaceLightPos0", sun);
        sunVectors.push_back(GetBuiltinParamValues().GetVectorParam(sun));
        m_Points.clear();
        RecordingGfxDevice::ImmediateEnd();
    }
    bool ReadbackImage(ImageBuffer& image, int, int, int width, int height, int, int) override
    {
        if (failReadback || width != image.GetWidth() || height != image.GetHeight())
            return false;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                fill(image.GetRowPtr(y) + size_t(x) * size_t(GetBytesPerPixel(image.GetFormat())), image.GetFormat(),
                     drawn.empty() ? -1 : drawn.back(), y);
        return true;
    }

    std::vector<int> drawn;
    std::vector<Vector4f> sunVectors;
    bool failReadback = false;
    void (*fill)(uint8_t* pixel, int format, int pass, int row) = nullptr;

private:
    // By pass of a six-sided sky: 0 +Z, 1 -Z, 2 +X, 3 -X, 4 +Y, 5 -Y.
    int PassOfPoints() const
    {
        if (m_Points.size() != 4)
            return -1;
        const int firstPass[3] = {2, 4, 0};
        for (int axis = 0; axis < 3; ++axis) {
            const float value = m_Points[0][axis];
            bool shared = value == 1.0f || value == -1.0f;
            for (const Vector3f& point : m_Points)
                shared = shared && point[axis] == value;
            if (shared)
                return firstPass[axis] + (value < 0 ? 1 : 0);
        }
        return -1;
    }
    std::vector<Vector3f> m_Points;
};

ParsedShader* s_Shader = nullptr;
bool ResolveSkyShader(int, ResolvedMaterialShader& out)
{
    out.parsed = s_Shader;
    return s_Shader != nullptr;
}

// 8-bit faces: red 40 x (pass + 1), green the row, blue 255; float faces 0.5 in every channel.
void FillByPassAndRow(uint8_t* pixel, int format, int pass, int row)
{
    if (format == kTexFormatARGB32) {
        const uint8_t argb[4] = {255, uint8_t(40 * (pass + 1)), uint8_t(row), 255};
        std::memcpy(pixel, argb, 4);
    } else {
        const float argb[4] = {1.0f, 0.5f, 0.5f, 0.5f};
        std::memcpy(pixel, argb, sizeof(argb));
    }
}

class EnvironmentInputTest : public LightTest
{
protected:
    void SetUp() override
    {
        // The process's start-up table runs once: it makes the global pass context the skybox draws with.
        if (!GetShaderPassContext())
            RunStartupCreateCallbacks();
        LightTest::SetUp();
        ShaderTag::Initialize();
        caps = MakeCaps();
        caps.hasRenderToTexture = true;
        caps.supportsRenderTextureFormat[kRTFormatARGB32] = 1;
        sky = std::make_unique<SkyFaceDevice>(&caps);
        sky->fill = &FillByPassAndRow;
        SetGfxDevice(sky.get());
        CreateTemporaryRenderTexturePool();
        settings = Produce<RenderSettings>();
        settings->Reset();
        ManagerContext::Get().SetManager(ManagerContext::kRenderSettings, settings);
        SetMaterialShaderResolver(&ResolveSkyShader);
        texels.assign(size_t(kSize) * kSize * 6 * 4, -1.0f);
    }
    void TearDown() override
    {
        DestroyTemporaryRenderTexturePool();
        SetMaterialShaderResolver(nullptr);
        s_Shader = nullptr;
        shader.reset();
        SetGfxDevice(&m_Device);
        sky.reset();
        LightTest::TearDown();
    }
    void RegisterExtraClasses() override
    {
        LightTest::RegisterExtraClasses();
        RegisterRenderSettingsClassCallbacks();
        RegisterMaterialClassCallbacks();
    }

    // The render settings' sky: a material of that many passes, in ambient mode 0.
    Material* UseSkybox(int passes)
    {
        shader = MakeInertPassShader(*sky, {passes});
        s_Shader = shader.get();
        Material* material = Produce<Material>();
        material->Reset();
        material->SetShader(4242);
        settings->SetAmbientMode(0);
        settings->SetSkybox(material);
        return material;
    }
    const float* Texel(int face, int y, int x) const
    {
        return &texels[(size_t(face) * kSize * kSize + size_t(y) * kSize + size_t(x)) * 4];
    }

    PropertyNameTableScope propertyNames;
    GpuCaps caps;
    std::unique_ptr<SkyFaceDevice> sky;
    std::unique_ptr<ParsedShader> shader;
    RenderSettings* settings = nullptr;
    std::vector<float> texels;
};

TEST_F(EnvironmentInputTest, TrilightFacesAreTheClampedQuantizedColoursInLinearSpace)
{
    settings->SetAmbientMode(1);
    settings->SetAmbientIntensity(1.0f);
    settings->SetAmbientEquatorColor(ColorRGBAf(2.0f, 0.5f, 0.0f, 1.0f));
    settings->SetAmbientSkyColor(ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f));
    settings->SetAmbientGroundColor(ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
    ASSERT_TRUE(RenderEnvironmentInput(kSize, texels.data()));
    for (int face : {0, 1, 4, 5}) {
        const float* texel = Texel(face, kSize - 1, 3);
        EXPECT_FLOAT_EQ(texel[0], 1.0f) << face;
        EXPECT_NEAR(texel[1], 0.216f, 5e-4f) << "128 / 255 in linear space, face " << face;
        EXPECT_FLOAT_EQ(texel[2], 0.0f) << face;
        EXPECT_FLOAT_EQ(texel[3], 1.0f) << face;
    }
    EXPECT_FLOAT_EQ(Texel(2, 0, 0)[2], 1.0f) << "+Y is the sky";
    EXPECT_FLOAT_EQ(Texel(3, 0, 0)[1], 1.0f) << "-Y is the ground";
    EXPECT_FLOAT_EQ(Texel(3, 0, 0)[2], 0.0f);
}

// The six faces of a six-sided skybox, each the one pass {2, 3, 4, 5, 0, 1}[face] under the face's view, between a
// frame of their own; the image comes the right way up for devices that read the bottom row first.
TEST_F(EnvironmentInputTest, ASixSidedSkyboxDrawsOnePassPerFaceAndConvertsEachReadBack)
{
    UseSkybox(6);
    settings->SetAmbientIntensity(1.0f);
    for (const bool bottomRowFirst : {false, true}) {
        SCOPED_TRACE(bottomRowFirst);
        GetGpuCaps().usesOpenGLTextureCoords = bottomRowFirst;
        sky->drawn.clear();
        sky->ClearCalls();
        ASSERT_TRUE(RenderEnvironmentInput(kSize, texels.data()));
        EXPECT_EQ(sky->drawn, (std::vector<int>{2, 3, 4, 5, 0, 1}));
        EXPECT_EQ(sky->CountCalls("BeginFrame"), 1);
        EXPECT_EQ(sky->CountCalls("EndFrame"), 1);
        EXPECT_FALSE(sky->IsInsideFrame());
        for (int face = 0; face < 6; ++face) {
            const int pass = SkyboxPassForCubeFace(face);
            EXPECT_FLOAT_EQ(Texel(face, 2, 5)[0], GammaToLinearSpace(float(40 * (pass + 1)) / 255.0f)) << face;
            EXPECT_FLOAT_EQ(Texel(face, 2, 5)[2], 1.0f);
            EXPECT_FLOAT_EQ(Texel(face, 2, 5)[3], 1.0f);
        }
        EXPECT_FLOAT_EQ(Texel(0, 0, 0)[1], GammaToLinearSpace(float(bottomRowFirst ? kSize - 1 : 0) / 255.0f));
    }
    EXPECT_FLOAT_EQ(Texel(0, 0, 0)[0], GammaToLinearSpace(120.0f / 255.0f)) << "+X is pass 2";
    EXPECT_FLOAT_EQ(Texel(4, 0, 0)[0], GammaToLinearSpace(40.0f / 255.0f)) << "+Z is pass 0";
    EXPECT_EQ(GetTemporaryRenderTexturePool()->GetPooledCount(), 1) << "one target, given back";
}

TEST_F(EnvironmentInputTest, OtherSkiesDrawWholeForEachFaceFacingTheSunAndLeaveTheDeviceAsItWas)
{
    UseSkybox(2);
    Light* sun = MakeLight("Sun");
    sun->SetType(kLightDirectional);
    Matrix4x4f& toWorld = sun->GetWritableState().localToWorld;
    toWorld.SetIdentity();
    toWorld.Get(0, 2) = 1.0f; // forward along +X
    toWorld.Get(2, 2) = 0.0f;
    settings->SetSun(sun);
    int sunIndex = -1;
    ASSERT_TRUE(FindBuiltinVectorParam("_WorldSpaceLightPos0", sunIndex));
    sky->GetBuiltinParamValues().SetVectorParam(sunIndex, Vector4f(7, 7, 7, 7));
    Matrix4x4f view;
    view.SetTranslate(Vector3f(1, 2, 3));
    sky->SetViewMatrix(view.GetPtr());
    sky->BeginFrame();
    ASSERT_TRUE(RenderEnvironmentInput(kSize, texels.data()));
    EXPECT_TRUE(sky->IsInsideFrame()) << "a frame in progress is left to its owner";
    EXPECT_EQ(sky->CountCalls("EndFrame"), 0);
    EXPECT_EQ(sky->drawn, std::vector<int>(12, -1)) << "both passes, whole, for each face";
    ASSERT_FALSE(sky->sunVectors.empty());
    for (const Vector4f& vector : sky->sunVectors)
        EXPECT_EQ(vector, Vector4f(-1, 0, 0, 0));
    EXPECT_EQ(sky->GetBuiltinParamValues().GetVectorParam(sunIndex), Vector4f(7, 7, 7, 7));
    EXPECT_EQ(sky->GetViewMatrix().Get(0, 3), 1.0f);
    EXPECT_EQ(sky->GetViewMatrix().Get(2, 3), 3.0f);
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
}

TEST_F(EnvironmentInputTest, FloatReadBackInLinearSpaceKeepsLinearValues)
{
    Material* material = UseSkybox(6);
    GetGpuCaps().supportsRenderTextureFormat[kRTFormatARGBHalf] = 1;
    bool floats = false;
    ASSERT_TRUE(RenderSkyboxEnvironment(*material, kSize, texels.data(), 1.0f, &floats));
    EXPECT_TRUE(floats);
    EXPECT_FLOAT_EQ(Texel(3, 4, 4)[0], GammaToLinearSpace(0.5f)) << "gamma space reads the value as gamma";
    LinearColorSpaceScope linear;
    ASSERT_TRUE(RenderSkyboxEnvironment(*material, kSize, texels.data(), 1.0f, &floats));
    EXPECT_NEAR(Texel(3, 4, 4)[0], 0.5f, 1e-6f);
    EXPECT_NEAR(Texel(5, 7, 0)[2], 0.5f, 1e-6f);
    ASSERT_TRUE(RenderSkyboxEnvironment(*material, kSize, texels.data(), 2.0f, &floats));
    EXPECT_FLOAT_EQ(Texel(0, 0, 0)[1], GammaToLinearSpace(LinearToGammaSpace(0.5f) * 2.0f));
    GetGpuCaps().supportsRenderTextureFormat[kRTFormatARGBHalf] = 0;
    ASSERT_TRUE(RenderSkyboxEnvironment(*material, kSize, texels.data(), 1.0f, &floats));
    EXPECT_FALSE(floats) << "without half-float targets the faces come back in 8 bits";
}

// Without render-texture support, on a lost device, when the read-back fails and on the null device the skybox
// cannot be rendered: the answer is false and no frame stays open.
TEST_F(EnvironmentInputTest, ASkyboxThatCannotBeRenderedFails)
{
    UseSkybox(6);
    const struct
    {
        const char* name;
        void (*spoil)(SkyFaceDevice& device);
        void (*mend)(SkyFaceDevice& device);
    } cases[] = {
        {"no render textures", [](SkyFaceDevice&) { GetGpuCaps().hasRenderToTexture = false; },
         [](SkyFaceDevice&) { GetGpuCaps().hasRenderToTexture = true; }},
        {"lost device", [](SkyFaceDevice& d) { d.validState = false; }, [](SkyFaceDevice& d) { d.validState = true; }},
        {"read-back", [](SkyFaceDevice& d) { d.failReadback = true; },
         [](SkyFaceDevice& d) { d.failReadback = false; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil(*sky);
        EXPECT_FALSE(RenderEnvironmentInput(kSize, texels.data()));
        EXPECT_FALSE(sky->IsInsideFrame());
        c.mend(*sky);
        EXPECT_TRUE(RenderEnvironmentInput(kSize, texels.data()));
    }
    ReportCapture quiet;
    NullGfxDevice* null = CreateNullGfxDevice();
    ASSERT_NE(null, nullptr);
    SetGfxDevice(null);
    EXPECT_FALSE(RenderEnvironmentInput(kSize, texels.data()));
    EXPECT_FALSE(null->IsInsideFrame());
    SetGfxDevice(sky.get());
    DeleteWithLabel(null, kMemGfxDevice);
    EXPECT_FALSE(RenderEnvironmentInput(kSize, nullptr));
}
} // namespace environment_input_tests
