#include "Runtime/Lights/Tests/Support/LightFixture.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Serialize/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/Tests/Support/ByteBuilder.h"
#include "Runtime/Serialize/Tests/Support/StoredTree.h"
#include "Runtime/Serialize/TransferFlags.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {
using LightLoading = LightTest;

// The light fields of an older layout, as far as the conversions read them: type, colour, intensity, range and
// spot angle (and the cookie size from version 3 on).
TypeTree OlderLightTree(int version)
{
    return StoredTree("Light", [version](TypeTreeBuilder& b) {
        b.SetVersion(version);
        int32_t type = 0;
        ColorRGBAf color;
        float value = 0.0f;
        b.Transfer(type, "m_Type");
        b.Transfer(color, "m_Color");
        b.Transfer(value, "m_Intensity");
        b.Transfer(value, "m_Range");
        b.Transfer(value, "m_SpotAngle");
        if (version > 2)
            b.Transfer(value, "m_CookieSize");
    });
}

dynamic_array<uint8_t> OlderLightBytes(int version, float intensity, float spotAngle)
{
    ByteBuilder bytes;
    bytes.Put(int32_t(kLightSpot)).Put(1.0f).Put(1.0f).Put(1.0f).Put(1.0f);
    bytes.Put(intensity).Put(12.0f).Put(spotAngle);
    if (version > 2)
        bytes.Put(7.0f);
    return bytes.Array();
}

std::string Row(const TypeTree& tree, size_t index)
{
    const TypeTreeNode& node = tree.Nodes()[index];
    char flags[16];
    std::snprintf(flags, sizeof(flags), "%x", node.m_MetaFlag & ~uint32_t(kAlignBytesFlag | kAnyChildAlignsFlag));
    return std::string(node.m_Level, ' ') + tree.GetString(node.m_TypeStrOffset) + " " +
           tree.GetString(node.m_NameStrOffset) + " " + flags + ((node.m_MetaFlag & kAlignBytesFlag) ? " align" : "");
}

void FillEveryField(Light& light, Texture* cookie)
{
    light.SetType(kLightSpot);
    light.SetColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 0.5f));
    light.SetIntensity(2.5f);
    light.SetRange(33.0f);
    light.SetSpotAngle(60.0f);
    light.SetCookieSize(4.0f);
    light.SetShadows(2);
    light.GetWritableState().m_Shadows.m_Resolution = 3;
    light.SetShadowStrength(0.75f);
    light.SetShadowBias(0.5f);
    light.SetShadowNormalBias(1.5f);
    light.SetShadowNearPlane(0.3f);
    light.SetCookie(cookie);
    light.GetWritableState().m_DrawHalo = true;
    light.SetActuallyLightmapped(true);
    light.GetWritableState().m_Flare.SetInstanceID(-77);
    light.SetRenderMode(1);
    light.SetCullingMask(0x00FF00F0u);
    light.GetWritableState().m_Lightmapping = kLightmappingAuto;
    light.SetBounceIntensity(1.75f);
}

void ExpectEveryField(const Light& light, const Texture* cookie)
{
    const LightState& s = light.GetState();
    EXPECT_EQ(s.m_Type, kLightSpot);
    EXPECT_EQ(s.m_Color, ColorRGBAf(0.25f, 0.5f, 0.75f, 0.5f));
    EXPECT_EQ(s.m_Intensity, 2.5f);
    EXPECT_EQ(s.m_Range, 33.0f);
    EXPECT_EQ(s.m_SpotAngle, 60.0f);
    EXPECT_EQ(s.m_CookieSize, 4.0f);
    EXPECT_EQ(s.m_Shadows.m_Type, 2);
    EXPECT_EQ(s.m_Shadows.m_Resolution, 3);
    EXPECT_EQ(s.m_Shadows.m_Strength, 0.75f);
    EXPECT_EQ(s.m_Shadows.m_Bias, 0.5f);
    EXPECT_EQ(s.m_Shadows.m_NormalBias, 1.5f);
    EXPECT_EQ(s.m_Shadows.m_NearPlane, 0.3f);
    EXPECT_EQ(s.m_Cookie.Resolve(), cookie);
    EXPECT_TRUE(s.m_DrawHalo);
    EXPECT_TRUE(s.m_ActuallyLightmapped);
    EXPECT_EQ(s.m_Flare.GetInstanceID(), -77);
    EXPECT_EQ(s.m_RenderMode, 1);
    EXPECT_EQ(s.m_CullingMask, 0x00FF00F0u);
    EXPECT_EQ(s.m_Lightmapping, kLightmappingAuto);
    EXPECT_EQ(light.GetBounceIntensity(), 1.75f);
}

class ScaleRemap : public GenerateIDFunctor
{
public:
    int GenerateInstanceID(int instanceID, uint32_t) override
    {
        visited.push_back(instanceID);
        return instanceID * 2;
    }
    std::vector<int> visited;
};
} // namespace

TEST_F(LightLoading, TheStoredLayoutIsVersionSixUnderBaseLight)
{
    Light* light = MakeLight();
    TypeTree tree;
    GenerateTypeTree(*light, tree);
    ASSERT_GT(tree.Nodes().size(), 0u);
    EXPECT_EQ(Row(tree, 0), "Light Base 0");
    EXPECT_EQ(tree.Nodes()[0].m_Version, 6);
    size_t first = 0;
    while (first < tree.Nodes().size() && Row(tree, first) != " int m_Type 800")
        ++first;
    const std::vector<std::string> expected = {
        " int m_Type 800",
        " ColorRGBA m_Color 800",
        "  float r 800",
        "  float g 800",
        "  float b 800",
        "  float a 800",
        " float m_Intensity 0",
        " float m_Range 800",
        " float m_SpotAngle 800",
        " float m_CookieSize 0",
        " ShadowSettings m_Shadows 0",
        "  int m_Type 800",
        "  int m_Resolution 0",
        "  float m_Strength 0",
        "  float m_Bias 0",
        "  float m_NormalBias 0",
        "  float m_NearPlane 0",
        " PPtr<Texture> m_Cookie 0",
        "  int m_FileID 0",
        "  SInt64 m_PathID 0",
        " bool m_DrawHalo 800",
        " bool m_ActuallyLightmapped 800001 align",
        " PPtr<Flare> m_Flare 0",
        "  int m_FileID 0",
        "  SInt64 m_PathID 0",
        " int m_RenderMode 0",
        " BitField m_CullingMask 0",
        "  unsigned int m_Bits 400001",
        " int m_Lightmapping 0",
        " float m_BounceIntensity 0",
    };
    std::vector<std::string> rows;
    for (size_t index = first; index < tree.Nodes().size(); ++index)
        rows.push_back(Row(tree, index));
    EXPECT_EQ(rows, expected);
    for (size_t index = first; index < tree.Nodes().size(); ++index) {
        if (Row(tree, index) == " BitField m_CullingMask 0") {
            EXPECT_EQ(tree.Nodes()[index].m_Version, 2);
        }
    }
}

TEST_F(LightLoading, ARoundTripInEveryTransferModeKeepsEveryField)
{
    Light* original = MakeLight();
    Texture2D* cookie = MakeTexture2D(32, 32);
    FillEveryField(*original, cookie);
    ExpectEveryField(*original, cookie);

    dynamic_array<uint8_t> plain(kMemTempAlloc);
    dynamic_array<uint8_t> swapped(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBuffer(*original, plain));
    ASSERT_TRUE(WriteObjectToBuffer(*original, swapped, kSwapByteOrder));
    TypeTree tree;
    GenerateTypeTree(*original, tree);
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(mode);
        Light* read = Produce<Light>();
        if (mode == 0)
            ASSERT_TRUE(ReadObjectFromBuffer(*read, plain));
        else if (mode == 1)
            ASSERT_TRUE(ReadSwappedObjectFromBuffer(*read, swapped, kSwapByteOrder));
        else
            ASSERT_TRUE(ReadObjectWithTypeTree(*read, tree, plain));
        ExpectEveryField(*read, cookie);
    }

    // The remap visits the cookie, then the flare; a read-only visit copies nothing.
    {
        LightState* shared = const_cast<LightState*>(&original->GetState());
        shared->AddRef();
        ScaleRemap visit;
        ReferenceRemapTransfer readOnly(0, false, &visit);
        original->VirtualTransferVisitPPtrs(readOnly);
        EXPECT_EQ(&original->GetState(), shared);
        ASSERT_GE(visit.visited.size(), 2u);
        EXPECT_EQ(visit.visited[visit.visited.size() - 2], cookie->GetInstanceID());
        EXPECT_EQ(visit.visited.back(), -77);

        ScaleRemap remap;
        ReferenceRemapTransfer writeBack(0, true, &remap);
        original->VirtualTransferVisitPPtrs(writeBack);
        EXPECT_NE(&original->GetState(), shared) << "writing references back copies a shared state";
        EXPECT_EQ(original->GetState().m_Cookie.GetInstanceID(), cookie->GetInstanceID() * 2);
        EXPECT_EQ(original->GetState().m_Flare.GetInstanceID(), -154);
        EXPECT_EQ(shared->m_Flare.GetInstanceID(), -77);
        shared->Release();
    }
}

TEST_F(LightLoading, OlderVersionsConvertCookieSizeAndIntensity)
{
    struct Case
    {
        int version;
        bool linear;
        float storedIntensity;
        float intensity;
        float cookieSize;
    };
    const Case cases[] = {
        {2, false, 0.5f, 1.0f, 50.0f}, // no cookie size stored: twice the spot angle
        {5, true, 0.5f, 1.0f, 7.0f},   // LinearToGammaSpace(2 x 0.5) = 1
        {5, false, 0.75f, 1.5f, 7.0f},
        {6, true, 0.5f, 0.5f, 7.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        std::optional<LinearColorSpaceScope> linear;
        if (c.linear)
            linear.emplace();
        Light* light = Produce<Light>();
        light->Reset();
        ASSERT_TRUE(ReadObjectWithTypeTree(*light, OlderLightTree(c.version),
                                           OlderLightBytes(c.version, c.storedIntensity, 25.0f)));
        EXPECT_FLOAT_EQ(light->GetIntensity(), c.intensity);
        EXPECT_FLOAT_EQ(light->GetCookieSize(), c.cookieSize);
        EXPECT_EQ(light->GetSpotAngle(), 25.0f);
    }
}

TEST_F(LightLoading, DataUnderTheFormerBounceNameLoads)
{
    const TypeTree stored = StoredTree("Light", [](TypeTreeBuilder& b) {
        b.SetVersion(Light::kLayoutVersion);
        float value = 0.0f;
        b.Transfer(value, "m_IndirectIntensity");
    });
    ByteBuilder bytes;
    bytes.Put(3.25f);
    Light* light = Produce<Light>();
    light->Reset();
    ASSERT_TRUE(ReadObjectWithTypeTree(*light, stored, bytes.Array()));
    EXPECT_EQ(light->GetBounceIntensity(), 3.25f);
}
