#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Shaders/ShaderPropertyNames.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// Declared before start-up: they wait in the queue and take the lowest ordinary indices in this order.
FastPropertyName g_Color("_Color");
FastPropertyName g_LightColor("orbel_LightColor0");
FastPropertyName g_Glossiness("_Glossiness");
// What they held right after; an earlier test of the process (or an earlier run of the one below) built a table.
const bool g_StaticsWaited = !HasPropertyNameTable() && !g_Color.IsValid() && !g_LightColor.IsValid() &&
                             !g_Glossiness.IsValid() && std::string(g_Color.GetName()) == "<noninit>";

class PropertyNames : public testing::Test
{
protected:
    void SetUp() override { InitializeFastPropertyNames(); }
    void TearDown() override { CleanupFastPropertyNames(); }

    static int Intern(const char* text)
    {
        FastPropertyName name;
        name.Init(text);
        return name.GetIndex();
    }
};

TEST(PropertyNamesBeforeStartup, StaticsReadUnsetUntilTheTableIsBuilt)
{
    EXPECT_TRUE(g_StaticsWaited);
    ASSERT_FALSE(HasPropertyNameTable());
    EXPECT_EQ(GetFastPropertyIndex("_Color"), -1) << "no lookups before start-up";
    // Queued statics keep their indices when a table goes: a table built earlier in the process (by an earlier test,
    // or an earlier run of this one) gave them indices that are never handed out again.
    const int earlier = g_Color.GetIndex();
    InitializeFastPropertyNames();
    if (earlier == -1)
        EXPECT_EQ(g_Color.GetIndex(), 0);
    else
        EXPECT_GT(g_Color.GetIndex(), earlier);
    EXPECT_EQ(g_Glossiness.GetIndex(), g_Color.GetIndex() + 1) << "built-in names take no ordinary index";
    EXPECT_EQ(static_cast<uint32_t>(g_LightColor.GetIndex()), kBuiltinVectorParamFlag | kShaderVecLightColor0);
    CleanupFastPropertyNames();
}

TEST_F(PropertyNames, OrdinaryNamesCountUpAndRepeatTheirIndex)
{
    // The two ordinary statics hold 0 and 1 (in a fresh process the next name is 2).
    const int first = Intern("_MainTex");
    EXPECT_GE(first, 2);
    EXPECT_EQ(Intern("_BumpMap"), first + 1);
    EXPECT_EQ(Intern("_MainTex"), first);
    EXPECT_EQ(Intern("_MAINTEX"), first + 2) << "names differ by case";
    EXPECT_EQ(Intern(""), first + 3) << "the empty text is an ordinary name";
    EXPECT_EQ(GetFastPropertyIndex("_BumpMap"), first + 1);
    EXPECT_EQ(GetFastPropertyIndex("_Fresh"), first + 4) << "a lookup interns a new name";
    FastPropertyName main;
    main.Init("_MainTex");
    EXPECT_STREQ(main.GetName(), "_MainTex");
    EXPECT_FALSE(main.IsBuiltin());
}

TEST_F(PropertyNames, BuiltinNamesMapIntoTheDeviceTables)
{
    struct Case
    {
        const char* text;
        uint32_t index;
        const char* canonical;
    };
    int matrixIndex = 0;
    int textureIndex = 0;
    ASSERT_TRUE(FindBuiltinMatrixParam("orbel_MatrixV", matrixIndex));
    ASSERT_TRUE(FindBuiltinTextureParam("white", textureIndex));
    const Case cases[] = {
        {"orbel_LightColor0", kBuiltinVectorParamFlag | kShaderVecLightColor0, "orbel_LightColor0"},
        {"glstate_light0_diffuse", kBuiltinVectorParamFlag | kShaderVecLightColor0, "orbel_LightColor0"},
        {"glstate_light2_position", kBuiltinVectorParamFlag | (kShaderVecLightPosition0 + 2), "orbel_LightPosition2"},
        {"orbel_MatrixV", kBuiltinMatrixParamFlag | static_cast<uint32_t>(matrixIndex), "orbel_MatrixV"},
        {"white", kBuiltinTextureParamFlag | static_cast<uint32_t>(textureIndex), "white"},
    };
    for (const Case& c : cases) {
        FastPropertyName name;
        name.Init(c.text);
        EXPECT_EQ(static_cast<uint32_t>(name.GetIndex()), c.index) << c.text;
        EXPECT_TRUE(name.IsBuiltin()) << c.text;
        EXPECT_STREQ(name.GetName(), c.canonical) << c.text;
        EXPECT_EQ(Intern(c.text), name.GetIndex()) << c.text;
    }
    // The per-draw matrices are not among the tables the names map into.
    FastPropertyName mvp("glstate_matrix_mvp");
    EXPECT_FALSE(mvp.IsBuiltin());
    EXPECT_EQ(mvp.GetIndex(), Intern("_NextOrdinary") - 1);
    EXPECT_STREQ(mvp.GetName(), "glstate_matrix_mvp");
}

TEST_F(PropertyNames, UnsetAndUnknownIndicesReadNoninit)
{
    FastPropertyName name;
    EXPECT_STREQ(name.GetName(), "<noninit>");
    for (int index : {-1, 2, 1000, 5000000, 0x3FFFFFFF, static_cast<int>(kBuiltinVectorParamFlag | 5000u),
                      static_cast<int>(kBuiltinTextureParamFlag | static_cast<uint32_t>(kShaderTexCount))}) {
        name.SetIndex(index);
        EXPECT_STREQ(name.GetName(), "<noninit>") << index;
    }
}

TEST_F(PropertyNames, HashesFindInternedNamesOnly)
{
    const char* text = "_EmissionColor";
    const uint32_t crc = CRC32End(CRC32Update(CRC32Begin(), text, 14));
    EXPECT_EQ(ComputePropertyNameHash(text), crc & 0x0FFFFFFFu);

    FastPropertyName found;
    found.Init("_Cutoff");
    found.InitFromHash(ComputePropertyNameHash(text));
    EXPECT_EQ(found.GetIndex(), -1) << "not interned yet";
    const int index = Intern(text);
    found.InitFromHash(ComputePropertyNameHash(text));
    EXPECT_EQ(found.GetIndex(), index);
    found.InitFromHash(ComputePropertyNameHash("orbel_LightColor0"));
    EXPECT_EQ(found, g_LightColor);
}

TEST_F(PropertyNames, IndicesOutliveACleanupAndAreNotHandedOutAgain)
{
    const int before = Intern("_Before");
    CleanupFastPropertyNames();
    EXPECT_FALSE(HasPropertyNameTable());
    InitializeFastPropertyNames();
    // Queued statics are interned again, under indices never handed out before.
    EXPECT_GT(g_Color.GetIndex(), before);
    EXPECT_STREQ(g_Color.GetName(), "_Color");
    const int after = Intern("_After");
    EXPECT_GT(after, g_Color.GetIndex());
    FastPropertyName old;
    old.SetIndex(before);
    EXPECT_STREQ(old.GetName(), "<noninit>");
    FastPropertyName fresh;
    fresh.SetIndex(after);
    EXPECT_STREQ(fresh.GetName(), "_After");
}

TEST_F(PropertyNames, ScriptStringsInternByEitherPath)
{
    EXPECT_EQ(ScriptStringToPropertyName(nullptr, 0), -1);
    const std::u16string shortName = u"_Tint";
    EXPECT_EQ(ScriptStringToPropertyName(shortName.data(), shortName.size()), Intern("_Tint"));
    // 300 units take the allocating path; the same text interned directly has the same index.
    const std::string longText(300, 'p');
    const std::u16string longName(300, u'p');
    EXPECT_EQ(ScriptStringToPropertyName(longName.data(), longName.size()), Intern(longText.c_str()));
    const std::u16string wide = u"_Gr\u00fcn";
    EXPECT_EQ(ScriptStringToPropertyName(wide.data(), wide.size()), Intern("_Gr\xc3\xbcn"));
    const std::u16string empty;
    EXPECT_EQ(ScriptStringToPropertyName(empty.data(), 0), Intern(""));
}

} // namespace
