#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Shaders/Tests/Passes/PassTestSupport.h"

#include <climits>
#include <string>

namespace {
class ParsedShaderModel : public PassFixture
{
protected:
    void TearDown() override
    {
        SetGlobalMaximumShaderLOD(INT_MAX);
        PassFixture::TearDown();
    }
};

TEST(RenderQueueText, NamesWithOffsetsParseAsQueues)
{
    struct Case
    {
        const char* text;
        bool parses;
        int queue;
    };
    const Case cases[] = {
        {"geometry+5", true, 2005},
        {"AlphaTest-50", true, 2400},
        {"Geometry", true, 2000},
        {"Geometry+1", true, 2001},
        {"Transparent-100", true, 2900},
        {"Overlay", true, 4000},
        {"Background  +7x", true, 1007},
        {"Foo", false, 0},
        {"GeometryX", false, 0},
        {"", false, 0},
        {"Geometry+99999999999", true, INT_MAX},
    };
    for (const Case& c : cases) {
        int queue = 0;
        EXPECT_EQ(ParseRenderQueue(c.text, queue), c.parses) << c.text;
        if (c.parses) {
            EXPECT_EQ(queue, c.queue) << c.text;
        }
    }
}

TEST_F(ParsedShaderModel, UndefinedQueuesAreReportedAndLeaveTheDefault)
{
    for (const char* text : {"Foo", "GeometryX"}) {
        ParsedShader shader;
        shader.AddSubShader(MakeSubShader(0, {MakePass("ForwardBase")}));
        shader.GetSubShader(0).tags[kTagQueue] = Tag(text);
        ReportCapture capture;
        shader.UpdateActiveSubShader();
        EXPECT_TRUE(capture.Contains(std::string("Undefined Queue: '") + text + "'")) << capture.Finish();
        EXPECT_EQ(shader.GetShaderRenderQueue(), 2000);
        EXPECT_EQ(shader.GetSubShader(0).renderQueue, -1);
        EXPECT_EQ(shader.GetRenderQueue(0), 2000);
    }

    ParsedShader shader;
    shader.AddSubShader(MakeSubShader(0, {MakePass("ForwardBase")}));
    shader.GetSubShader(0).tags[kTagQueue] = Tag("Transparent+1");
    shader.UpdateActiveSubShader();
    EXPECT_EQ(shader.GetShaderRenderQueue(), 3001);
    EXPECT_EQ(shader.GetRenderQueue(0), 3001);
}

TEST_F(ParsedShaderModel, LightModesIgnoreCaseAndUnknownOnesAreReported)
{
    std::unique_ptr<ShaderPass, void (*)(ShaderPass*)> lower(MakePass("forwardbase"),
                                                             [](ShaderPass* p) { p->Release(); });
    EXPECT_EQ(lower->lightMode, kLightModeForwardBase);

    ReportCapture capture;
    ShaderPass* unknown = MakePass("Forward");
    EXPECT_TRUE(capture.Contains("Invalid lightMode: Forward")) << capture.Finish();
    EXPECT_EQ(unknown->lightMode, kLightModeAlways);
    unknown->Release();

    EXPECT_EQ(Tag("True"), kTagTrue);
    EXPECT_EQ(Tag("true"), kTagTrue);
    EXPECT_EQ(Tag("lightmode"), kTagLightMode);
}

TEST_F(ParsedShaderModel, ActiveSubShaderFollowsTheLevelOfDetail)
{
    ParsedShader shader;
    shader.AddSubShader(MakeSubShader(300, {MakePass("ForwardBase"), MakePass("Vertex")}));
    shader.AddSubShader(MakeSubShader(100, {MakePass("Vertex")}));
    shader.SetMaximumLOD(200);
    EXPECT_EQ(shader.GetActiveSubShaderIndex(), 1);
    EXPECT_EQ(shader.GetPathSubShader(0), 1);
    EXPECT_EQ(shader.GetPathSubShader(2), -1);

    shader.SetMaximumLOD(-1);
    EXPECT_EQ(shader.GetActiveSubShaderIndex(), 0);
    EXPECT_EQ(shader.GetPathSubShader(0), 0);
    EXPECT_EQ(shader.GetPathSubShader(2), 0);

    // The global limit applies while the shader's own is -1.
    SetGlobalMaximumShaderLOD(50);
    shader.UpdateActiveSubShader();
    EXPECT_EQ(shader.GetActiveSubShaderIndex(), 0) << "none within the limit";
    EXPECT_EQ(shader.GetPathSubShader(0), -1);
}

TEST_F(ParsedShaderModel, LowerPathsServedEarlierHideHigherOnes)
{
    // Sub-shader 0 serves the vertex path, sub-shader 1 forward: forward is not offered.
    ParsedShader shader;
    shader.AddSubShader(MakeSubShader(0, {MakePass("Vertex")}));
    shader.AddSubShader(MakeSubShader(0, {MakePass("ForwardBase")}));
    shader.UpdateActiveSubShader();
    EXPECT_EQ(shader.GetPathSubShader(0), 0);
    EXPECT_EQ(shader.GetPathSubShader(2), -1);
}

TEST_F(ParsedShaderModel, SubShaderFlagsComeFromItsPasses)
{
    SubShader* always = MakeSubShader(0, {MakePass("Always"), MakePass(nullptr)});
    always->UpdateFlags();
    EXPECT_EQ(always->renderPathMask, 5);
    EXPECT_FALSE(always->litPath) << "the lit flag comes from the passes' own paths";
    delete always;

    ShaderPass* add = MakePass("ForwardAdd");
    add->tags[kTagShadowSupport] = Tag("whatever");
    SubShader* forward = MakeSubShader(0, {MakePass("ForwardBase"), add, MakePass("ShadowCaster")});
    forward->tags[kTagForceNoShadowCasting] = kTagTrue;
    forward->UpdateFlags();
    EXPECT_EQ(forward->renderPathMask, 4);
    EXPECT_TRUE(forward->hasForwardAdd);
    EXPECT_TRUE(forward->forwardAddShadows);
    EXPECT_EQ(forward->shadowCasterPass, 2);
    EXPECT_FALSE(forward->castsShadows);
    add->tags.erase(kTagShadowSupport);
    forward->UpdateFlags();
    EXPECT_FALSE(forward->forwardAddShadows);
    delete forward;
}

TEST_F(ParsedShaderModel, ActiveSubShaderTagsSetQueueProjectorAndBatching)
{
    ParsedShader shader;
    shader.AddSubShader(MakeSubShader(0, {MakePass("ForwardBase")}));
    SubShader& subShader = shader.GetSubShader(0);
    subShader.tags[kTagIgnoreProjector] = Tag("TRUE");
    subShader.tags[Tag("DisableBatching")] = Tag("LodFading");
    shader.UpdateActiveSubShader();
    EXPECT_TRUE(shader.GetIgnoreProjector());
    EXPECT_EQ(shader.GetDisableBatching(), 2);
    EXPECT_EQ(shader.GetTag(kTagIgnoreProjector, true), kTagTrue);
    EXPECT_EQ(shader.GetTag(kTagQueue, false), -1);
    subShader.tags[Tag("DisableBatching")] = kTagTrue;
    shader.UpdateActiveSubShader();
    EXPECT_EQ(shader.GetDisableBatching(), 1);
}

TEST_F(ParsedShaderModel, UnsupportedPassesRemoveTheirGroupOrTheSubShader)
{
    SetShaderNameBeingLoaded("Custom/Thing");
    ParsedShader shader;
    shader.AddSubShader(MakeSubShader(
        0, {MakePass("ForwardBase"), MakePass("Always"), MakePass("ShadowCaster", false, "CASTER"), MakePass("Meta")}));
    shader.AddSubShader(MakeSubShader(0, {MakePass("ForwardBase"), MakePass("Vertex", false)}));
    shader.GetSubShader(0).shadowCasterPass = 2;
    ReportCapture capture;
    shader.RemoveUnsupportedSubShaders();
    const std::string text = capture.Finish();
    EXPECT_NE(text.find("WARNING: Shader "), std::string::npos);
    EXPECT_NE(text.find("Unsupported: 'Custom/Thing' - Pass 'CASTER' has no vertex shader\n"), std::string::npos)
        << text;

    ASSERT_EQ(shader.GetSubShaderCount(), 1) << "the pass tagged Vertex removes its sub-shader";
    const SubShader& kept = shader.GetSubShader(0);
    ASSERT_EQ(kept.GetPassCount(), 1) << "the caster takes every pass of no render path with it";
    EXPECT_EQ(kept.GetPass(0)->lightMode, kLightModeForwardBase);
    EXPECT_EQ(kept.shadowCasterPass, -1);
}

TEST_F(ParsedShaderModel, PassesWithoutProgramsOrTagsAreUnsupported)
{
    SetShaderNameBeingLoaded("S");
    ShaderPass* noFragment = MakePass("ForwardBase", false, "NOFRAG");
    ShaderProgram* vertex = MakeProgram(1);
    noFragment->SetStageProgram(1, vertex, nullptr);
    vertex->Release();
    SubShader* removedAll = MakeSubShader(0, {noFragment});
    {
        ReportCapture capture;
        EXPECT_FALSE(removedAll->RemoveUnsupportedPasses());
        EXPECT_TRUE(capture.Contains("Unsupported: 'S' - Pass 'NOFRAG' has no fragment shader\n"));
        EXPECT_TRUE(capture.Contains("WARNING: Shader Unsupported: 'S' - All passes removed\n")) << capture.Finish();
    }
    delete removedAll;

    SubShader* untagged = MakeSubShader(0, {MakePass("ForwardBase"), MakePass(nullptr, false)});
    ReportCapture capture;
    EXPECT_FALSE(untagged->RemoveUnsupportedPasses()) << "an untagged pass makes the sub-shader unusable";
    EXPECT_FALSE(capture.Contains("All passes removed"));
    delete untagged;
}

TEST_F(ParsedShaderModel, BlendStatesNeedTheirCapabilities)
{
    struct Case
    {
        float src, dst, srcAlpha, dstAlpha, colorOp, alphaOp;
        bool GpuCaps::*flag;
    };
    const Case cases[] = {
        {3, 0, 3, 0, 0, 0, &GpuCaps::hasBlendSrcDstColor},    {1, 4, 1, 4, 0, 0, &GpuCaps::hasBlendSrcDstColor},
        {1, 0, 5, 10, 0, 0, &GpuCaps::hasSeparateAlphaBlend}, {1, 0, 1, 0, 2, 2, &GpuCaps::hasBlendSub},
        {1, 0, 1, 0, 4, 4, &GpuCaps::hasBlendMinMax},         {1, 0, 1, 0, 7, 7, &GpuCaps::hasBlendLogicOps},
        {1, 0, 1, 0, 22, 22, &GpuCaps::hasBlendAdvanced},
    };
    for (const Case& c : cases) {
        ShaderPass* pass = MakePass("Always");
        pass->blend.srcColor.val = c.src;
        pass->blend.dstColor.val = c.dst;
        pass->blend.srcAlpha.val = c.srcAlpha;
        pass->blend.dstAlpha.val = c.dstAlpha;
        pass->blend.colorOp.val = c.colorOp;
        pass->blend.alphaOp.val = c.alphaOp;
        GetGpuCaps() = FullCaps();
        EXPECT_TRUE(pass->IsBlendStateSupported()) << c.src << " " << c.colorOp;
        GetGpuCaps().*c.flag = false;
        EXPECT_FALSE(pass->IsBlendStateSupported()) << c.src << " " << c.colorOp;
        pass->Release();
    }
    GetGpuCaps() = FullCaps();
    ShaderPass* mixed = MakePass("Always");
    mixed->blend.colorOp.val = 22;
    mixed->blend.alphaOp.val = 23;
    EXPECT_FALSE(mixed->IsBlendStateSupported()) << "advanced operations must agree";
    mixed->broken = true;
    mixed->blend.alphaOp.val = 22;
    EXPECT_FALSE(mixed->IsBlendStateSupported()) << "a broken pass is never supported";
    mixed->Release();

    // The builder's first entry decides; values out of any range clamp instead of overflowing.
    ShaderPass* built = MakePass("Always");
    built->blend.srcColor.val = built->blend.srcAlpha.val = 1e30f;
    built->CreateStateObjects(*m_Device, 0, nullptr, nullptr);
    built->blend.srcColor.val = 3.0f;
    GetGpuCaps().hasBlendSrcDstColor = false;
    EXPECT_TRUE(built->IsBlendStateSupported());
    built->Release();
}

TEST_F(ParsedShaderModel, GrabAndUsePassSupportFollowsTheDevice)
{
    ShaderPass grab(ShaderPass::kGrabPass);
    EXPECT_TRUE(grab.IsSupported());
    GetGpuCaps().imageEffectLevel = 0;
    EXPECT_FALSE(grab.IsSupported());
    ShaderPass usePass(ShaderPass::kUsePass);
    EXPECT_FALSE(usePass.IsSupported());
}

// The shader lookup of the tests: a table of names.
struct ShaderTable
{
    std::vector<std::pair<std::string, ParsedShader*>> shaders;
    std::vector<std::string> unparsed;

    static ReferencedShader Find(const char* name, void* userData)
    {
        const ShaderTable& table = *static_cast<ShaderTable*>(userData);
        for (const auto& entry : table.shaders)
            if (entry.first == name)
                return {true, entry.second};
        for (const std::string& entry : table.unparsed)
            if (entry == name)
                return {true, nullptr};
        return {};
    }
    ReferencedShaderLookup Lookup() { return {&ShaderTable::Find, this}; }
};

TEST_F(ParsedShaderModel, FallbackCopiesShareThePassesAndOutliveTheirShader)
{
    ParsedShader* fallback = new ParsedShader();
    fallback->AddSubShader(MakeSubShader(150, {MakePass("ForwardBase", true, "BASE")}));
    fallback->GetSubShader(0).tags[kTagQueue] = Tag("Overlay");
    fallback->UpdateActiveSubShader();
    ShaderTable table;
    table.shaders.push_back({"Fallback/Shader", fallback});

    ParsedShader shader;
    shader.fallbackName = "Fallback/Shader";
    shader.AddSubShader(MakeSubShader(400, {MakePass("Vertex")}));
    shader.AppendFallback(table.Lookup());
    ASSERT_EQ(shader.GetSubShaderCount(), 2);
    ShaderPass* shared = shader.GetSubShader(1).GetPass(0);
    EXPECT_EQ(shared, fallback->GetSubShader(0).GetPass(0));
    EXPECT_EQ(shared->GetRefCount(), 2);
    EXPECT_EQ(shader.GetSubShader(1).lod, 150);
    EXPECT_EQ(shader.GetSubShader(1).renderQueue, -1) << "derived values wait for UpdateFlags";

    delete fallback;
    EXPECT_EQ(shared->GetRefCount(), 1);
    EXPECT_EQ(shared->name, "BASE");
    shader.SetMaximumLOD(200);
    EXPECT_EQ(shader.GetActiveSubShaderIndex(), 1);
    EXPECT_EQ(shader.GetShaderRenderQueue(), 4000);
}

TEST_F(ParsedShaderModel, MissingFallbacksAndDependenciesAreLogged)
{
    SetShaderNameBeingLoaded("Mine");
    ShaderTable table;
    table.unparsed.push_back("Broken");
    ParsedShader shader;
    shader.AddSubShader(MakeSubShader(0, {MakePass("Always")}));
    shader.dependencies = {{"BaseMapShader", "Nowhere"}, {"Other", "Broken"}, {"AddPassShader", "Mine"}};
    {
        ReportCapture capture;
        shader.fallbackName = "Missing";
        shader.AppendFallback(table.Lookup());
        shader.fallbackName = "Broken";
        shader.AppendFallback(table.Lookup());
        shader.ResolveDependencies(table.Lookup());
        const std::string text = capture.Finish();
        EXPECT_NE(text.find("Shader 'Mine': fallback shader 'Missing' not found\n"), std::string::npos) << text;
        EXPECT_NE(text.find("Shader 'Mine': failed to set fallback shader 'Broken'\n"), std::string::npos) << text;
        EXPECT_NE(text.find("Shader 'Mine': dependency 'BaseMapShader' shader 'Nowhere' not found\n"),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("dependency 'Other'"), std::string::npos) << text;
        EXPECT_EQ(text.find("dependency 'AddPassShader'"), std::string::npos) << "the shader itself: " << text;
    }
    EXPECT_EQ(shader.GetSubShaderCount(), 1);
    EXPECT_STREQ(shader.FindDependency("Other"), "Broken");
    EXPECT_EQ(shader.FindDependency("Othe"), nullptr);
}

TEST_F(ParsedShaderModel, FindPassByTypeSkipsSubShadersAboveTheGlobalLimit)
{
    ParsedShader shader;
    shader.AddSubShader(MakeSubShader(500, {MakePass("ShadowCaster")}));
    shader.AddSubShader(MakeSubShader(100, {MakePass("Always"), MakePass("ShadowCaster")}));
    int subShader = -2;
    EXPECT_EQ(shader.FindPassByType(kLightModeShadowCaster, subShader), shader.GetSubShader(0).GetPass(0));
    EXPECT_EQ(subShader, 0);
    SetGlobalMaximumShaderLOD(200);
    EXPECT_EQ(shader.FindPassByType(kLightModeShadowCaster, subShader), shader.GetSubShader(1).GetPass(1));
    EXPECT_EQ(subShader, 1);
    EXPECT_EQ(shader.FindPassByType(12, subShader), nullptr);
    EXPECT_EQ(subShader, -1);
}
} // namespace
