#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/Tests/Support/RenderTextureFixture.h"

// With the name table: a name made while there is none waits in the start-up queue by its address, which a local
// one leaves behind.
class RenderTextureShaderPropertyTest : public RenderTextureTest
{
protected:
    void SetUp() override
    {
        m_MadeNames = !HasPropertyNameTable();
        InitializeFastPropertyNames();
        RenderTextureTest::SetUp();
    }
    void TearDown() override
    {
        RenderTextureTest::TearDown();
        if (m_MadeNames)
            CleanupFastPropertyNames();
    }

    bool m_MadeNames = false;
};

TEST_F(RenderTextureShaderPropertyTest, GlobalPropertyTakesTheTextureWithItsScaleAndOffset)
{
    RenderTexture* texture = MakeRenderTexture(32, 16);
    ShaderPassContext context;
    const FastPropertyName name("_ShadowMapTexture");
    context.globalProperties.SetTextureScaleAndOffset(name, Vector2f(2.0f, 3.0f), Vector2f(0.5f, 0.5f));
    texture->SetGlobalShaderProperty(name, context);

    const ShaderPropertySheet& sheet = context.globalProperties;
    const int index = sheet.FindProperty(name, kShaderPropTexture);
    ASSERT_GE(index, 0);
    EXPECT_EQ(sheet.GetTextureAt(index).texture, texture->GetDeviceTextureId());
    const int scaleOffset = sheet.FindProperty(FastPropertyName("_ShadowMapTexture_ST"), kShaderPropVector);
    ASSERT_GE(scaleOffset, 0);
    EXPECT_EQ(sheet.GetVectorAt(scaleOffset), Vector4f(1.0f, 1.0f, 0.0f, 0.0f));
}
