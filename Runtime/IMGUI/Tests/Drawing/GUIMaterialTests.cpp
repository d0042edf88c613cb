// The GUI's materials are made once from their built-in shaders and held by instance ID: one destroyed with its
// objects is never handed out again, and after their release the next use makes a live one.
#include "Runtime/IMGUI/GUIClipDevice.h"
#include "Runtime/IMGUI/GUIStyleDraw.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Serialize/Tests/Support/SerializeFixture.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
Shader* g_ClipShader = nullptr;
int g_Lookups = 0;

class GUIMaterialTest : public SerializeTest
{
protected:
    void SetUp() override
    {
        RegisterTextureClassCallbacks();
        RegisterShaderClassCallbacks();
        RegisterMaterialClassCallbacks();
        SerializeTest::SetUp();
        g_Lookups = 0;
        g_ClipShader = Produce<Shader>();
        SetBuiltinShaderSource([](const char* name) -> Shader* {
            ++g_Lookups;
            return std::strcmp(name, "Internal-GUITextureClip.shader") == 0 ? g_ClipShader : nullptr;
        });
    }
    void TearDown() override
    {
        ReleaseGUIMaterials();
        ReleaseGUIClipTexture();
        SetBuiltinShaderSource(nullptr);
        g_ClipShader = nullptr;
        SerializeTest::TearDown();
    }
};

TEST_F(GUIMaterialTest, ADestroyedMaterialIsNeverHandedOutAndAReleaseMakesItAgain)
{
    Material* first = GetGUIClipMaterial();
    ASSERT_NE(first, nullptr);
    const int firstID = first->GetInstanceID();
    EXPECT_EQ(first->GetShaderInstanceID(), g_ClipShader->GetInstanceID());
    EXPECT_EQ(first->GetHideFlags(), 61);
    EXPECT_EQ(GetGUIClipMaterial(), first);
    // A missing shader is looked up once.
    EXPECT_EQ(GetGUITextMaterial(), nullptr);
    EXPECT_EQ(GetGUITextMaterial(), nullptr);
    EXPECT_EQ(g_Lookups, 2);

    // Its objects gone (an engine shut down), the material is not used again until released.
    DeleteObject(first);
    EXPECT_EQ(GetGUIClipMaterial(), nullptr);
    ReleaseGUIMaterials();
    Material* again = GetGUIClipMaterial();
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->GetInstanceID(), firstID);
    EXPECT_EQ(g_Lookups, 3);

    // The release destroys the live ones.
    const int againID = again->GetInstanceID();
    ReleaseGUIMaterials();
    EXPECT_EQ(FindObjectInInstanceIDMap(againID), nullptr);
}
} // namespace
