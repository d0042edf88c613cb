#include "Runtime/Foundation/Hash/MurmurHash.h"
#include "Runtime/Foundation/Math/ActiveColorSpace.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Shaders/ShaderPropertyNames.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
class PropertySheet : public testing::Test
{
protected:
    void SetUp() override { InitializeFastPropertyNames(); }
    void TearDown() override
    {
        SetColorSpaceSources(ColorSpaceSources());
        CleanupFastPropertyNames();
    }

    static void UseColorSpace(bool linear)
    {
        ColorSpaceSources sources;
        sources.getSettingsColorSpace = linear ? +[] { return 1; } : +[] { return 0; };
        sources.supportsLinearColorSpace = [] { return true; };
        SetColorSpaceSources(sources);
    }

    static FastPropertyName N(const char* text) { return FastPropertyName(text); }

    static Vector4f VectorOf(const ShaderPropertySheet& sheet, const char* name)
    {
        const int index = sheet.FindProperty(N(name), kShaderPropVector);
        EXPECT_GE(index, 0) << name;
        return index >= 0 ? sheet.GetVectorAt(index) : Vector4f(-9, -9, -9, -9);
    }

    static void ExpectVector(const Vector4f& actual, const Vector4f& expected, const char* what)
    {
        EXPECT_FLOAT_EQ(actual.x, expected.x) << what;
        EXPECT_FLOAT_EQ(actual.y, expected.y) << what;
        EXPECT_FLOAT_EQ(actual.z, expected.z) << what;
        EXPECT_FLOAT_EQ(actual.w, expected.w) << what;
    }

    static float StoredFloat(const ShaderPropertySheet& sheet, int index)
    {
        float value;
        std::memcpy(&value, sheet.GetValueData() + sheet.GetOffsetAt(index), sizeof(value));
        return value;
    }
};

TEST_F(PropertySheet, AnEmptySheetFlattensToRangesAndHash)
{
    ShaderPropertySheet sheet(kMemMaterial);
    for (int kind = 0; kind < kShaderPropKindCount; ++kind) {
        EXPECT_EQ(sheet.GetRangeBegin(kind), 0);
        EXPECT_EQ(sheet.GetRangeEnd(kind), 0);
    }
    EXPECT_EQ(sheet.GetFlattenedSize(), 28u);
    EXPECT_EQ(sheet.ComputeHash(), 0u);
    EXPECT_FALSE(sheet.HasProperty(N("_Color")));
}

TEST_F(PropertySheet, PropertiesStayGroupedByKindAndValuesAppend)
{
    ShaderPropertySheet sheet(kMemMaterial);
    sheet.SetVector(N("_Color"), Vector4f(1, 2, 3, 4));
    sheet.SetTexture(N("_MainTex"), nullptr);
    sheet.SetFloat(N("_Cutoff"), 0.5f);
    const size_t valuesBefore = sheet.GetValueSize();
    sheet.SetFloat(N("_Glossiness"), 0.75f);
    // Floats first: the new one is the last float and every later index moved up by one.
    EXPECT_EQ(sheet.GetRangeEnd(kShaderPropFloat), 2);
    EXPECT_EQ(sheet.FindProperty(N("_Glossiness"), kShaderPropFloat), 1);
    EXPECT_EQ(sheet.FindProperty(N("_Color"), kShaderPropVector), 2);
    EXPECT_EQ(sheet.FindProperty(N("_MainTex"), kShaderPropTexture), 6);
    EXPECT_EQ(sheet.GetRangeEnd(kShaderPropBuffer), 7);
    EXPECT_EQ(sheet.GetOffsetAt(1), static_cast<int>(valuesBefore));
    EXPECT_EQ(sheet.GetValueSize(), valuesBefore + sizeof(float));
    EXPECT_FLOAT_EQ(sheet.GetFloatAt(1), 0.75f);
    // Lookups stay within one kind.
    EXPECT_EQ(sheet.FindProperty(N("_Color"), kShaderPropFloat), -1);
    EXPECT_TRUE(sheet.HasProperty(N("_MainTex_ST")));

    Matrix4x4f matrix;
    matrix.SetIdentity();
    sheet.SetMatrix(N("_Rotation"), matrix);
    sheet.SetComputeBuffer(N("_Points"), 77);
    sheet.SetFloat(N("_Cutoff"), 0.25f);
    EXPECT_EQ(sheet.GetPropertyCount(), 9);
    EXPECT_FLOAT_EQ(sheet.GetFloatAt(sheet.FindProperty(N("_Cutoff"), kShaderPropFloat)), 0.25f);
    EXPECT_EQ(sheet.GetMatrixAt(sheet.FindProperty(N("_Rotation"), kShaderPropMatrix)).m_Data[15], 1.0f);
    EXPECT_EQ(sheet.GetBufferAt(sheet.FindProperty(N("_Points"), kShaderPropBuffer)), 77);
}

TEST_F(PropertySheet, GammaValuesAreStoredLinearAndTheFlagStays)
{
    UseColorSpace(true);
    ShaderPropertySheet sheet(kMemMaterial);
    sheet.SetFloat(N("_Fade"), 0.5f, true);
    EXPECT_NEAR(StoredFloat(sheet, 0), 0.214f, 0.001f);
    sheet.SetFloat(N("_Fade"), 0.5f, false);
    EXPECT_NEAR(StoredFloat(sheet, 0), 0.214f, 0.001f) << "the gamma flag is never cleared";
    EXPECT_NEAR(sheet.GetFloatAt(0), 0.5f, 1e-5f);

    sheet.SetVector(N("_Tint"), Vector4f(0.5f, 1.0f, 0.0f, 0.5f), true);
    const int tint = sheet.FindProperty(N("_Tint"), kShaderPropVector);
    Vector4f stored;
    std::memcpy(&stored, sheet.GetValueData() + sheet.GetOffsetAt(tint), sizeof(stored));
    EXPECT_NEAR(stored.x, 0.214f, 0.001f);
    EXPECT_FLOAT_EQ(stored.w, 0.5f) << "alpha is not converted";
    EXPECT_NEAR(sheet.GetVectorAt(tint).x, 0.5f, 1e-5f);
    sheet.SetVectorComponent(N("_Tint"), 2, 0.5f, Vector4f(), false);
    std::memcpy(&stored, sheet.GetValueData() + sheet.GetOffsetAt(tint), sizeof(stored));
    EXPECT_NEAR(stored.z, 0.214f, 0.001f);
    sheet.SetVectorComponent(N("_Fresh"), 1, 0.5f, Vector4f(1, 1, 1, 1), false);
    ExpectVector(VectorOf(sheet, "_Fresh"), Vector4f(1, 0.5f, 1, 1), "a new vector starts from initial");

    UseColorSpace(false);
    ShaderPropertySheet gamma(kMemMaterial);
    gamma.SetFloat(N("_Fade"), 0.5f, true);
    EXPECT_FLOAT_EQ(StoredFloat(gamma, 0), 0.5f);
}

TEST_F(PropertySheet, TexturesCarryTheirCompanions)
{
    ShaderPropertySheet sheet(kMemMaterial);
    sheet.SetTexture(N("_MainTex"), nullptr);
    ASSERT_EQ(sheet.GetPropertyCount(), 4);
    EXPECT_EQ(sheet.GetRangeEnd(kShaderPropVector), 3);
    ExpectVector(VectorOf(sheet, "_MainTex_ST"), Vector4f(1, 1, 0, 0), "_ST");
    ExpectVector(VectorOf(sheet, "_MainTex_TexelSize"), Vector4f(1, 1, 1, 1), "_TexelSize");
    ExpectVector(VectorOf(sheet, "_MainTex_HDR"), Vector4f(1, 0.01f, 0, 0), "_HDR");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(sheet.GetFlagsAt(i), kShaderPropTextureCompanion);
    const TexturePropertyValue value = sheet.GetTextureAt(3);
    EXPECT_EQ(value.texture, 0);
    EXPECT_EQ(value.dimension, 0);
    EXPECT_EQ(value.requiredDimension, kTexDimAny);
    EXPECT_EQ(value.defaultTextureName, -1);
    // The companions were added before the texture value.
    EXPECT_LT(value.hdrDecodeValue, sheet.GetOffsetAt(3));
    EXPECT_EQ(value.scaleOffsetValue, sheet.GetOffsetAt(0));

    ShaderTextureInfo texture;
    texture.textureId = 31;
    texture.storedWidth = 256;
    texture.storedHeight = 128;
    texture.texelWidth = 1.0f / 256;
    texture.texelHeight = 1.0f / 128;
    texture.usageKind = 4;
    sheet.SetTexture(N("_MainTex"), &texture);
    EXPECT_EQ(sheet.GetPropertyCount(), 4);
    EXPECT_EQ(sheet.GetTextureAt(3).texture, 31);
    EXPECT_EQ(sheet.GetTextureAt(3).dimension, kTexDim2D);
    ExpectVector(VectorOf(sheet, "_MainTex_TexelSize"), Vector4f(1.0f / 256, 1.0f / 128, 256, 128), "size");
    ExpectVector(VectorOf(sheet, "_MainTex_HDR"), Vector4f(2, 0.01f, -1, 0), "kind 4");
}

TEST_F(PropertySheet, ScaleAndOffsetSnapToTheirDefaults)
{
    struct Case
    {
        Vector2f scale;
        Vector2f offset;
        Vector4f stored;
    };
    const Case cases[] = {
        {Vector2f(1.0000005f, 1.0f), Vector2f(0, 0), Vector4f(1, 1, 0, 0)},
        {Vector2f(1.0000005f, 2.0f), Vector2f(0, 0), Vector4f(1.0000005f, 2, 0, 0)},
        {Vector2f(3, 4), Vector2f(0.0000005f, -0.0000005f), Vector4f(3, 4, 0, 0)},
        {Vector2f(3, 4), Vector2f(0.0000005f, 0.5f), Vector4f(3, 4, 0.0000005f, 0.5f)},
    };
    for (const Case& c : cases) {
        ShaderPropertySheet sheet(kMemMaterial);
        sheet.SetTextureScaleAndOffset(N("_Detail"), c.scale, c.offset);
        const Vector4f st = VectorOf(sheet, "_Detail_ST");
        EXPECT_EQ(st.x, c.stored.x);
        EXPECT_EQ(st.y, c.stored.y);
        EXPECT_EQ(st.z, c.stored.z);
        EXPECT_EQ(st.w, c.stored.w);
    }
    ShaderPropertySheet sheet(kMemMaterial);
    sheet.SetTextureScaleOffsetComponent(N("_Detail"), 3, 0.25f);
    ExpectVector(VectorOf(sheet, "_Detail_ST"), Vector4f(1, 1, 0, 0.25f), "one component over the default");
}

TEST_F(PropertySheet, TexturesWithoutCompanionsGainThemOnDemand)
{
    ShaderPropertySheet sheet(kMemRenderer);
    sheet.SetFloat(N("_Before"), 1.0f);
    sheet.SetTextureWithDimension(N("_Block"), 12, kTexDim3D);
    EXPECT_EQ(sheet.GetPropertyCount(), 2);
    EXPECT_EQ(sheet.GetTextureAt(1).texture, 12);
    EXPECT_EQ(sheet.GetTextureAt(1).dimension, kTexDim3D);

    sheet.SetTexture(N("_Block"), nullptr);
    EXPECT_TRUE(sheet.HasProperty(N("_Block_TexelSize")));
    EXPECT_TRUE(sheet.HasProperty(N("_Block_HDR")));
    EXPECT_FALSE(sheet.HasProperty(N("_Block_ST")));
    const int texture = sheet.FindProperty(N("_Block"), kShaderPropTexture);
    const TexturePropertyValue value = sheet.GetTextureAt(texture);
    EXPECT_EQ(value.texture, 0);
    EXPECT_EQ(value.scaleOffsetValue, -1);
    EXPECT_EQ(value.texelSizeValue, sheet.GetOffsetAt(sheet.FindProperty(N("_Block_TexelSize"), kShaderPropVector)));
    EXPECT_FLOAT_EQ(sheet.GetFloatAt(0), 1.0f);

    // Device surfaces by ID: a 2D texture and its size, but no scale and offset.
    sheet.SetTextureByID(N("_Depth"), 99, 640, 480, 1.0f / 640, 1.0f / 480);
    EXPECT_EQ(sheet.GetTextureAt(sheet.FindProperty(N("_Depth"), kShaderPropTexture)).dimension, kTexDim2D);
    ExpectVector(VectorOf(sheet, "_Depth_TexelSize"), Vector4f(1.0f / 640, 1.0f / 480, 640, 480), "by ID");

    // A declared texture names its default texture, even an empty one.
    TexturePropertyDescription description;
    description.defaultTextureName = "";
    description.dimension = kTexDimCube;
    const int declared = sheet.AddTextureProperty(N("_Cube"), &description);
    EXPECT_EQ(sheet.GetTextureAt(declared).defaultTextureName, GetFastPropertyIndex(""));
    EXPECT_EQ(sheet.GetTextureAt(declared).requiredDimension, kTexDimCube);
}

TEST_F(PropertySheet, ATextureOfTheWrongDimensionIsReportedAndKept)
{
    ShaderPropertySheet sheet(kMemMaterial);
    TexturePropertyDescription description;
    description.dimension = kTexDimCube;
    sheet.AddTextureProperty(N("_Sky"), &description);
    ShaderTextureInfo flat;
    flat.textureId = 5;
    ReportCapture capture;
    sheet.SetTexture(N("_Sky"), &flat);
    EXPECT_TRUE(
        capture.Contains("Error assigning 2D texture to cubemap texture property '_Sky': Dimensions must match"))
        << capture.Finish();
    EXPECT_EQ(sheet.GetTextureAt(sheet.FindProperty(N("_Sky"), kShaderPropTexture)).texture, 5);
}

TEST_F(PropertySheet, LerpMovesTowardsTheOtherSheetOrZero)
{
    ShaderPropertySheet from(kMemMaterial);
    ShaderPropertySheet to(kMemMaterial);
    from.SetFloat(N("_Shared"), 2.0f);
    from.SetFloat(N("_OnlyFrom"), 4.0f);
    from.SetVector(N("_Color"), Vector4f(1, 1, 1, 1));
    to.SetFloat(N("_Shared"), 4.0f);
    to.SetVector(N("_Color"), Vector4f(0, 2, 0, 1));
    to.SetFloat(N("_OnlyTo"), 8.0f);
    ShaderPropertySheet result(kMemMaterial);
    result.Lerp(from, to, 0.25f);
    EXPECT_FLOAT_EQ(result.GetFloatAt(result.FindProperty(N("_Shared"), kShaderPropFloat)), 2.5f);
    EXPECT_FLOAT_EQ(result.GetFloatAt(result.FindProperty(N("_OnlyFrom"), kShaderPropFloat)), 3.0f);
    EXPECT_EQ(result.FindProperty(N("_OnlyTo"), kShaderPropFloat), -1);
    ExpectVector(VectorOf(result, "_Color"), Vector4f(0.75f, 1.25f, 0.75f, 1), "vectors per component");

    // Gamma colours interpolate their linear values and stay linear in the result.
    UseColorSpace(true);
    ShaderPropertySheet gammaFrom(kMemMaterial);
    ShaderPropertySheet gammaTo(kMemMaterial);
    gammaFrom.SetFloat(N("_Fade"), 1.0f, true);
    gammaTo.SetFloat(N("_Fade"), 0.0f, true);
    ShaderPropertySheet gammaResult(kMemMaterial);
    gammaResult.Lerp(gammaFrom, gammaTo, 0.5f);
    EXPECT_NEAR(StoredFloat(gammaResult, 0), 0.5f, 1e-5f);
}

TEST_F(PropertySheet, HashAndFlattenedFormCoverEveryArray)
{
    ShaderPropertySheet sheet(kMemMaterial);
    sheet.SetFloat(N("_A"), 1.0f);
    sheet.SetTexture(N("_MainTex"), nullptr);
    sheet.SetFloat(N("_B"), 2.0f, true);
    const uint32_t hash = sheet.ComputeHash();
    // The hash chains the four arrays in order from the seed.
    const int count = sheet.GetPropertyCount();
    std::vector<int32_t> names(static_cast<size_t>(count));
    std::vector<int32_t> offsets(static_cast<size_t>(count));
    std::vector<uint8_t> flags(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        names[static_cast<size_t>(i)] = sheet.GetNameAt(i);
        offsets[static_cast<size_t>(i)] = sheet.GetOffsetAt(i);
        flags[static_cast<size_t>(i)] = sheet.GetFlagsAt(i);
    }
    uint32_t expected = MurmurHash2A(names.data(), 4 * names.size(), 0x9747b28c);
    expected = MurmurHash2A(offsets.data(), 4 * offsets.size(), expected);
    expected = MurmurHash2A(flags.data(), flags.size(), expected);
    expected = MurmurHash2A(sheet.GetValueData(), sheet.GetValueSize(), expected);
    EXPECT_EQ(hash, expected);
    ShaderPropertySheet changed(kMemMaterial, sheet);
    changed.SetFloat(N("_A"), 1.5f);
    EXPECT_NE(changed.ComputeHash(), hash) << "values count";

    const size_t size = sheet.GetFlattenedSize();
    EXPECT_EQ(size, 28 + 8 * 6 + 8 + sheet.GetValueSize());
    std::vector<uint32_t> block(size / 4);
    sheet.Flatten(block.data());
    ShaderPropertySheet* attached = ShaderPropertySheet::Create(kMemRenderer);
    ASSERT_TRUE(attached->AttachFlattened(block.data(), size));
    EXPECT_EQ(attached->GetHash(), hash);
    ASSERT_EQ(attached->GetPropertyCount(), count);
    for (int kind = 0; kind <= kShaderPropKindCount; ++kind)
        EXPECT_EQ(attached->GetRangeBegin(kind), sheet.GetRangeBegin(kind));
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(attached->GetNameAt(i), sheet.GetNameAt(i));
        EXPECT_EQ(attached->GetFlagsAt(i), sheet.GetFlagsAt(i));
    }
    EXPECT_EQ(std::memcmp(attached->GetValueData(), sheet.GetValueData(), sheet.GetValueSize()), 0);
    EXPECT_EQ(attached->ComputeHash(), hash);
    // Growing copies the block into owned memory; the block itself is untouched and never freed by the sheet.
    const std::vector<uint32_t> before = block;
    attached->SetFloat(N("_C"), 3.0f);
    EXPECT_EQ(block, before);
    attached->Release();
}

// Values written in place behind a stale mark: every reader of the hash (getter, copy, flattened form) sees the hash
// of the current values, and ComputeHash ends the mark.
TEST_F(PropertySheet, AStaleHashIsWorkedOutWhenRead)
{
    ShaderPropertySheet sheet(kMemMaterial);
    sheet.SetFloat(N("_A"), 1.0f);
    sheet.SetVector(N("_V"), Vector4f(1, 2, 3, 4));
    const uint32_t before = sheet.ComputeHash();
    ShaderPropertySheet reference(kMemMaterial, sheet);
    reference.SetFloat(N("_A"), 5.0f);
    const uint32_t after = reference.ComputeHash();
    ASSERT_NE(before, after);

    float five = 5.0f;
    std::memcpy(const_cast<uint8_t*>(sheet.GetValueData()), &five, sizeof(five));
    EXPECT_EQ(sheet.GetHash(), before) << "not marked: the stored hash";
    sheet.MarkHashStale();
    EXPECT_EQ(sheet.GetHash(), after);
    ShaderPropertySheet copy(kMemMaterial, sheet);
    EXPECT_EQ(copy.GetHash(), after);
    std::vector<uint32_t> block(sheet.GetFlattenedSize() / 4);
    sheet.Flatten(block.data());
    EXPECT_EQ(block.back(), after) << "the flattened form ends with the current hash";
    float six = 6.0f;
    std::memcpy(const_cast<uint8_t*>(sheet.GetValueData()), &six, sizeof(six));
    EXPECT_NE(sheet.GetHash(), after) << "still stale: each read follows the values";
    EXPECT_NE(copy.GetHash(), sheet.GetHash()) << "the copy is not stale";
    const uint32_t computed = sheet.ComputeHash();
    std::memcpy(const_cast<uint8_t*>(sheet.GetValueData()), &five, sizeof(five));
    EXPECT_EQ(sheet.GetHash(), computed) << "ComputeHash ended the mark";
    sheet.MarkHashStale();
    sheet.Clear(true);
    EXPECT_EQ(sheet.GetHash(), 0u);
}

TEST_F(PropertySheet, BlocksWhoseRangesDisagreeWithTheirSizeAreRefused)
{
    ShaderPropertySheet sheet(kMemMaterial);
    sheet.SetFloat(N("_A"), 1.0f);
    sheet.SetVector(N("_V"), Vector4f(1, 2, 3, 4));
    std::vector<uint32_t> block(sheet.GetFlattenedSize() / 4);
    sheet.Flatten(block.data());
    const size_t size = sheet.GetFlattenedSize();

    struct Case
    {
        const char* what;
        size_t word;
        uint32_t value;
        size_t size;
    };
    const Case cases[] = {
        {"too short", 0, 0, 20},
        {"cut values", 0, 0, size - 8},
        {"first range not 0", 0, 1, size},
        {"falling ranges", 2, 0, size},
        {"huge count", 5, 0x7FFFFFFF, size},
        {"offset beyond the values", 8, 1000, size},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> bad = block;
        if (c.word || c.value)
            bad[c.word] = c.value;
        ShaderPropertySheet attached(kMemRenderer);
        attached.SetFloat(N("_Old"), 1.0f);
        EXPECT_FALSE(attached.AttachFlattened(bad.data(), c.size)) << c.what;
        EXPECT_EQ(attached.GetPropertyCount(), 0) << c.what;
    }
    ShaderPropertySheet good(kMemRenderer);
    EXPECT_TRUE(good.AttachFlattened(block.data(), size));
}

TEST_F(PropertySheet, CopiesAreDeepAndClearResets)
{
    ShaderPropertySheet sheet(kMemMaterial);
    sheet.SetTexture(N("_MainTex"), nullptr);
    sheet.ComputeHash();
    ShaderPropertySheet copy(kMemMaterial, sheet);
    EXPECT_EQ(copy.GetHash(), sheet.GetHash());
    EXPECT_EQ(copy.GetPropertyCount(), 4);
    EXPECT_NE(copy.GetValueData(), sheet.GetValueData());
    copy.Clear(true);
    EXPECT_EQ(copy.GetPropertyCount(), 0);
    EXPECT_EQ(copy.GetHash(), 0u);
    EXPECT_EQ(copy.GetFlattenedSize(), 28u);
    copy.SetFloat(N("_A"), 1.0f);
    EXPECT_EQ(copy.GetOffsetAt(0), 0);
    sheet.CopyFrom(copy);
    EXPECT_EQ(sheet.GetPropertyCount(), 1);
    sheet.Clear(false);
    EXPECT_EQ(sheet.GetValueData(), nullptr);
}

TEST(HDRDecodeValues, ByUsageKindAndColourFlag)
{
    struct Case
    {
        int kind;
        bool flag;
        Vector4f expected;
    };
    const Case cases[] = {
        {0, false, Vector4f(1, 0.01f, 0, 0)}, {0, true, Vector4f(1, 0.01f, 0, 0)},
        {1, false, Vector4f(2, 0.01f, 0, 0)}, {7, true, Vector4f(4.5947938f, 0.01f, 0, 0)},
        {2, false, Vector4f(5, 1, 0, 0)},     {5, true, Vector4f(34.493242f, 2.2f, 0, 0)},
        {4, true, Vector4f(2, 0.01f, -1, 0)}, {3, false, Vector4f(1, 0.01f, 0, 0)},
    };
    for (const Case& c : cases) {
        const Vector4f value = ComputeTextureHDRDecodeValues(c.kind, c.flag);
        EXPECT_NEAR(value.x, c.expected.x, 1e-4f) << c.kind;
        EXPECT_FLOAT_EQ(value.y, c.expected.y) << c.kind;
        EXPECT_FLOAT_EQ(value.z, c.expected.z) << c.kind;
        EXPECT_FLOAT_EQ(value.w, 0.0f) << c.kind;
    }
}
} // namespace
