#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/Objects/AddRemoveComponent.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/Tests/Support/ObjectFuzzSeeds.h"
#include "Runtime/Objects/Tests/Support/PlacedGameObject.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/Tests/Support/PlayerObjectFixture.h"
#include "Runtime/Renderers/GUI/GUITexture.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/Tests/Support/InertShaderMaterial.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace gui_texture_tests {

// A camera over a 200 x 100 target with a GUI layer, the recording device and a GUI material of a test shader.
class GUITextureTest : public PlayerObjectTest
{
protected:
    void RegisterMoreClassCallbacks() override
    {
        RegisterTextureClassCallbacks();
        RegisterShaderClassCallbacks();
        RegisterMaterialClassCallbacks();
        RegisterCameraClassCallbacks();
        RegisterGUIElementClassCallbacks();
    }

    void SetUp() override
    {
        if (!GetShaderPassContext())
            RunStartupCreateCallbacks();
        PlayerObjectTest::SetUp();
        InitializeAllClasses();
        ShaderTag::Initialize();
        SetGfxDevice(&m_Device);
        SetRealGfxDevice(&m_Device);
        m_Device.ResetDynamicGeometryForFrame(static_cast<int>(BeginDynamicGeometryFrame() + 1));
        GameObject* gameObject = CreateGameObjectWithComponents("Camera", "Transform", "Camera", nullptr);
        m_Camera = FindComponentOf<Camera>(*gameObject);
        auto* target = Produce<RenderTexture>();
        target->SetWidth(200);
        target->SetHeight(100);
        m_Camera->SetTargetTexture(target);
        m_Layer = static_cast<GUILayer*>(AddComponentByName(*gameObject, "GUILayer"));
        GetCameraRenderList().SetCurrentCamera(m_Camera);
        Material::InitializeClass();
        UseShader({1});
    }

    void TearDown() override
    {
        SetGUITextureMaterial(nullptr);
        GetCameraRenderList().SetCurrentCamera(nullptr);
        SetRealGfxDevice(nullptr);
        SetGfxDevice(nullptr);
        Shader::ReleaseFailedLists();
        PlayerObjectTest::TearDown();
        Shader::ReleaseErrorParsedShader();
    }

    // A shared GUI material of a shader with sub-shaders of these pass counts.
    void UseShader(std::initializer_list<int> passCounts)
    {
        SetGUITextureMaterial(m_Shader.Make(m_Device, passCounts));
    }

    Texture2D* NewTexture(int width, int height, int flags = 0)
    {
        auto* texture = Produce<Texture2D>();
        texture->Reset();
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, flags));
        return texture;
    }

    GUITexture* NewGUITexture(const Vector3f& position, const Rectf& inset)
    {
        GameObject& gameObject = MakePlacedGameObject("Element", position, "GUITexture");
        gameObject.QueryTransform()->SetLocalScale(Vector3f(0.0f, 0.0f, 1.0f));
        auto* element = FindComponentOf<GUITexture>(gameObject);
        element->Reset();
        element->m_PixelInset = inset;
        return element;
    }

    std::vector<GUIVertex> DrawnVertices(const RecordingGfxDevice::DrawRecord& draw) const
    {
        const auto& bytes = static_cast<RecordingGfxBuffer*>(draw.streams[0].buffer)->bytes;
        const size_t first = (draw.ranges[0].baseVertex + draw.ranges[0].firstVertex) * sizeof(GUIVertex);
        std::vector<GUIVertex> vertices(draw.ranges[0].vertexCount);
        if (first + vertices.size() * sizeof(GUIVertex) <= bytes.size())
            std::memcpy(vertices.data(), bytes.data() + first, vertices.size() * sizeof(GUIVertex));
        return vertices;
    }

    static Vector4f MainTexScaleOffset(const ShaderPropertySheet& sheet)
    {
        const int index = sheet.FindProperty(FastPropertyName("_MainTex_ST"), kShaderPropVector);
        return index >= 0 ? sheet.GetVectorAt(index) : Vector4f(-1, -1, -1, -1);
    }

    D3D11TestDevice<> m_Device;
    InertShaderMaterial m_Shader;
    Camera* m_Camera = nullptr;
    GUILayer* m_Layer = nullptr;
};

TEST_F(GUITextureTest, ACentredInsetCoversASixtyFourSquareDrawnByTheLayerInItsColour)
{
    GUITexture* element = NewGUITexture(Vector3f(0.5f, 0.5f, 0.0f), Rectf(-32, -32, 64, 64));
    const Rectf rect = element->GetScreenRect(Rectf(0, 0, 200, 100));
    EXPECT_EQ(rect, Rectf(68, 18, 64, 64));
    // Without a texture the element draws nothing.
    m_Layer->Render();
    EXPECT_TRUE(m_Device.draws.empty());
    element->SetTexture(NewTexture(8, 8));
    m_Layer->Render();
    ASSERT_EQ(m_Device.draws.size(), 1u);
    EXPECT_EQ(m_Device.draws[0].ranges[0].indexCount, uint32_t(kGUIBorderedQuadIndices));
    const std::vector<GUIVertex> vertices = DrawnVertices(m_Device.draws[0]);
    ASSERT_EQ(vertices.size(), size_t(kGUIBorderedQuadVertices));
    EXPECT_EQ(Vector2f(vertices[0].x, vertices[0].y), Vector2f(68, 18));
    EXPECT_EQ(Vector2f(vertices[15].x, vertices[15].y), Vector2f(132, 82));
    // The default grey, each byte 0.5 x 255 + 0.5.
    EXPECT_EQ(vertices[5].color, PackedColor32(128, 128, 128, 128).ToWord());
    ASSERT_NE(element->GetPropertySheet(), nullptr);
    EXPECT_EQ(MainTexScaleOffset(*element->GetPropertySheet()), Vector4f(1, 1, 0, 0));
}

TEST_F(GUITextureTest, APaddedTextureScalesToItsUsedPartUnlessItIsAnUnpaddedLightmap)
{
    struct Case
    {
        int width, height;
        int npot; // the device's non-power-of-two support
        bool mipmaps;
        int usage;
        Vector4f scaleOffset;
    };
    const Case cases[] = {
        {100, 60, 0, false, 0, Vector4f(0.78125f, 0.9375f, 0, 0)}, // held padded to 128 x 64
        {100, 60, 1, true, 0, Vector4f(0.78125f, 0.9375f, 0, 0)},  // restricted support has no mip levels
        {100, 60, 1, false, 0, Vector4f(1, 1, 0, 0)},
        {100, 60, 2, true, 0, Vector4f(1, 1, 0, 0)},
        {128, 64, 0, false, 0, Vector4f(1, 1, 0, 0)},
        {100, 60, 0, false, 6, Vector4f(1, 1, 0, 0)},
    };
    struct RestoreSupport
    {
        int npot = GetGpuCaps().npot;
        ~RestoreSupport() { GetGpuCaps().npot = npot; }
    } restore;
    for (const Case& c : cases) {
        GetGpuCaps().npot = c.npot;
        Texture2D* texture = NewTexture(c.width, c.height, c.mipmaps ? Texture2D::kMipmapMask : 0);
        texture->SetUsageMode(c.usage);
        GUITexture* element = NewGUITexture(Vector3f(0.5f, 0.5f, 0.0f), Rectf(0, 0, 10, 10));
        element->SetTexture(texture);
        ASSERT_NE(element->GetPropertySheet(), nullptr);
        EXPECT_EQ(MainTexScaleOffset(*element->GetPropertySheet()), c.scaleOffset) << c.width << " " << c.npot;
        // The draw tests the texture's current size and writes into the material.
        Material* material = EnsureGUITextureMaterial();
        DrawGUITexture(Rectf(0, 0, 10, 10), texture, PackedColor32(), material);
        EXPECT_EQ(MainTexScaleOffset(material->GetProperties()), c.scaleOffset) << c.width << " " << c.npot;
    }
}

TEST_F(GUITextureTest, DrawGUITextureWritesAPlainOrBorderedQuadAndRefusesANullTexture)
{
    Texture2D* texture = NewTexture(16, 16);
    struct Case
    {
        int left;
        uint32_t vertices, indices;
    };
    for (const Case& c : {Case{0, 4, 6}, Case{1, 16, 54}}) {
        m_Device.draws.clear();
        DrawGUITexture(Rectf(10, 10, 40, 20), texture, c.left, 0, 0, 0, PackedColor32(10, 20, 30, 40), nullptr);
        ASSERT_EQ(m_Device.draws.size(), 1u) << c.left;
        EXPECT_EQ(m_Device.draws[0].ranges[0].vertexCount, c.vertices);
        EXPECT_EQ(m_Device.draws[0].ranges[0].indexCount, c.indices);
        EXPECT_EQ(DrawnVertices(m_Device.draws[0])[0].color, PackedColor32(10, 20, 30, 40).ToWord());
    }
    m_Device.draws.clear();
    ReportCapture capture;
    DrawGUITexture(Rectf(10, 10, 40, 20), nullptr, PackedColor32(), nullptr);
    EXPECT_TRUE(capture.Contains("DrawGUITexture: texture is null"));
    EXPECT_TRUE(m_Device.draws.empty());
}

TEST_F(GUITextureTest, DrawGUITextureAppliesOnlyThePassIndicesSubShaderZeroHas)
{
    // Sub-shader 0 of two passes is above the level of detail: the active one has three.
    UseShader({2, 3});
    m_Shader.GetShader()->GetSubShader(0).lod = 200;
    m_Shader.GetShader()->SetMaximumLOD(100);
    ASSERT_EQ(m_Shader.GetShader()->GetActiveSubShaderIndex(), 1);
    DrawGUITexture(Rectf(0, 0, 8, 8), NewTexture(4, 4), PackedColor32(), nullptr);
    EXPECT_EQ(m_Device.draws.size(), 2u);
}

// The seeds of fuzz/corpus/GUITextureFuzz: a reset element, the sample's logo (centred inset, its texture, a colour),
// the bad-data row (borders -5 and 70000) and a GUI layer.
TEST_F(GUITextureTest, WriteFuzzSeedsWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "ORBEL_WRITE_FUZZ_SEEDS is not set";
    auto seed = [folder](const char* name, Object& object) {
        ASSERT_TRUE(WriteObjectFuzzSeed(folder, name, object)) << name;
    };
    GUITexture* element = NewGUITexture(Vector3f(0.9f, 0.9f, 0.0f), Rectf(0, 0, 0, 0));
    seed("gui_texture_defaults", *element);
    element->m_PixelInset = Rectf(-32, -32, 64, 64);
    element->SetTexture(NewTexture(8, 8));
    element->SetColor(ColorRGBAf(0.2f, 0.5f, 0.9f, 1.0f));
    seed("logo", *element);
    element->m_LeftBorder = element->m_BottomBorder = -5;
    element->m_RightBorder = element->m_TopBorder = 70000;
    seed("bad_borders", *element);
    seed("gui_layer", *m_Layer);
}

} // namespace gui_texture_tests
