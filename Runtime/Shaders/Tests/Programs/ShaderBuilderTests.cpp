#include "ProgramTestSupport.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/Shaders/Parser/ShaderTextForm.h"
#include "Runtime/Shaders/ShaderBuilder.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace shader_builder_tests {

namespace {

const char* const kPrograms = R"(
        Program "vp" { SubProgram "opengl" { "v" } }
        Program "fp" { SubProgram "opengl" { "f" } })";

// A pass body with vertex and fragment programs after the given commands.
std::string Pass(const std::string& commands)
{
    return "Pass { " + commands + kPrograms + " }";
}

class ShaderBuilding : public testing::Test
{
protected:
    ShaderBuilding() : m_Device(&m_Caps) {}

    void SetUp() override
    {
        InitializeFastPropertyNames();
        ShaderTag::Initialize();
        SetGfxDevice(&m_Device);
        SetRealGfxDevice(&m_Device);
        m_Context.device = &m_Device;
        m_Context.lookup.find = &ShaderBuilding::Find;
        m_Context.lookup.userData = this;
    }
    void TearDown() override
    {
        m_Shaders.clear();
        SetRealGfxDevice(nullptr);
        SetGfxDevice(nullptr);
        SetShaderNameBeingLoaded(nullptr);
        CleanupFastPropertyNames();
    }

    static ReferencedShader Find(const char* name, void* userData)
    {
        auto& shaders = static_cast<ShaderBuilding*>(userData)->m_Shaders;
        const auto found = shaders.find(name);
        ReferencedShader result;
        if (found != shaders.end()) {
            result.found = true;
            result.parsed = found->second.get();
        }
        return result;
    }

    std::unique_ptr<ParsedShader> Build(const std::string& text)
    {
        std::unique_ptr<ParsedShaderForm> form;
        return ParseAndBuildShader(text.data(), text.size(), kGfxRendererNull, m_Errors, m_Context, form);
    }

    bool HasMessage(const std::string& message, bool warning) const
    {
        for (const ShaderError& error : m_Errors.GetErrors())
            if (error.message == message && error.warning == warning)
                return true;
        return false;
    }

    GpuCaps m_Caps;
    AcceptingDevice m_Device;
    ShaderBuildContext m_Context;
    ShaderErrors m_Errors;
    std::map<std::string, std::unique_ptr<ParsedShader>> m_Shaders;
};

TEST_F(ShaderBuilding, BuildsPassesWithProgramsAndState)
{
    std::unique_ptr<ParsedShader> shader = Build(
        "Shader \"S\" { SubShader { " + Pass("Name \"Base\" Lighting On ZWrite Off Stencil { Ref [_Ref] }") + " } }");
    ASSERT_TRUE(shader);
    ASSERT_EQ(shader->GetSubShaderCount(), 1);
    const ShaderPass& pass = *shader->GetSubShader(0).GetPass(0);
    EXPECT_EQ(pass.name, "BASE");
    EXPECT_EQ(pass.GetTag(0), ShaderTag::GetOrCreateID("Vertex"));
    EXPECT_EQ(pass.depthWrite.val, 0.0f);
    ASSERT_TRUE(pass.programs[1] && pass.programs[2]);
    EXPECT_TRUE(pass.programs[1]->GetVariant(0)->gpuProgram);
    EXPECT_EQ(pass.stencilRef.val, 0.0f);
    ASSERT_EQ(pass.usedProperties.size(), 1u);
    EXPECT_EQ(pass.usedProperties[0], FastPropertyName("_Ref").GetIndex());
    EXPECT_FALSE(pass.stateObjects.empty());
}

TEST_F(ShaderBuilding, ShadowCasterOffsetRule)
{
    struct Case
    {
        const char* commands;
        float units, factor;
    };
    const Case cases[] = {
        {"Tags { \"LightMode\" = \"ShadowCaster\" } Offset 1, 1", 0, 0},
        {"Tags { \"LightMode\" = \"SHADOWCASTER\" } Offset 1, 2", 2, 1},
        {"Offset 1, 1", 1, 1},
    };
    for (const Case& c : cases) {
        std::unique_ptr<ParsedShader> shader = Build("Shader \"S\" { SubShader { " + Pass(c.commands) + " } }");
        ASSERT_TRUE(shader) << c.commands;
        const ShaderPass& pass = *shader->GetSubShader(0).GetPass(0);
        EXPECT_EQ(pass.offsetUnits.val, c.units) << c.commands;
        EXPECT_EQ(pass.offsetFactor.val, c.factor) << c.commands;
    }
}

TEST_F(ShaderBuilding, DeferredOnlyShaderIsUnsupported)
{
    const std::string body = "SubShader { " + Pass("Tags { \"LightMode\" = \"Deferred\" }") + " }";
    EXPECT_FALSE(Build("Shader \"S\" { " + body + " }"));
    EXPECT_TRUE(HasMessage("Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)", true));

    EXPECT_FALSE(Build("Shader \"S\" { " + body + " Fallback Off }"));
    EXPECT_TRUE(m_Errors.GetErrors().empty());

    m_Context.persistent = false;
    EXPECT_FALSE(Build("Shader \"S\" { " + body + " }"));
    EXPECT_TRUE(HasMessage(
        "Shader is not supported. Are you creating a fixed function shader using Material(string) constructor?", true));
}

TEST_F(ShaderBuilding, UsePassSharesNamedPasses)
{
    m_Shaders["Other"] = Build("Shader \"Other\" { SubShader { " + Pass("Name \"P\"") + Pass("Name \"Q\"") + " } }");
    ASSERT_TRUE(m_Shaders["Other"]);
    ShaderPass* shared = m_Shaders["Other"]->GetSubShader(0).GetPass(0);

    std::unique_ptr<ParsedShader> user = Build("Shader \"U\" { SubShader { UsePass \"Other/P\" } }");
    ASSERT_TRUE(user);
    ASSERT_EQ(user->GetSubShader(0).GetPassCount(), 1);
    EXPECT_EQ(user->GetSubShader(0).GetPass(0), shared);
    EXPECT_EQ(shared->GetRefCount(), 2);

    struct Case
    {
        const char* reference;
        bool reported;
    };
    const Case dropped[] = {{"Other/p", false}, {"Missing/P", false}, {"NoSlash", true}, {"/P", true}};
    for (const Case& c : dropped) {
        const std::string text = std::string("Shader \"U\" { SubShader { UsePass \"") + c.reference +
                                 "\" } SubShader { " + Pass("") + " } }";
        std::unique_ptr<ParsedShader> shader = Build(text);
        ASSERT_TRUE(shader) << c.reference;
        EXPECT_EQ(shader->GetSubShaderCount(), 1) << c.reference;
        EXPECT_EQ(
            HasMessage(std::string("UsePass: unable to separate shader/passname part in '") + c.reference + "'", false),
            c.reported)
            << c.reference;
    }
}

TEST_F(ShaderBuilding, FallbackToItselfIsRefused)
{
    std::unique_ptr<ParsedShader> shader =
        Build("Shader \"Self\" { SubShader { " + Pass("") + " } Fallback \"Self\" }");
    ASSERT_TRUE(shader);
    EXPECT_TRUE(shader->fallbackName.empty());
    EXPECT_TRUE(HasMessage("can't fallback to the same shader name 'Self'", true));
}

TEST_F(ShaderBuilding, FallbackSubShadersAreAppended)
{
    m_Shaders["Base"] = Build("Shader \"Base\" { SubShader { " + Pass("") + " } }");
    std::unique_ptr<ParsedShader> shader =
        Build("Shader \"S\" { SubShader { " + Pass("Tags { \"LightMode\" = \"Deferred\" }") + " } Fallback \"Base\" }");
    ASSERT_TRUE(shader);
    EXPECT_EQ(shader->GetSubShaderCount(), 1);
    EXPECT_EQ(shader->GetSubShader(0).GetPass(0), m_Shaders["Base"]->GetSubShader(0).GetPass(0));
}

TEST_F(ShaderBuilding, PropertyDefaultsKeepTheGammaFlag)
{
    std::unique_ptr<ParsedShader> shader =
        Build("Shader \"S\" { Properties { _C (\"c\", Color) = (1, 0.5, 0, 1) _V (\"v\", Vector) = (1, 0.5, 0, 1) "
              "[Gamma] _G (\"g\", Vector) = (1, 0.5, 0, 1) _F (\"f\", Float) = 2 } SubShader { " +
              Pass("") + " } }");
    ASSERT_TRUE(shader);
    const ShaderPropertySheet& sheet = shader->GetDefaultProperties();
    const auto gamma = [&](const char* name) {
        const int index = sheet.FindProperty(FastPropertyName(name), kShaderPropVector);
        return index >= 0 && (sheet.GetFlagsAt(index) & kShaderPropGammaValue) != 0;
    };
    EXPECT_TRUE(gamma("_C"));
    EXPECT_FALSE(gamma("_V"));
    EXPECT_TRUE(gamma("_G"));
    EXPECT_GE(sheet.FindProperty(FastPropertyName("_V"), kShaderPropVector), 0);
}

TEST_F(ShaderBuilding, ParseErrorsGiveNoShader)
{
    std::unique_ptr<ParsedShaderForm> form;
    const std::string text = "Shader \"Broken\" { SubShader { Pass { ZTest Nowhere } }";
    EXPECT_FALSE(ParseAndBuildShader(text.data(), text.size(), kGfxRendererNull, m_Errors, m_Context, form));
    EXPECT_TRUE(m_Errors.HasErrors());
}

} // namespace

} // namespace shader_builder_tests
