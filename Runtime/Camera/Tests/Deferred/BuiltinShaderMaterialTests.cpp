// The materials of the built-in shader records: made once for the record's shader, re-pointed when the shader
// changes, refused with one error for a shader with too few passes or none at all.
#include "Runtime/Camera/Tests/Support/RenderLoopFixture.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"

#include <gtest/gtest.h>

#include <string>

namespace {
constexpr char kTooFew[] = "This custom render path shader needs to have at least 2 passes.";

class BuiltinShaderMaterialTest : public RenderLoopTest
{
protected:
    void SetUp() override
    {
        RenderLoopTest::SetUp();
        RunStartupCreateCallbacks();
        ClearReportedMessagesOnce();
    }

    static int Count(const std::string& text, const std::string& what)
    {
        int count = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++count;
        return count;
    }
};

TEST_F(BuiltinShaderMaterialTest, TheMaterialIsMadeOnceForTheShaderAndFollowsAChangedShader)
{
    Shader* two = MakeShaderWithPasses(2);
    Shader* three = MakeShaderWithPasses(3);
    ASSERT_NE(two->GetParsedShader(), nullptr);
    BuiltinShaderSettings setting{1, {two->GetInstanceID()}};
    PPtr<Material> slot;

    Material* made = setting.CreateMaterial(slot, 2);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetShaderInstanceID(), two->GetInstanceID());
    EXPECT_EQ(made->GetHideFlags(), 61);
    EXPECT_EQ(slot.GetInstanceID(), made->GetInstanceID());
    EXPECT_EQ(setting.CreateMaterial(slot, 2), made);

    setting.m_Shader.instanceID = three->GetInstanceID();
    EXPECT_EQ(setting.CreateMaterial(slot, 2), made);
    EXPECT_EQ(made->GetShaderInstanceID(), three->GetInstanceID());
}

TEST_F(BuiltinShaderMaterialTest, TooFewPassesOrAMissingShaderIsRefusedWithOneError)
{
    Shader* one = MakeShaderWithPasses(1);
    PPtr<Material> slot;
    for (const int shaderID : {one->GetInstanceID(), 0, 987654}) {
        ClearReportedMessagesOnce();
        BuiltinShaderSettings setting{9, {shaderID}};
        ReportCapture capture;
        for (int frame = 0; frame < 3; ++frame)
            EXPECT_EQ(setting.CreateMaterial(slot, 2), nullptr) << shaderID;
        EXPECT_EQ(Count(capture.Finish(), kTooFew), 1) << shaderID << capture.Finish();
        EXPECT_EQ(slot.GetInstanceID(), 0);
    }
    // One pass is enough where one is asked for.
    BuiltinShaderSettings reflections{1, {one->GetInstanceID()}};
    EXPECT_NE(reflections.CreateMaterial(slot, 1), nullptr);
}
} // namespace
