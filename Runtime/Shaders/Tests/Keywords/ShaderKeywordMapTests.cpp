#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// The player's start-up run: the report-once set, the property-name table and the pass context exist.
class ShaderKeywords : public testing::Test
{
protected:
    void SetUp() override
    {
        ShaderKeywordMap::Destroy();
        RunStartupCreateCallbacks();
    }
    void TearDown() override
    {
        RunStartupDestroyCallbacks();
        ShaderKeywordMap::Destroy();
    }
};

TEST_F(ShaderKeywords, BuiltinKeywordsHoldTheFirstIndices)
{
    EXPECT_EQ(ShaderKeywordMap::GetOrCreate("SPOT"), 0);
    EXPECT_EQ(ShaderKeywordMap::GetOrCreate("SHADOWS_SCREEN"), kKeywordShadowsScreen);
    EXPECT_EQ(ShaderKeywordMap::GetOrCreate("ETC1_EXTERNAL_ALPHA"), 31);
    EXPECT_EQ(ShaderKeywordMap::GetOrCreate("MY_GAME_KEYWORD"), 32);
    EXPECT_EQ(ShaderKeywordMap::GetOrCreate("MY_OTHER_KEYWORD"), 33);
    EXPECT_EQ(ShaderKeywordMap::GetOrCreate("MY_GAME_KEYWORD"), 32);
    EXPECT_EQ(ShaderKeywordMap::GetName(32), "MY_GAME_KEYWORD");
    EXPECT_EQ(ShaderKeywordMap::GetName(23), "_EMISSION");
    EXPECT_EQ(ShaderKeywordMap::GetName(34), "");
    EXPECT_EQ(ShaderKeywordMap::GetName(-1), "");
}

TEST_F(ShaderKeywords, KeywordStringsParseAndPrintInByteOrder)
{
    KeywordMask mask;
    mask.set(100);
    ParseKeywordString("  FOG_EXP  _EMISSION ", mask);
    EXPECT_EQ(mask.CountBits(), 2);
    EXPECT_TRUE(mask.test(21));
    EXPECT_TRUE(mask.test(23));
    EXPECT_FALSE(mask.test(100)) << "the mask is cleared first";

    EngineString text;
    KeywordMaskToString(mask, text);
    EXPECT_EQ(text, "FOG_EXP _EMISSION");
    mask.set(static_cast<size_t>(ShaderKeywordMap::GetOrCreate("FOG")));
    mask.set(static_cast<size_t>(ShaderKeywordMap::GetOrCreate("A_LATE")));
    KeywordMaskToString(mask, text);
    EXPECT_EQ(text, "A_LATE FOG FOG_EXP _EMISSION") << "shorter first on a common prefix";
    KeywordMaskToString(KeywordMask(), text);
    EXPECT_EQ(text, "");

    KeywordSetToString({"ZED", "ALPHA", "_U"}, text);
    EXPECT_EQ(text, "ALPHA ZED _U");

    // A long text goes through the heap buffer and still yields its pieces.
    std::string longText(3000, ' ');
    longText.replace(10, 6, "LONG_A");
    longText.replace(2990, 6, "LONG_B");
    ParseKeywordString(longText.c_str(), mask);
    KeywordMaskToString(mask, text);
    EXPECT_EQ(text, "LONG_A LONG_B");
    ParseKeywordString("", mask);
    EXPECT_EQ(mask.CountBits(), 0);
}

TEST_F(ShaderKeywords, PastTheLimitNamesShareTheLastIndexAndAreReportedOnce)
{
    for (int i = kBuiltinShaderKeywordCount; i < kMaxShaderKeywords; ++i)
        ASSERT_EQ(ShaderKeywordMap::GetOrCreate(("K" + std::to_string(i)).c_str()), i);
    ReportCapture capture;
    EXPECT_EQ(ShaderKeywordMap::GetOrCreate("EXTRA"), kMaxShaderKeywords - 1);
    EXPECT_EQ(ShaderKeywordMap::GetOrCreate("EXTRA"), kMaxShaderKeywords - 1);
    EXPECT_EQ(ShaderKeywordMap::GetOrCreate("K40"), 40);
    const std::string printed = capture.Finish();
    const std::string head =
        "Maximum number (128) of shader keywords exceeded, keyword EXTRA will be ignored.\nYou will "
        "have to delete some shaders or make them use less keywords.\nKeywords used in project "
        "now: DIRECTIONAL DIRECTIONAL_COOKIE";
    ASSERT_NE(printed.find(head), std::string::npos) << printed;
    EXPECT_EQ(printed.find(head, printed.find(head) + 1), std::string::npos) << "reported once";
    EXPECT_NE(printed.find(" K127 K32 K33"), std::string::npos) << "names in byte order";
    EXPECT_EQ(printed.find("EXTRA K"), std::string::npos) << "the ignored name is not in the list";
    EXPECT_EQ(ShaderKeywordMap::GetName(127), "K127");
}

TEST_F(ShaderKeywords, GlobalKeywordsLiveInThePassContext)
{
    ShaderPassContext* context = GetShaderPassContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->word, 0u);
    EXPECT_TRUE(context->allowPassStencil);
    EXPECT_EQ(context->globalProperties.GetPropertyCount(), 0);
    EXPECT_EQ(context->globalProperties.GetRefCount(), 1);

    EnableGlobalShaderKeyword("SHADOWS_SOFT");
    EXPECT_TRUE(context->globalKeywords.test(9));
    EXPECT_TRUE(IsGlobalShaderKeywordEnabled("SHADOWS_SOFT"));
    DisableGlobalShaderKeyword("SHADOWS_SOFT");
    EXPECT_FALSE(IsGlobalShaderKeywordEnabled("SHADOWS_SOFT"));
    // Disabling a keyword never seen interns it.
    DisableGlobalShaderKeyword("NEVER_USED");
    EXPECT_EQ(ShaderKeywordMap::GetOrCreate("NEVER_USED"), 32);
    EXPECT_FALSE(context->globalKeywords.test(32));
}

TEST_F(ShaderKeywords, JobsGetCopiesThatLeaveTheStencilFlag)
{
    ShaderPassContext* global = GetShaderPassContext();
    ASSERT_NE(global, nullptr);
    global->word = 7;
    EnableGlobalShaderKeyword("FOG_LINEAR");
    global->globalProperties.SetFloat(FastPropertyName("_GlobalFade"), 0.25f);
    global->allowPassStencil = false;

    ShaderPassContext copy;
    copy.CopyFrom(*global);
    EXPECT_EQ(copy.word, 7u);
    EXPECT_EQ(copy.globalKeywords, global->globalKeywords);
    EXPECT_TRUE(copy.allowPassStencil) << "not copied";
    ASSERT_EQ(copy.globalProperties.GetPropertyCount(), 1);
    EXPECT_FLOAT_EQ(copy.globalProperties.GetFloatAt(0), 0.25f);
    // The copy is private: changing it leaves the global record alone.
    copy.globalProperties.SetFloat(FastPropertyName("_GlobalFade"), 1.0f);
    EXPECT_FLOAT_EQ(global->globalProperties.GetFloatAt(0), 0.25f);
    EXPECT_NE(copy.globalProperties.GetValueData(), global->globalProperties.GetValueData());
}
} // namespace
