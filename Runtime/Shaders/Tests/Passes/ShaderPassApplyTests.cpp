#include "Runtime/Foundation/Hash/MurmurHash.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/Shaders/BuiltinShaderValues.h"
#include "Runtime/Shaders/GrabPassTexture.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertyResolve.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/Tests/Passes/PassTestSupport.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {
class PassApplication : public PassFixture
{
protected:
    static FastPropertyName N(const char* text)
    {
        FastPropertyName name;
        name.SetIndex(GetFastPropertyIndex(text));
        return name;
    }
    static StateValue Driven(const char* property)
    {
        StateValue value;
        value.name = N(property);
        return value;
    }
    std::vector<std::string> StateCalls()
    {
        std::vector<std::string> calls;
        for (const std::string& call : m_Device->TakeCalls())
            if (call.rfind("Set", 0) == 0)
                calls.push_back(call);
        return calls;
    }

    ShaderPassContext m_Context;
};

TEST_F(PassApplication, StateValuesAreTruncatedAndClamped)
{
    ShaderPass* pass = MakePass("Always");
    pass->blend.srcColor = StateValue::Fixed(12.0f);
    pass->blend.dstColor = StateValue::Fixed(-1.5f);
    pass->blend.colorOp = StateValue::Fixed(40.0f);
    pass->blend.colorWriteMask = StateValue::Fixed(-3.0f);
    pass->blend.alphaToMask = StateValue::Fixed(0.25f);
    pass->depthCompare = StateValue::Fixed(9.7f);
    pass->depthWrite = StateValue::Fixed(0.0f);
    pass->cull = StateValue::Fixed(7.0f);
    pass->offsetUnits = StateValue::Fixed(-2.9f);
    pass->offsetFactor = StateValue::Fixed(1.5f);
    pass->stencil.readMask = StateValue::Fixed(300.0f);
    pass->stencil.faces[1].compare = StateValue::Fixed(3.0f);
    pass->stencil.faces[1].passOp = StateValue::Fixed(1e30f);
    pass->CreateStateObjects(*m_Device, 0, nullptr, nullptr);
    const ShaderStateObjects& entry = pass->stateObjects[0];

    const BlendStateDesc& blend = entry.blend->sourceState;
    EXPECT_EQ(blend.srcBlend, 10);
    EXPECT_EQ(blend.dstBlend, 0);
    EXPECT_EQ(blend.blendOp, 35);
    EXPECT_EQ(blend.renderTargetWriteMask, 0u);
    EXPECT_EQ(blend.alphaToMask, 1);
    EXPECT_EQ(entry.depth->sourceState.depthFunc, 8);
    EXPECT_EQ(entry.depth->sourceState.depthWrite, 0);
    EXPECT_EQ(entry.raster->sourceState.cullMode, 2);
    EXPECT_EQ(entry.raster->sourceState.depthBias, -2);
    EXPECT_EQ(entry.raster->sourceState.slopeScaledDepthBias, 1.5f);
    const StencilStateDesc& stencil = entry.stencil->sourceState;
    EXPECT_EQ(stencil.readMask, 300 & 0xFF);
    EXPECT_EQ(stencil.stencilEnable, 1);
    EXPECT_EQ(stencil.stencilFuncFront, 3);
    EXPECT_EQ(stencil.stencilPassOpFront, 7);
    EXPECT_EQ(stencil.stencilFuncBack, 8);

    const size_t created = pass->stateObjects.size();
    pass->CreateStateObjects(*m_Device, 0, nullptr, nullptr);
    EXPECT_EQ(pass->stateObjects.size(), created) << "one entry per key";
    pass->Release();
}

TEST_F(PassApplication, BothFacesStencilBlockFillsTheFacesThatAreDrawn)
{
    struct Case
    {
        float cull;
        bool front, back;
    };
    const Case cases[] = {{1, false, true}, {2, true, false}, {0, true, true}};
    for (const Case& c : cases) {
        ShaderPass* pass = MakePass("Always");
        pass->cull = StateValue::Fixed(c.cull);
        pass->stencil.faces[0].compare = StateValue::Fixed(3.0f);
        pass->stencil.faces[0].failOp = StateValue::Fixed(2.0f);
        pass->CreateStateObjects(*m_Device, 0, nullptr, nullptr);
        const StencilStateDesc& stencil = pass->stateObjects[0].stencil->sourceState;
        EXPECT_EQ(stencil.stencilEnable, 1);
        EXPECT_EQ(stencil.stencilFuncFront, c.front ? 3 : 8) << "cull " << c.cull;
        EXPECT_EQ(stencil.stencilFailOpFront, c.front ? 2 : 0) << "cull " << c.cull;
        EXPECT_EQ(stencil.stencilFuncBack, c.back ? 3 : 8) << "cull " << c.cull;
        EXPECT_EQ(stencil.stencilFailOpBack, c.back ? 2 : 0) << "cull " << c.cull;
        pass->Release();
    }
    ShaderPass* unused = MakePass("Always");
    unused->CreateStateObjects(*m_Device, 0, nullptr, nullptr);
    EXPECT_EQ(unused->stateObjects[0].stencil->sourceState.stencilEnable, 0);
    unused->Release();
}

TEST_F(PassApplication, ApplyBindsProgramsParametersAndStateInOrder)
{
    ShaderPass* pass = MakePass("Always");
    ShaderProgramVariant* vertex = pass->programs[1]->GetVariant(0);
    vertex->programInfo.CreateParamLayout()->AddVectorParam("_Color", 0, 0, 4, -1, nullptr);
    vertex->programInfo.CreateChannelMap()->Bind(kShaderChannelVertex, kVertexCompVertex);
    pass->stencilRef = Driven("_Ref");
    pass->CreateStateObjects(*m_Device, 0, nullptr, nullptr);
    ShaderPropertySheet sheet(kMemMaterial);
    sheet.SetVector(N("_Color"), Vector4f(0.25f, 0.5f, 0.75f, 1.0f));
    m_Context.globalProperties.SetFloat(N("_Ref"), 6.9f);
    m_Device->ClearCalls();

    EXPECT_EQ(pass->Apply(0, sheet, m_Context, nullptr, 0), vertex->programInfo.GetChannelMap());
    EXPECT_EQ(StateCalls(), (std::vector<std::string>{"SetShadersPrepared 1,2", "SetBlendState", "SetDepthState",
                                                      "SetRasterState", "SetStencilState 6"}));
    EXPECT_EQ(m_Device->boundPrograms[1], vertex->gpuProgram);
    // The vertex stage's buffer holds the material's colour (parameter index, 16 value bytes, end mark).
    const std::vector<uint8_t>& bytes = m_Device->boundParameters[1];
    ASSERT_GE(bytes.size(), 20u);
    float color[4];
    std::memcpy(color, bytes.data() + 4, sizeof(color));
    EXPECT_EQ(color[1], 0.5f);

    m_Context.allowPassStencil = false;
    pass->Apply(0, sheet, m_Context, nullptr, 0);
    EXPECT_EQ(StateCalls(), (std::vector<std::string>{"SetShadersPrepared 1,2", "SetBlendState", "SetDepthState",
                                                      "SetRasterState", "SetStencilRef 6"}));

    m_Device->threadedClient = true;
    pass->Apply(0, sheet, m_Context, nullptr, 0);
    EXPECT_EQ(StateCalls().front(), "SetShadersFromSheets");
    pass->Release();
}

TEST_F(PassApplication, ShadowCasterHashCoversTheValuesTheProgramsRead)
{
    ShaderPass* pass = MakePass("ShadowCaster");
    pass->programs[1]->GetVariant(0)->programInfo.CreateParamLayout()->AddVectorParam("_Color", 0, 0, 4, -1, nullptr);
    ShaderPropertySheet red(kMemMaterial), blue(kMemMaterial), redWithMore(kMemMaterial);
    red.SetVector(N("_Color"), Vector4f(1, 0, 0, 1));
    blue.SetVector(N("_Color"), Vector4f(0, 0, 1, 1));
    redWithMore.SetVector(N("_Color"), Vector4f(1, 0, 0, 1));
    redWithMore.SetFloat(N("_Unread"), 5.0f);
    const KeywordMask none;
    const uint32_t hash = pass->ComputeShadowCasterHash(none, &red, nullptr, nullptr);
    EXPECT_NE(pass->ComputeShadowCasterHash(none, &blue, nullptr, nullptr), hash);
    EXPECT_EQ(pass->ComputeShadowCasterHash(none, &redWithMore, nullptr, nullptr), hash);
    EXPECT_NE(pass->ComputeShadowCasterHash(KeywordMask().set(kKeywordShadowsDepth), &red, nullptr, nullptr), hash);
    pass->Release();
}

TEST_F(PassApplication, PropertyDrivenStateGetsOneEntryPerValueCombination)
{
    ParsedShader shader;
    shader.GetDefaultProperties().SetFloat(N("_ZWrite"), 1.0f);
    ShaderPass* pass = MakePass("Always");
    pass->depthWrite = Driven("_ZWrite");
    shader.AddSubShader(MakeSubShader(0, {pass}));
    shader.ResolveDependencies(ReferencedShaderLookup());
    ASSERT_EQ(shader.GetStateProperties().size(), 1u);
    EXPECT_FALSE(pass->stateReadsUndeclaredProperties);

    ShaderPropertySheet on(kMemMaterial), off(kMemMaterial), alsoOff(kMemMaterial);
    on.SetFloat(N("_ZWrite"), 1.0f);
    off.SetFloat(N("_ZWrite"), 0.0f);
    alsoOff.SetFloat(N("_ZWrite"), 0.0f);
    const ShaderPropertySheet* global = &m_Context.globalProperties;
    const int32_t keyOn = ParsedShader::ComputeStateKey(shader.GetStateProperties(), &on, global);
    const int32_t keyOff = ParsedShader::ComputeStateKey(shader.GetStateProperties(), &off, global);
    EXPECT_NE(keyOn, keyOff);
    EXPECT_EQ(ParsedShader::ComputeStateKey(shader.GetStateProperties(), &alsoOff, global), keyOff);
    const float zero = 0.0f;
    EXPECT_EQ(keyOff, static_cast<int32_t>(MurmurHash2A(&zero, sizeof(zero), 0x9747b28cu)));

    shader.CreateStateObjectsForKey(*m_Device, keyOn, &on, global);
    shader.CreateStateObjectsForKey(*m_Device, keyOff, &off, global);
    shader.CreateStateObjectsForKey(*m_Device, keyOff, &alsoOff, global);
    ASSERT_EQ(pass->stateObjects.size(), 2u);
    EXPECT_NE(pass->FindStateObjects(keyOn)->depth, pass->FindStateObjects(keyOff)->depth);
    EXPECT_EQ(pass->FindStateObjects(keyOn)->depth->sourceState.depthWrite, 1);
    EXPECT_EQ(pass->FindStateObjects(keyOff)->depth->sourceState.depthWrite, 0);
    EXPECT_EQ(pass->FindStateObjects(12345), &pass->stateObjects[0]) << "an unknown key takes the first entry";
}

TEST_F(PassApplication, StateWithoutPropertiesHasKeyZeroForEveryMaterial)
{
    ParsedShader shader;
    shader.AddSubShader(MakeSubShader(0, {MakePass("Always")}));
    shader.ResolveDependencies(ReferencedShaderLookup());
    ShaderPropertySheet a(kMemMaterial), b(kMemMaterial);
    a.SetFloat(N("_ZWrite"), 1.0f);
    EXPECT_EQ(ParsedShader::ComputeStateKey(shader.GetStateProperties(), &a, nullptr), 0);
    EXPECT_EQ(ParsedShader::ComputeStateKey(shader.GetStateProperties(), &b, nullptr), 0);
}

TEST_F(PassApplication, UndeclaredStatePropertiesAreHashedAtEveryApply)
{
    ParsedShader shader;
    ShaderPass* pass = MakePass("Always");
    pass->cull = Driven("_CullFromScript");
    pass->blend.srcColor = Driven("_Time"); // built-in names never count
    shader.AddSubShader(MakeSubShader(0, {pass}));
    shader.ResolveDependencies(ReferencedShaderLookup());
    EXPECT_TRUE(pass->stateReadsUndeclaredProperties);
    EXPECT_EQ(pass->stateProperties.size(), 1u);
    pass->CreateStateObjects(*m_Device, 0, nullptr, nullptr);

    ShaderPropertySheet sheet(kMemMaterial);
    sheet.SetFloat(N("_CullFromScript"), 1.0f);
    pass->Apply(0, sheet, m_Context, nullptr, 0);
    sheet.SetFloat(N("_CullFromScript"), 0.0f);
    pass->Apply(0, sheet, m_Context, nullptr, 0);
    ASSERT_EQ(pass->stateObjects.size(), 3u);
    EXPECT_EQ(pass->stateObjects[1].raster->sourceState.cullMode, kCullFront);
    EXPECT_EQ(pass->stateObjects[2].raster->sourceState.cullMode, kCullOff);
}

TEST_F(PassApplication, TexturesFallBackByDimension)
{
    BuiltinShaderParamValues builtins;
    int white = -1;
    ASSERT_TRUE(FindBuiltinTextureParam("white", white));
    builtins.GetWritableTextureParam(white).textureID = 501;
    builtins.GetWritableTextureParam(white).dimension = kTexDim2D;
    SetResolveBuiltinValues(&builtins);
    SetDefaultTextureForDimensionQuery([](int dimension) { return ShaderTextureValue{900 + dimension, dimension}; });

    ShaderPropertySheet sheet(kMemMaterial);
    TexturePropertyDescription description;
    description.defaultTextureName = "white";
    description.dimension = kTexDimAny;
    sheet.AddTextureProperty(N("_MainTex"), &description);
    sheet.SetTextureWithDimension(N("_MainTex"), 77, kTexDim3D);
    ShaderPropertySheet global(kMemShader);
    global.SetTextureWithDimension(N("_MainTex"), 88, kTexDim2D);

    FoundShaderValue found;
    ShaderTextureValue texture = ResolvePropertyTexture(&sheet, &global, N("_MainTex"), kTexDim3D, &found);
    EXPECT_EQ(texture.texture, 77);
    EXPECT_EQ(found.source, kValueFromMaterial);
    texture = ResolvePropertyTexture(&sheet, &global, N("_MainTex"), kTexDim2D, &found);
    EXPECT_EQ(texture.texture, 501) << "the declared default stands in";
    EXPECT_EQ(found.source, kValueFromMaterial);
    builtins.GetWritableTextureParam(white).textureID = 0;
    texture = ResolvePropertyTexture(&sheet, &global, N("_MainTex"), kTexDim2D, &found);
    EXPECT_EQ(texture.texture, 88);
    EXPECT_EQ(found.source, kValueFromGlobal);
    texture = ResolvePropertyTexture(&sheet, &global, N("_MainTex"), kTexDimCube, &found);
    EXPECT_EQ(texture.texture, 900 + kTexDimCube);
    EXPECT_EQ(found.source, kValueNotFound);
    texture = ResolvePropertyTexture(&sheet, &global, FastPropertyName(), kTexDim2D, &found);
    EXPECT_EQ(texture.texture, 900 + kTexDim2D);
    EXPECT_EQ(found.source, kValueNotFound) << "no name takes the not-found path";

    SetDefaultTextureForDimensionQuery(nullptr);
    SetResolveBuiltinValues(nullptr);
}

TEST_F(PassApplication, ValuesResolveFromBuiltinsThenSheetThenGlobal)
{
    BuiltinShaderParamValues& builtins = m_Device->GetBuiltinParamValues();
    UpdateBuiltinTimeAndColorSpaceValues(2.0f);
    FoundShaderValue found;
    EXPECT_FLOAT_EQ(ResolveStateValue(nullptr, nullptr, N("_Time"), &found), 0.1f);
    EXPECT_EQ(found.source, kValueFromBuiltin);
    int timeIndex = -1;
    ASSERT_TRUE(FindBuiltinVectorParam("_Time", timeIndex));
    EXPECT_EQ(found.sourceWord, timeIndex);
    EXPECT_EQ(ResolvePropertyVector(nullptr, nullptr, N("_Time")).y, builtins.GetVectorParam(timeIndex).y);

    ShaderPropertySheet sheet(kMemMaterial);
    ShaderPropertySheet global(kMemShader);
    global.SetFloat(N("_Amount"), 3.0f);
    EXPECT_EQ(ResolveStateValue(&sheet, &global, N("_Amount"), &found), 3.0f);
    EXPECT_EQ(found.source, kValueFromGlobal);
    sheet.SetFloat(N("_Amount"), 4.0f);
    EXPECT_EQ(ResolveStateValue(&sheet, &global, N("_Amount"), &found), 4.0f);
    EXPECT_EQ(found.source, kValueFromMaterial);
    EXPECT_EQ(ResolveStateValue(&sheet, &global, N("_Nothing"), &found), 0.0f);
    EXPECT_EQ(found.source, kValueNotFound);
    EXPECT_EQ(ResolveStateValue(&sheet, &global, FastPropertyName(), &found), 0.0f);
    EXPECT_EQ(found.source, kValueNoName);
    EXPECT_EQ(ResolvePropertyMatrix(&sheet, &global, N("_Nothing"))[5], 1.0f) << "identity when not found";
}

TEST_F(PassApplication, TimeAndColorSpaceValues)
{
    BuiltinTimeSource source;
    source.timeSinceLevelLoad = [] { return 10.0; };
    source.deltaTime = [] { return 0.001f; };
    source.smoothDeltaTime = [] { return 0.1f; };
    SetBuiltinTimeSource(source);
    const BuiltinShaderParamValues& builtins = m_Device->GetBuiltinParamValues();
    auto vector = [&](const char* name) {
        int index = -1;
        EXPECT_TRUE(FindBuiltinVectorParam(name, index)) << name;
        return index >= 0 ? builtins.GetVectorParam(index) : Vector4f();
    };

    UpdateBuiltinTimeAndColorSpaceValues(4.0f);
    EXPECT_EQ(vector("_Time"), Vector4f(0.05f * 4.0f, 4.0f, 8.0f, 12.0f));
    EXPECT_FLOAT_EQ(vector("_SinTime").x, std::sin(0.5f));
    EXPECT_FLOAT_EQ(vector("_CosTime").w, std::cos(4.0f));
    EXPECT_FLOAT_EQ(vector("_PiTime").y, std::fmod(8.0f, 3.14159265f));
    const Vector4f delta = vector("orbel_DeltaTime");
    EXPECT_FLOAT_EQ(delta.x, 0.005f) << "clamped from below";
    EXPECT_FLOAT_EQ(delta.y, 200.0f);
    EXPECT_FLOAT_EQ(delta.z, 0.1f);
    EXPECT_FLOAT_EQ(delta.w, 10.0f);
    EXPECT_EQ(vector("orbel_ColorSpaceLuminance"), Vector4f(0.22f, 0.707f, 0.071f, 0.0f));
    EXPECT_EQ(vector("orbel_ColorSpaceGrey"), Vector4f(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(vector("orbel_ColorSpaceDouble"), Vector4f(2.0f, 2.0f, 2.0f, 2.0f));

    EngineEventCallbacks::Get().graphicsInitialized.Invoke();
    EXPECT_EQ(vector("_Time").y, 10.0f) << "graphics start-up reads the time since the level was loaded";
    SetBuiltinTimeSource(BuiltinTimeSource());
    UpdateBuiltinTimeAndColorSpaceValues(-1.0f);
    EXPECT_EQ(vector("orbel_DeltaTime").y, 200.0f) << "no time manager still gives a finite inverse";
}

// Cameras and render textures of the grab tests: addresses only, aligned as the objects would be (a reference to a
// misaligned one is undefined).
class GrabDouble : public GrabPassEnvironment
{
public:
    Camera* camera = nullptr;
    int grabs = 0;
    int released = 0;
    int made = 0;
    RectInt lastRect;

    Camera* GetCurrentCamera() override { return camera; }
    bool GetActiveRenderTextureSize(int&, int&) override { return false; }
    Rectf GetCameraPixelRect(Camera&) override { return Rectf(0, 0, 639.6f, 480.2f); }
    Rectf GetCameraScreenViewportRect(Camera&) override { return Rectf(0.4f, 0.6f, 639.6f, 480.2f); }
    bool IsCameraHDR(Camera&) override { return false; }
    RenderTexture* GetTemporaryTexture(int width, int height, int depth, int format, int, int, int) override
    {
        EXPECT_EQ(width, 640);
        EXPECT_EQ(height, 480);
        EXPECT_EQ(depth, kGrabTextureDepthBuffer);
        EXPECT_EQ(format, kGrabTextureFormat);
        return reinterpret_cast<RenderTexture*>(&m_Textures[(made++ % 8) * kStride]);
    }
    void ReleaseTemporaryTexture(RenderTexture*) override { ++released; }
    void SetTextureName(RenderTexture&, const char* name) override { EXPECT_STREQ(name, "GrabPass Temp"); }
    void GrabActiveTarget(RenderTexture&, const RectInt& rect) override
    {
        ++grabs;
        lastRect = rect;
    }
    void SetFilterMode(RenderTexture&, int mode) override { EXPECT_EQ(mode, 1); }
    ShaderTextureInfo GetTextureInfo(RenderTexture& texture) override
    {
        ShaderTextureInfo info;
        info.textureId = 1000 + static_cast<int>((reinterpret_cast<char*>(&texture) - m_Textures) / kStride);
        return info;
    }

private:
    static constexpr size_t kStride = alignof(std::max_align_t);
    alignas(std::max_align_t) char m_Textures[8 * kStride] = {};
};

TEST_F(PassApplication, NamedGrabPassesCopyOncePerCameraAndUnnamedOnesEveryTime)
{
    GrabDouble grab;
    SetGrabPassEnvironment(&grab);
    ShaderPass named1(ShaderPass::kGrabPass), named2(ShaderPass::kGrabPass), unnamed(ShaderPass::kGrabPass);
    named1.grabTextureName = named2.grabTextureName = N("_BackgroundTexture");
    ShaderPropertySheet sheet(kMemMaterial);

    EXPECT_EQ(named1.Apply(0, sheet, m_Context, nullptr, 0), nullptr);
    EXPECT_EQ(grab.grabs, 0) << "no camera renders";

    alignas(std::max_align_t) char cameraStorage[alignof(std::max_align_t)] = {};
    grab.camera = reinterpret_cast<Camera*>(cameraStorage);
    named1.Apply(0, sheet, m_Context, nullptr, 0);
    named2.Apply(0, sheet, m_Context, nullptr, 0);
    EXPECT_EQ(grab.grabs, 1);
    EXPECT_EQ(grab.lastRect.x, 0);
    EXPECT_EQ(grab.lastRect.y, 1);
    EXPECT_EQ(grab.lastRect.width, 640);
    const int named = m_Context.globalProperties.FindProperty(N("_BackgroundTexture"), kShaderPropTexture);
    ASSERT_GE(named, 0);
    EXPECT_EQ(m_Context.globalProperties.GetTextureAt(named).texture, 1000);

    unnamed.Apply(0, sheet, m_Context, nullptr, 0);
    unnamed.Apply(0, sheet, m_Context, nullptr, 0);
    EXPECT_EQ(grab.grabs, 3);
    EXPECT_EQ(grab.released, 1) << "the previous shared texture goes back";
    EXPECT_GE(m_Context.globalProperties.FindProperty(N("_GrabTexture"), kShaderPropTexture), 0);

    ReleaseGrabPassTextures();
    EXPECT_EQ(grab.released, 3);
    named1.Apply(0, sheet, m_Context, nullptr, 0);
    EXPECT_EQ(grab.grabs, 4) << "a new camera grabs again";
    ResetGrabPassTextures();
    EXPECT_EQ(grab.released, 3);
    SetGrabPassEnvironment(nullptr);
}

// The error shader of the selection tests, and what was queued.
ParsedShader* g_ErrorShader = nullptr;
int g_Rechecks = 0;

TEST_F(PassApplication, FailingProgramsFallBackToTheErrorShader)
{
    m_Device->SetRendererKind(kGfxRendererOpenGLCore);
    ParsedShader errorShader;
    errorShader.AddSubShader(MakeSubShader(0, {MakePass("Always")}));
    g_ErrorShader = &errorShader;
    g_Rechecks = 0;
    ShaderFallbackHooks hooks;
    hooks.getErrorShader = [] { return g_ErrorShader; };
    hooks.queueRecheck = [](Shader*) { ++g_Rechecks; };
    SetShaderFallbackHooks(hooks);

    ShaderPass* pass = MakePass("Always");
    pass->programs[2]->GetVariant(0)->gpuProgramValid = false;
    ShaderProgramVariant* variants[kShaderStageCount];
    pass->SelectPrograms(KeywordMask(), nullptr, variants);
    EXPECT_TRUE(pass->broken);
    EXPECT_EQ(pass->programs[2]->GetVariantCount(), 0);
    EXPECT_EQ(variants[1], errorShader.GetSubShader(0).GetPass(0)->programs[1]->GetVariant(0));
    EXPECT_EQ(variants[2], errorShader.GetSubShader(0).GetPass(0)->programs[2]->GetVariant(0));
    EXPECT_EQ(g_Rechecks, 1);
    pass->Release();
    SetShaderFallbackHooks(ShaderFallbackHooks());
}
} // namespace
