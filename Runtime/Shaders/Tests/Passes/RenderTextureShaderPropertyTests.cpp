#include "Runtime/Foundation/Tests/Support/PropertyNameTableScope.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/Tests/Support/RenderTextureFixture.h"

// With the name table: the test makes local names.
class RenderTextureShaderPropertyTest : public RenderTextureTest
{
protected:
    PropertyNameTableScope m_Names;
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
