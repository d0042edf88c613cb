#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/MinMaxGradient.h"
#include "Runtime/Particles/ParticleModule.h"
#include "Runtime/Serialize/Tests/Support/SerializeFixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {
// The values of a module, which a writer without the enabled flag stores alone.
struct ModuleWithoutEnabled
{
    static const char* GetTypeString() { return "ValuesModule"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(gradient, "gradient");
        transfer.Transfer(last, "last");
    }

    MinMaxCurve curve;
    MinMaxGradient gradient;
    int32_t last = 0;
};

// A module as the particle system stores one: enabled first, then its values.
class ValuesModule : public ParticleModule, public ModuleWithoutEnabled
{
public:
    ValuesModule() : ParticleModule(true) {}
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        ModuleWithoutEnabled::Transfer(transfer);
    }
};

// A named asset holding one module.
template <typename Module> class ModuleAsset : public NamedObject
{
public:
    ModuleAsset(int label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        NamedObject::Transfer(transfer);
        transfer.Transfer(module, "m_Module");
    }

    Module module;
};

#define MODULE_ASSET_CLASS(Name, Module, ID)                                                                           \
    class Name : public ModuleAsset<Module>                                                                            \
    {                                                                                                                  \
    public:                                                                                                            \
        static constexpr int kClassID = ID;                                                                            \
        Name(int label, ObjectCreationMode mode) : ModuleAsset<Module>(label, mode) {}                                 \
        int GetClassIDVirtual() const override { return kClassID; }                                                    \
        DECLARE_OBJECT_TRANSFER_SLOTS                                                                                  \
        static void RegisterClass() { RegisterDerivedClass<Name, NamedObject>(#Name, false); }                         \
    };                                                                                                                 \
    IMPLEMENT_INLINE_OBJECT_TRANSFER_SLOTS(Name)

MODULE_ASSET_CLASS(ValuesAsset, ValuesModule, 320)
MODULE_ASSET_CLASS(ValuesAssetWithoutEnabled, ModuleWithoutEnabled, 321)
#undef MODULE_ASSET_CLASS

void SetKeys(AnimationCurve<float>& curve, const std::vector<Keyframe<float>>& keys)
{
    curve.AssignKeys(keys.data(), keys.data() + keys.size());
}

// Non-default values in every field.
template <typename Module> void FillValues(Module& module)
{
    module.curve.scalar = 2.5f;
    module.curve.minMaxState = MinMaxCurveState::RandomBetweenCurves;
    Keyframe<float> rising(0.0f, 0.0f);
    rising.outSlope = 3.0f;
    SetKeys(module.curve.maxCurve, {rising, Keyframe<float>(0.5f, 1.0f), Keyframe<float>(1.0f, 2.0f)});
    SetKeys(module.curve.minCurve, {Keyframe<float>(0.0f, -1.0f), Keyframe<float>(1.0f, 0.5f)});
    module.curve.maxCurve.SetPostInfinity(kInfinityRepeat);
    module.curve.RebuildCubicForm();
    const GradientColorKey colors[] = {{1, 0, 0, 1, 0.0f}, {0, 1, 0, 1, 0.5f}, {0, 0, 1, 1, 1.0f}};
    const GradientAlphaKey alphas[] = {{1.0f, 0.0f}, {0.5f, 1.0f}};
    module.gradient.maxGradient.SetKeys(colors, 3, alphas, 2);
    module.gradient.minGradient.SetKeys(colors, 2, alphas, 2);
    module.gradient.minColor = PackedColor32(1, 2, 3, 4);
    module.gradient.maxColor = PackedColor32(250, 128, 0, 7);
    module.gradient.minMaxState = MinMaxGradientState::RandomBetweenGradients;
    module.last = -77;
}

void PutCurve(ByteBuilder& out, const std::vector<std::vector<float>>& keys, int32_t postInfinity)
{
    out.Put(int32_t(keys.size()));
    for (const std::vector<float>& key : keys)
        for (float field : key)
            out.Put(field);
    out.Put(int32_t(kInfinityClamp)).Put(postInfinity).Put(int32_t(4));
}

// What FillValues stores, by hand: colour words keep their bytes r, g, b, a in both byte orders.
ByteBuilder StoredValues(bool bigEndian, const MinMaxGradient& gradient)
{
    ByteBuilder out{bigEndian};
    out.Put(int32_t(6)).Text("values", false).Pad();
    out.Put(uint8_t(0)).Pad(); // enabled, cleared by the test
    out.Put(2.5f);
    PutCurve(out, {{0, 0, 0, 3}, {0.5f, 1, 0, 0}, {1, 2, 0, 0}}, kInfinityRepeat);
    PutCurve(out, {{0, -1, 0, 0}, {1, 0.5f, 0, 0}}, kInfinityClamp);
    out.Put(int16_t(2)).Pad();
    for (const Gradient* stored : {&gradient.maxGradient, &gradient.minGradient}) {
        for (int index = 0; index < Gradient::kMaxKeys; ++index) {
            const PackedColor32 key = stored->GetKey(index);
            out.Put(key.r).Put(key.g).Put(key.b).Put(key.a);
        }
        for (int index = 0; index < Gradient::kMaxKeys; ++index)
            out.Put(stored->GetColorTime(index));
        for (int index = 0; index < Gradient::kMaxKeys; ++index)
            out.Put(stored->GetAlphaTime(index));
        out.Put(uint8_t(stored->GetNumColorKeys())).Put(uint8_t(stored->GetNumAlphaKeys())).Pad();
    }
    out.Put(uint8_t(1)).Put(uint8_t(2)).Put(uint8_t(3)).Put(uint8_t(4));
    out.Put(uint8_t(250)).Put(uint8_t(128)).Put(uint8_t(0)).Put(uint8_t(7));
    out.Put(int16_t(3)).Pad();
    out.Put(int32_t(-77));
    return out;
}

std::vector<uint8_t> Bytes(const dynamic_array<uint8_t>& buffer)
{
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

std::vector<uint8_t> NativeBytes(Object& asset)
{
    dynamic_array<uint8_t> written;
    EXPECT_TRUE(WriteObjectToBuffer(asset, written));
    return Bytes(written);
}

// Every stored field equal (the same native bytes), and the cubic forms the read rebuilt equal too.
template <typename Asset> void ExpectSameValues(Asset& expected, Asset& actual)
{
    EXPECT_EQ(NativeBytes(expected), NativeBytes(actual));
    const MinMaxCurve& curve = actual.module.curve;
    EXPECT_TRUE(curve.hasCubicForm);
    EXPECT_EQ(0, std::memcmp(&expected.module.curve.maxCubic, &curve.maxCubic, sizeof(TwoSegmentCubic)));
    EXPECT_EQ(0, std::memcmp(&expected.module.curve.minCubic, &curve.minCubic, sizeof(TwoSegmentCubic)));
}

class ModuleValuesTransfer : public SerializeTest
{
protected:
    void SetUp() override
    {
        RegisterClassCallbacks(ValuesAsset::kClassID, &ValuesAsset::RegisterClass, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(ValuesAssetWithoutEnabled::kClassID, &ValuesAssetWithoutEnabled::RegisterClass, nullptr,
                               nullptr, nullptr);
        SerializeTest::SetUp();
    }

    ValuesAsset* MakeAsset()
    {
        ValuesAsset* asset = Produce<ValuesAsset>();
        asset->SetName("values");
        FillValues(asset->module);
        asset->module.enabled = false;
        return asset;
    }
};
} // namespace

TEST_F(ModuleValuesTransfer, StoredLayoutNamesTypesAndAlignment)
{
    ValuesAsset* asset = MakeAsset();
    TypeTree tree;
    GenerateTypeTree(*asset, tree);
    const TypeTreeIterator module = TypeTreeIterator(&tree, 0).FindChildByPath("m_Module");
    ASSERT_FALSE(module.IsNull());
    std::vector<std::string> names;
    for (TypeTreeIterator child = module.FirstChild(); !child.IsNull(); child = child.NextSibling())
        names.push_back(std::string(child.Name()) + " " + child.Type());
    EXPECT_EQ((std::vector<std::string>{"enabled bool", "curve MinMaxCurve", "gradient MinMaxGradient", "last int"}),
              names);
    const TypeTreeIterator enabled = module.FindChildByPath("enabled");
    EXPECT_EQ(1, enabled.Node().m_ByteSize);
    EXPECT_NE(0u, enabled.Node().m_MetaFlag & kAlignBytesFlag);

    names.clear();
    for (TypeTreeIterator child = module.FindChildByPath("curve").FirstChild(); !child.IsNull();
         child = child.NextSibling())
        names.push_back(std::string(child.Name()) + " " + child.Type());
    EXPECT_EQ((std::vector<std::string>{"scalar float", "maxCurve AnimationCurve", "minCurve AnimationCurve",
                                        "minMaxState SInt16"}),
              names);
    EXPECT_NE(0u, module.FindChildByPath("curve.minMaxState").Node().m_MetaFlag & kAlignBytesFlag);

    names.clear();
    for (TypeTreeIterator child = module.FindChildByPath("gradient").FirstChild(); !child.IsNull();
         child = child.NextSibling())
        names.push_back(std::string(child.Name()) + " " + child.Type());
    EXPECT_EQ((std::vector<std::string>{"maxGradient GradientNEW", "minGradient GradientNEW", "minColor ColorRGBA",
                                        "maxColor ColorRGBA", "minMaxState SInt16"}),
              names);
    EXPECT_EQ(2, module.FindChildByPath("gradient.minColor").Node().m_Version);
    EXPECT_STREQ("unsigned int", module.FindChildByPath("gradient.maxColor.rgba").Type());
    EXPECT_NE(0u, module.FindChildByPath("gradient.minMaxState").Node().m_MetaFlag & kAlignBytesFlag);
}

TEST_F(ModuleValuesTransfer, WriteReadWriteIsByteIdenticalAndSwappedReadsEqualNativeOnes)
{
    ValuesAsset* original = MakeAsset();
    for (bool bigEndian : {false, true}) {
        const uint32_t flags = bigEndian ? uint32_t(kSwapByteOrder) : 0u;
        dynamic_array<uint8_t> written;
        ASSERT_TRUE(WriteObjectToBuffer(*original, written, flags));
        EXPECT_EQ(StoredValues(bigEndian, original->module.gradient).bytes, Bytes(written)) << bigEndian;

        ValuesAsset* read = Produce<ValuesAsset>();
        ASSERT_TRUE(bigEndian ? ReadSwappedObjectFromBuffer(*read, written) : ReadObjectFromBuffer(*read, written));
        ExpectSameValues(*original, *read);
        dynamic_array<uint8_t> rewritten;
        ASSERT_TRUE(WriteObjectToBuffer(*read, rewritten, flags));
        EXPECT_EQ(Bytes(written), Bytes(rewritten)) << bigEndian;

        // Through the stored layout, in the data's byte order.
        TypeTree tree;
        GenerateTypeTree(*original, tree);
        ValuesAsset* typeTree = Produce<ValuesAsset>();
        ASSERT_TRUE(ReadObjectWithTypeTree(*typeTree, tree, written, flags));
        ExpectSameValues(*original, *typeTree);
    }
}

TEST_F(ModuleValuesTransfer, DataWithoutEnabledKeepsTheModuleDefault)
{
    ValuesAssetWithoutEnabled* legacy = Produce<ValuesAssetWithoutEnabled>();
    legacy->SetName("values");
    FillValues(legacy->module);
    TypeTree tree;
    GenerateTypeTree(*legacy, tree);
    dynamic_array<uint8_t> written;
    ASSERT_TRUE(WriteObjectToBuffer(*legacy, written));

    ValuesAsset* read = Produce<ValuesAsset>();
    ASSERT_TRUE(ReadObjectWithTypeTree(*read, tree, written));
    EXPECT_TRUE(read->module.enabled);
    ValuesAsset* expected = MakeAsset();
    expected->module.enabled = true;
    ExpectSameValues(*expected, *read);
}
