#include "Runtime/Camera/Tests/Support/ForwardLoopFixture.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <string>

namespace lightmap_binding_tests {

Vector4f GlobalVector(const char* name)
{
    const ShaderPropertySheet& globals = GetShaderPassContext()->globalProperties;
    const int index = globals.FindProperty(FastPropertyName(name), kShaderPropVector);
    EXPECT_GE(index, 0) << name;
    return index >= 0 ? globals.GetVectorAt(index) : Vector4f(-1.0f, -1.0f, -1.0f, -1.0f);
}

// Notes the baked lightmap texture bound when the draw reaches it: "Draw <name> lightmap=<texture ID>".
class LightmapNotingSource : public ForwardTestSource
{
public:
    using ForwardTestSource::ForwardTestSource;
    void Render(int, const ShaderChannelMap*, ShaderPassContext&) override
    {
        int index = -1;
        FindBuiltinTextureParam("orbel_Lightmap", index);
        m_Device.Note("Draw " + name +
                      " lightmap=" + std::to_string(m_Device.GetBuiltinParamValues().GetTextureParam(index).textureID));
    }
};

// The forward loop over objects lit by the active scene's lightmap settings.
class LightmapBindingTest : public ForwardLoopTest
{
protected:
    void SetUp() override
    {
        ForwardLoopTest::SetUp();
        LightmapSettings::InitializeClass();
        m_Settings = Produce<LightmapSettings>();
        m_Settings->Reset();
        ManagerContext::Get().SetManager(ManagerContext::kLightmapSettings, m_Settings);
    }
    void TearDown() override
    {
        ManagerContext::Get().SetManager(ManagerContext::kLightmapSettings, nullptr);
        LightmapSettings::CleanupClass();
        ForwardLoopTest::TearDown();
    }
    void RegisterExtraClasses() override
    {
        ForwardLoopTest::RegisterExtraClasses();
        RegisterLightmapSettingsClassCallbacks();
    }

    Texture2D* MakeLightmap()
    {
        Texture2D* texture = Produce<Texture2D>();
        texture->InitTexture(4, 4, kTexFormatRGBA32, 0);
        return texture;
    }

    LightmapSettings* m_Settings = nullptr;
};

TEST_F(LightmapBindingTest, ABakedObjectDrawsWithItsLightmapAndAnIndexPastTheCountWithTheFallback)
{
    Texture2D* lightmap = MakeLightmap();
    dynamic_array<LightmapData> lightmaps;
    lightmaps.push_back(LightmapData{PPtr<Texture2D>(lightmap), PPtr<Texture2D>()});
    m_Settings->SetLightmaps(lightmaps);
    Material* material = MakeMaterial(MakeLitShader({{"FORWARDBASE"}}));
    LightmapNotingSource& block = MakeObject<LightmapNotingSource>("block", material, Vector3f(0.0f, 0.0f, -2.0f));
    block.m_LightmapIndex = 0;
    LightmapNotingSource& past = MakeObject<LightmapNotingSource>("past", material, Vector3f(0.0f, 0.0f, -3.0f));
    past.m_LightmapIndex = 1;
    LightEveryObject({});
    const std::string expected = "Draw block lightmap=" + std::to_string(lightmap->GetDeviceTextureId());
    EXPECT_EQ(RenderBothLists(), (std::vector<std::string>{expected, "Draw past lightmap=0"}));
    ASSERT_NE(lightmap->GetDeviceTextureId(), 0);

    // The decode constants are published as globals before the draws.
    const Vector4f dynamic = GlobalVector("orbel_DynamicLightmap_HDR");
    EXPECT_FLOAT_EQ(dynamic.x, 5.0f);
    EXPECT_NEAR(dynamic.y, 0.454545f, 1e-6f);
    const Vector4f baked = GlobalVector("orbel_Lightmap_HDR");
    const Vector4f expectedBaked = ComputeTextureHDRDecodeValues(lightmap->GetUsageMode(), false);
    EXPECT_EQ(baked.x, expectedBaked.x);
    EXPECT_EQ(baked.y, expectedBaked.y);
}

} // namespace lightmap_binding_tests
