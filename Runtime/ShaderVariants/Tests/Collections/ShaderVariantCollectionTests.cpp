#include "Runtime/Camera/Tests/Support/ForwardLoopFixture.h"
#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/ShaderVariants/ShaderVariantCollection.h"
#include "Runtime/Shaders/Shader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Gives a shader object a parsed form built in the test (the shader deletes it when it goes).
class ShaderTestAccess
{
public:
    static void Adopt(Shader& shader, ParsedShader* parsed) { shader.m_ParsedShader = parsed; }
};

namespace {
KeywordMask Keywords(std::initializer_list<const char*> names)
{
    KeywordMask mask;
    for (const char* name : names)
        mask.set(size_t(ShaderKeywordMap::GetOrCreate(name)));
    return mask;
}
} // namespace

// Shader objects whose passes bind inert programs with channel maps, on the recording device standing for the
// OpenGL core renderer; warm-up draws show as buffer draws.
class ShaderVariantCollectionTest : public ForwardLoopTest
{
protected:
    void SetUp() override
    {
        ForwardLoopTest::SetUp();
        m_Device.SetRendererKind(kGfxRendererOpenGLCore);
        m_Collection = Produce<ShaderVariantCollection>();
        m_Device.ClearCalls();
    }
    void RegisterExtraClasses() override
    {
        ForwardLoopTest::RegisterExtraClasses();
        RegisterShaderVariantCollectionClassCallbacks();
    }

    // A pass of the light mode whose vertex and fragment stages have the given variants (keyword sets).
    ShaderPass* MakeVariantPass(int lightMode, const std::vector<KeywordMask>& vertex,
                                const std::vector<KeywordMask>& fragment, ShaderProgram* sharedFragment = nullptr)
    {
        ShaderPass* pass = new ShaderPass(ShaderPass::kNormal);
        pass->lightMode = lightMode;
        ShaderProgram* vertexProgram = MakeProgram(1, vertex);
        pass->SetStageProgram(1, vertexProgram, nullptr);
        vertexProgram->Release();
        ShaderProgram* fragmentProgram = sharedFragment ? sharedFragment : MakeProgram(2, fragment);
        pass->SetStageProgram(2, fragmentProgram, nullptr);
        if (!sharedFragment)
            fragmentProgram->Release();
        return pass;
    }
    ShaderProgram* MakeProgram(int stage, const std::vector<KeywordMask>& variants)
    {
        ShaderProgram* program = new ShaderProgram(m_Device, int(variants.size()), stage);
        for (const KeywordMask& keywords : variants) {
            ShaderProgramVariant* variant = new ShaderProgramVariant();
            variant->gpuProgram = new InertGpuProgram();
            variant->gpuProgramValid = true;
            variant->keywords = keywords;
            if (stage == 1)
                variant->programInfo.CreateChannelMap();
            program->AddVariant(variant);
        }
        return program;
    }
    Shader* MakeShaderObject(std::vector<ShaderPass*> passes)
    {
        auto* parsed = new ParsedShader();
        SubShader* subShader = new SubShader();
        for (ShaderPass* pass : passes)
            subShader->AddPass(pass);
        subShader->UpdateFlags();
        parsed->AddSubShader(subShader);
        parsed->UpdateActiveSubShader();
        Shader* shader = Produce<Shader>();
        ShaderTestAccess::Adopt(*shader, parsed);
        return shader;
    }
    int Draws() const { return m_Device.CountCalls("DrawBufferRanges"); }

    ShaderVariantCollection* m_Collection = nullptr;
};

TEST_F(ShaderVariantCollectionTest, AddingAVariantTwiceAnswersTrueThenFalseAndBlankNamesAreOne)
{
    Shader* shader = MakeShaderObject({MakeVariantPass(kLightModeForwardBase, {KeywordMask()}, {KeywordMask()})});
    const KeywordMask padded = KeywordMaskFromStrings({"  CV_TEST_A\t ", "", " \t"});
    EXPECT_EQ(padded, Keywords({"CV_TEST_A"}));
    EXPECT_TRUE(m_Collection->AddVariant(shader, 4, padded));
    m_Collection->WarmUp();
    EXPECT_TRUE(m_Collection->IsWarmedUp());
    EXPECT_FALSE(m_Collection->AddVariant(shader, 4, Keywords({"CV_TEST_A"})));
    EXPECT_TRUE(m_Collection->IsWarmedUp()) << "a refused add changes nothing";
    EXPECT_EQ(m_Collection->GetVariantCount(), 1);
    // Pass types are light modes 0..11: 12 and -1 are refused by every call.
    for (int passType : {12, -1}) {
        EXPECT_FALSE(m_Collection->AddVariant(shader, passType, padded));
        EXPECT_FALSE(m_Collection->ContainsVariant(shader, passType, padded));
        EXPECT_FALSE(m_Collection->RemoveVariant(shader, passType, padded));
    }
    EXPECT_FALSE(m_Collection->AddVariant(nullptr, 4, padded));
    EXPECT_TRUE(m_Collection->RemoveVariant(shader, 4, padded));
    EXPECT_FALSE(m_Collection->IsWarmedUp());
    EXPECT_EQ(m_Collection->GetShaderCount(), 1) << "a shader whose last variant went stays listed";
    EXPECT_EQ(m_Collection->GetVariantCount(), 0);
}

TEST_F(ShaderVariantCollectionTest, WarmUpDrawsOnceUntilTheListChanges)
{
    const KeywordMask a = Keywords({"CV_TEST_A"});
    Shader* shader = MakeShaderObject({MakeVariantPass(kLightModeForwardBase, {KeywordMask(), a}, {KeywordMask()})});
    // An empty collection only takes the flag.
    m_Collection->WarmUp();
    EXPECT_TRUE(m_Collection->IsWarmedUp());
    EXPECT_EQ(Draws(), 0);
    m_Collection->Clear();
    m_Collection->AddVariant(shader, kLightModeForwardBase, a);
    // A pass type the shader lacks is skipped without a word.
    m_Collection->AddVariant(shader, kLightModeShadowCaster, a);
    GetShaderPassContext()->globalKeywords = Keywords({"CV_TEST_OUTSIDE"});
    m_Collection->WarmUp();
    m_Collection->WarmUp();
    EXPECT_EQ(Draws(), 1);
    EXPECT_EQ(GetShaderPassContext()->globalKeywords, Keywords({"CV_TEST_OUTSIDE"}));
    m_Collection->Clear();
    m_Collection->AddVariant(shader, kLightModeForwardBase, KeywordMask());
    m_Collection->WarmUp();
    EXPECT_EQ(Draws(), 2);
}

TEST_F(ShaderVariantCollectionTest, WarmupAllShadersCountsTheRicherStageOncePerProgram)
{
    std::vector<KeywordMask> three, five;
    for (int i = 0; i < 5; ++i) {
        const KeywordMask keywords = Keywords({("CV_ALL_" + std::to_string(i)).c_str()});
        if (i < 3)
            three.push_back(keywords);
        five.push_back(keywords);
    }
    ShaderPass* first = MakeVariantPass(kLightModeForwardBase, three, five);
    ShaderPass* second = MakeVariantPass(kLightModeForwardAdd, three, {}, first->programs[2]);
    MakeShaderObject({first, second});
    {
        ReportCapture capture;
        WarmupAllShaders();
        EXPECT_TRUE(capture.Contains("Shader warmup: 1 shaders 5 combinations ")) << capture.Finish();
    }
    EXPECT_EQ(Draws(), 5);
    m_Device.SetRendererKind(kGfxRendererNull);
    m_Device.ClearCalls();
    ReportCapture capture;
    WarmupAllShaders();
    EXPECT_FALSE(capture.Contains("Shader warmup")) << capture.Finish();
    EXPECT_EQ(Draws(), 0);
}

// Shader.WarmupAllShaders lives with the shaders, below this area: it reaches the warm-up through the hook that
// the collections' class set-up installs, and does nothing without it.
TEST_F(ShaderVariantCollectionTest, ShaderWarmupGoesThroughTheHookTheCollectionsInstall)
{
    MakeShaderObject(
        {MakeVariantPass(kLightModeForwardBase, {KeywordMask()}, {Keywords({"CV_HOOK_A"}), Keywords({"CV_HOOK_B"})})});
    Shader::WarmupAllShaders();
    EXPECT_EQ(Draws(), 2);
    SetShaderWarmupHook(nullptr);
    m_Device.ClearCalls();
    Shader::WarmupAllShaders();
    EXPECT_EQ(Draws(), 0);
    SetShaderWarmupHook(&WarmupAllShaders);
}

TEST_F(ShaderVariantCollectionTest, StoredCollectionsKeepTheirOrderAndDropWhatIsNotAVariant)
{
    Shader* shader = MakeShaderObject({MakeVariantPass(kLightModeForwardBase, {KeywordMask()}, {KeywordMask()})});
    m_Collection->AddVariant(shader, 4, Keywords({"CV_TEST_B", "CV_TEST_A"}));
    m_Collection->AddVariant(shader, 1, KeywordMask());
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBuffer(*m_Collection, bytes));
    ShaderVariantCollection* read = Produce<ShaderVariantCollection>();
    ASSERT_TRUE(ReadObjectFromBuffer(*read, bytes));
    ASSERT_EQ(read->GetShaders().size(), 1u);
    EXPECT_TRUE(read->ContainsVariant(shader, 4, Keywords({"CV_TEST_A", "CV_TEST_B"})));
    EXPECT_EQ(read->GetVariantCount(), 2);
    EXPECT_EQ(read->GetShaders()[0].variants[0].passType, 1);

    // The first variant's pass type, followed by the length of the second's keyword text, becomes 99: dropped.
    const std::vector<uint8_t> passOne = {1, 0, 0, 0, 19, 0, 0, 0};
    auto at = std::search(bytes.begin(), bytes.end(), passOne.begin(), passOne.end());
    ASSERT_NE(at, bytes.end());
    *at = 99;
    ShaderVariantCollection* bad = Produce<ShaderVariantCollection>();
    ASSERT_TRUE(ReadObjectFromBuffer(*bad, bytes));
    EXPECT_EQ(bad->GetVariantCount(), 1);
    EXPECT_TRUE(bad->ContainsVariant(shader, 4, Keywords({"CV_TEST_A", "CV_TEST_B"})));
}

// Seeds of fuzz/ShaderVariantCollectionFuzz (with ORBEL_WRITE_FUZZ_SEEDS): the byte-order flag, then a collection
// as the data writer stores it (the engine's own transfer), in both byte orders.
TEST_F(ShaderVariantCollectionTest, WritesTheFuzzSeeds)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "ORBEL_WRITE_FUZZ_SEEDS names no folder";
    Shader* shader = MakeShaderObject({MakeVariantPass(kLightModeForwardBase, {KeywordMask()}, {KeywordMask()})});
    m_Collection->AddVariant(shader, kLightModeForwardBase, Keywords({"DIRECTIONAL"}));
    m_Collection->AddVariant(shader, kLightModeShadowCaster, Keywords({"CV_TEST_A", "CV_TEST_B"}));
    for (const bool swapped : {false, true}) {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(WriteObjectToBuffer(*m_Collection, bytes, swapped ? uint32_t(kSwapByteOrder) : 0u));
        std::vector<uint8_t> seed = {0, uint8_t(swapped ? 1 : 0)};
        seed.insert(seed.end(), bytes.begin(), bytes.end());
        WriteFuzzSeed(folder, swapped ? "written-swapped-collection" : "written-plain-collection", seed);
    }
}
