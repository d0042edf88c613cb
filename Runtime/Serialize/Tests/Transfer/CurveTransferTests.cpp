#include "Runtime/Foundation/Math/CurveEditing.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Serialize/CurveSerializeTraits.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/Tests/Support/SerializeFixture.h"

#include <cmath>
#include <limits>

namespace {
// An asset with a float curve, a vector curve, a gradient and a reference after them.
class CurveAsset : public NamedObject
{
public:
    static constexpr int kClassID = 312;
    CurveAsset(int label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    DECLARE_OBJECT_TRANSFER_SLOTS

    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        NamedObject::Transfer(transfer);
        transfer.Transfer(m_Curve, "m_Curve");
        transfer.Transfer(m_Positions, "m_Positions");
        transfer.Transfer(m_Gradient, "m_Gradient");
        transfer.Transfer(m_Target, "m_Target");
    }

    static void RegisterClass() { RegisterDerivedClass<CurveAsset, NamedObject>("CurveAsset", false); }

    AnimationCurve<float> m_Curve;
    AnimationCurve<Vector3f> m_Positions;
    Gradient m_Gradient;
    PPtr<Object> m_Target;
};
IMPLEMENT_INLINE_OBJECT_TRANSFER_SLOTS(CurveAsset)

class CurveTransfer : public SerializeTest
{
protected:
    void SetUp() override
    {
        RegisterClassCallbacks(CurveAsset::kClassID, &CurveAsset::RegisterClass, nullptr, nullptr, nullptr);
        SerializeTest::SetUp();
    }

    // The values that StoredAsset writes.
    CurveAsset* MakeAsset()
    {
        CurveAsset* asset = Produce<CurveAsset>();
        asset->SetName("test");
        Keyframe<float> keys[] = {Keyframe<float>(0.0f, 1.0f), Keyframe<float>(1.0f, 3.0f)};
        keys[0].outSlope = 2.0f;
        keys[1].inSlope = 2.0f;
        asset->m_Curve.AssignKeys(std::begin(keys), std::end(keys));
        asset->m_Curve.SetPreInfinity(kInfinityRepeat);
        asset->m_Curve.SetPostInfinity(kInfinityPingPong);
        Keyframe<Vector3f> position(0.5f, Vector3f(1, 2, 3));
        position.outSlope = Vector3f(4, 5, 6);
        asset->m_Positions.AssignKeys(&position, &position + 1);
        const GradientColorKey colors[] = {{1, 0, 0, 1, 0.0f}, {0, 1, 0, 1, 0.5f}, {0, 0, 1, 1, 1.0f}};
        const GradientAlphaKey alphas[] = {{1.0f, 0.0f}, {0.5f, 1.0f}};
        asset->m_Gradient.SetKeys(colors, 3, alphas, 2);
        asset->m_Target.SetInstanceID(-12);
        return asset;
    }
};

void PutKey(ByteBuilder& out, float time, float value, float inSlope, float outSlope)
{
    out.Put(time).Put(value).Put(inSlope).Put(outSlope);
}

// The stored gradient: key words as bytes r, g, b, a in either byte order, then the times and counts.
void PutGradient(ByteBuilder& out, uint8_t colorCount, uint8_t alphaCount)
{
    const uint8_t words[8][4] = {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 0}};
    for (const auto& word : words)
        for (uint8_t byte : word)
            out.Put(byte);
    for (uint16_t time : {0, 32768, 65535, 0, 0, 0, 0, 0})
        out.Put(time);
    for (uint16_t time : {0, 65535, 0, 0, 0, 0, 0, 0})
        out.Put(time);
    out.Put(colorCount).Put(alphaCount).Pad();
}

ByteBuilder StoredAsset(bool bigEndian, uint8_t colorCount = 3, uint8_t alphaCount = 2)
{
    ByteBuilder out{bigEndian};
    out.Put(int32_t(4)).Text("test", false).Pad();
    out.Put(int32_t(2));
    PutKey(out, 0, 1, 0, 2);
    PutKey(out, 1, 3, 2, 0);
    out.Put(int32_t(kInfinityRepeat)).Put(int32_t(kInfinityPingPong)).Put(int32_t(4));
    out.Put(int32_t(1)).Put(0.5f);
    for (float component : {1, 2, 3, 0, 0, 0, 4, 5, 6})
        out.Put(component);
    out.Put(int32_t(kInfinityClamp)).Put(int32_t(kInfinityClamp)).Put(int32_t(4));
    PutGradient(out, colorCount, alphaCount);
    out.Put(int32_t(-12)).Put(int64_t(0));
    return out;
}

void ExpectSameCurve(const AnimationCurve<float>& expected, const AnimationCurve<float>& actual)
{
    ASSERT_EQ(expected.GetKeyCount(), actual.GetKeyCount());
    for (int i = 0; i < expected.GetKeyCount(); ++i)
        EXPECT_EQ(0, std::memcmp(&expected.GetKey(i), &actual.GetKey(i), sizeof(Keyframe<float>))) << i;
    EXPECT_EQ(expected.GetPreInfinity(), actual.GetPreInfinity());
    EXPECT_EQ(expected.GetPostInfinity(), actual.GetPostInfinity());
    EXPECT_EQ(expected.GetRotationOrder(), actual.GetRotationOrder());
}

void ExpectSameAsset(const CurveAsset& expected, const CurveAsset& actual)
{
    EXPECT_STREQ(expected.GetName(), actual.GetName());
    ExpectSameCurve(expected.m_Curve, actual.m_Curve);
    ASSERT_EQ(1, actual.m_Positions.GetKeyCount());
    EXPECT_EQ(0,
              std::memcmp(&expected.m_Positions.GetKey(0), &actual.m_Positions.GetKey(0), sizeof(Keyframe<Vector3f>)));
    EXPECT_EQ(0, std::memcmp(&expected.m_Gradient, &actual.m_Gradient, sizeof(Gradient)));
    EXPECT_EQ(expected.m_Target, actual.m_Target);
}
} // namespace

TEST_F(CurveTransfer, StoredLayoutNamesVersionsAndSizes)
{
    CurveAsset* asset = MakeAsset();
    TypeTree tree;
    GenerateTypeTree(*asset, tree);
    const TypeTreeIterator root(&tree, 0);

    const TypeTreeIterator curve = root.FindChildByPath("m_Curve");
    ASSERT_FALSE(curve.IsNull());
    EXPECT_STREQ("AnimationCurve", curve.Type());
    EXPECT_EQ(2, curve.Node().m_Version);
    std::vector<std::string> names;
    for (TypeTreeIterator child = curve.FirstChild(); !child.IsNull(); child = child.NextSibling())
        names.push_back(std::string(child.Name()) + " " + child.Type());
    EXPECT_EQ(
        (std::vector<std::string>{"m_Curve vector", "m_PreInfinity int", "m_PostInfinity int", "m_RotationOrder int"}),
        names);
    const TypeTreeIterator key = root.FindChildByPath("m_Curve.m_Curve.Array.data");
    ASSERT_FALSE(key.IsNull());
    EXPECT_STREQ("Keyframe", key.Type());
    EXPECT_EQ(16, key.Node().m_ByteSize);
    EXPECT_EQ(40, root.FindChildByPath("m_Positions.m_Curve.Array.data").Node().m_ByteSize);
    EXPECT_STREQ("Vector3f", root.FindChildByPath("m_Positions.m_Curve.Array.data.inSlope").Type());

    const TypeTreeIterator gradient = root.FindChildByPath("m_Gradient");
    EXPECT_STREQ("GradientNEW", gradient.Type());
    EXPECT_EQ(66, gradient.Node().m_ByteSize);
    EXPECT_NE(0u, gradient.FindChildByPath("m_NumAlphaKeys").Node().m_MetaFlag & kAlignBytesFlag);
    const TypeTreeIterator word = gradient.FindChildByPath("key7");
    EXPECT_STREQ("ColorRGBA", word.Type());
    EXPECT_EQ(2, word.Node().m_Version);
    EXPECT_STREQ("unsigned int", word.FindChildByPath("rgba").Type());
    EXPECT_STREQ("UInt16", gradient.FindChildByPath("atime7").Type());
    EXPECT_STREQ("UInt8", gradient.FindChildByPath("m_NumColorKeys").Type());

    // 66 bytes of data, aligned to 68.
    dynamic_array<uint8_t> lone;
    MemoryCacheWriter cache(lone);
    BinaryStreamWriter writer(0);
    writer.SetCacheWriter(cache);
    Gradient value;
    writer.Transfer(value, "m_Gradient");
    ASSERT_TRUE(writer.CompleteWriting());
    EXPECT_EQ(68u, lone.size());
}

TEST_F(CurveTransfer, RoundTripsInBinarySwappedAndTypeTreeForm)
{
    CurveAsset* original = MakeAsset();
    dynamic_array<uint8_t> written;
    ASSERT_TRUE(WriteObjectToBuffer(*original, written));
    EXPECT_EQ(StoredAsset(false).bytes, std::vector<uint8_t>(written.begin(), written.end()));
    // Colour words keep their byte order r, g, b, a in swapped data too.
    dynamic_array<uint8_t> writtenSwapped;
    ASSERT_TRUE(WriteObjectToBuffer(*original, writtenSwapped, kSwapByteOrder));
    EXPECT_EQ(StoredAsset(true).bytes, std::vector<uint8_t>(writtenSwapped.begin(), writtenSwapped.end()));

    CurveAsset* binary = Produce<CurveAsset>();
    ASSERT_TRUE(ReadObjectFromBuffer(*binary, written));
    ExpectSameAsset(*original, *binary);

    CurveAsset* swapped = Produce<CurveAsset>();
    ASSERT_TRUE(ReadSwappedObjectFromBuffer(*swapped, StoredAsset(true).Array()));
    ExpectSameAsset(*original, *swapped);

    TypeTree tree;
    GenerateTypeTree(*original, tree);
    CurveAsset* typeTree = Produce<CurveAsset>();
    ASSERT_TRUE(ReadObjectWithTypeTree(*typeTree, tree, written));
    ExpectSameAsset(*original, *typeTree);
    CurveAsset* swappedTypeTree = Produce<CurveAsset>();
    ASSERT_TRUE(ReadObjectWithTypeTree(*swappedTypeTree, tree, StoredAsset(true).Array(), kSwapByteOrder));
    ExpectSameAsset(*original, *swappedTypeTree);
}

TEST_F(CurveTransfer, ReadingInvalidatesCachesAndRepairsGradientCounts)
{
    struct Case
    {
        uint8_t storedColors;
        uint8_t storedAlphas;
        int colors;
        int alphas;
    };
    const Case cases[] = {{3, 1, 3, 2}, {0, 200, 2, 8}, {9, 255, 8, 8}};
    for (const Case& c : cases) {
        CurveAsset* asset = MakeAsset();
        asset->m_Curve.Evaluate(0.5f);
        asset->m_Curve.EvaluateClamped(0.5f);
        ASSERT_TRUE(ReadObjectFromBuffer(*asset, StoredAsset(false, c.storedColors, c.storedAlphas).Array()));
        EXPECT_EQ(std::numeric_limits<float>::infinity(), asset->m_Curve.GetEvaluationCache().time);
        EXPECT_EQ(std::numeric_limits<float>::infinity(), asset->m_Curve.GetClampedCache().time);

        const Gradient& gradient = asset->m_Gradient;
        EXPECT_EQ(c.colors, gradient.GetNumColorKeys());
        EXPECT_EQ(c.alphas, gradient.GetNumAlphaKeys());
        if (c.storedAlphas < 2) {
            EXPECT_EQ(0, gradient.GetAlphaTime(0));
            EXPECT_EQ(65535, gradient.GetAlphaTime(1));
            EXPECT_EQ(gradient.GetKey(0).a, gradient.GetKey(1).a);
        }
        if (c.storedColors < 2) {
            EXPECT_EQ(65535, gradient.GetColorTime(1));
            EXPECT_EQ(PackedColor32(255, 0, 0, 128), gradient.GetKey(1));
        }
        // Every evaluation stays within the eight keys.
        for (float t = 0.0f; t <= 1.0f; t += 0.125f)
            gradient.Evaluate(t);
    }
}

TEST_F(CurveTransfer, AbsentStoredFieldsKeepTheirValues)
{
    TypeTree stored;
    TypeTreeBuilder builder(stored);
    builder.BeginTransfer("Base", "CurveAsset", nullptr, 0);
    EngineString name;
    builder.Transfer(name, "m_Name");
    builder.Align();
    AnimationCurve<float> curve;
    builder.Transfer(curve, "m_Curve");
    builder.EndTransfer();

    ByteBuilder bytes;
    bytes.Put(int32_t(1)).Text("n", false).Pad();
    bytes.Put(int32_t(1));
    PutKey(bytes, 2, 5, 0, 0);
    bytes.Put(int32_t(kInfinityClamp)).Put(int32_t(kInfinityClamp)).Put(int32_t(1));

    CurveAsset* asset = MakeAsset();
    ASSERT_TRUE(ReadObjectWithTypeTree(*asset, stored, bytes.Array()));
    EXPECT_EQ(1, asset->m_Curve.GetKeyCount());
    EXPECT_EQ(5.0f, asset->m_Curve.Evaluate(0.0f));
    EXPECT_EQ(1, asset->m_Curve.GetRotationOrder());
    EXPECT_EQ(3, asset->m_Gradient.GetNumColorKeys());
    EXPECT_EQ(PackedColor32(0, 255, 0, 128), asset->m_Gradient.GetKey(1));
}

TEST_F(CurveTransfer, StoredKeysAtOneTimeOrOutOfOrderEvaluateWithinBounds)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        std::vector<std::pair<float, float>> keys;
        float time;
        float expected;
    };
    const Case cases[] = {
        // A zero-length segment at the start: s = 0 gives its left value, cached or not.
        {{{0, 5}, {0, 7}, {1, 9}}, 0.0f, 5.0f},
        // A range without length: the first value in every mode.
        {{{1, 1}, {1, 2}}, 3.0f, 1.0f},
        {{{1, 1}, {1, 2}}, -3.0f, 1.0f},
        // Out of order: treated as a range without length.
        {{{2, 4}, {0, 1}, {1, 2}}, 5.0f, 4.0f},
        // Keys of no finite time are dropped: the rest evaluate as stored, none left gives 0.
        {{{0, 3}, {nan, 7}, {1, 3}}, 0.5f, 3.0f},
        {{{0, 3}, {inf, 7}, {1, 3}}, 0.5f, 3.0f},
        {{{nan, 1}, {nan, 2}}, 0.5f, 0.0f},
    };
    for (const Case& c : cases) {
        for (int32_t mode : {kInfinityPingPong, kInfinityRepeat, kInfinityClamp, kInfinityRepeatUncached}) {
            ByteBuilder bytes;
            bytes.Put(int32_t(0));
            bytes.Put(int32_t(c.keys.size()));
            for (const auto& [time, value] : c.keys)
                PutKey(bytes, time, value, 0, 0);
            bytes.Put(mode).Put(mode).Put(int32_t(4));
            bytes.Put(int32_t(0)).Put(int32_t(kInfinityClamp)).Put(int32_t(kInfinityClamp)).Put(int32_t(4));
            PutGradient(bytes, 2, 2);
            bytes.Put(int32_t(0)).Put(int64_t(0));

            CurveAsset* asset = Produce<CurveAsset>();
            ASSERT_TRUE(ReadObjectFromBuffer(*asset, bytes.Array()));
            EXPECT_EQ(c.expected, asset->m_Curve.EvaluateUncached(c.time)) << mode << " " << c.time;
            EXPECT_EQ(c.expected, asset->m_Curve.Evaluate(c.time)) << mode << " " << c.time;
            for (float t = -4.0f; t <= 4.0f; t += 0.25f) {
                EXPECT_TRUE(std::isfinite(asset->m_Curve.Evaluate(t))) << mode << " " << t;
                EXPECT_TRUE(std::isfinite(asset->m_Curve.EvaluateUncached(t))) << mode << " " << t;
                EXPECT_TRUE(std::isfinite(asset->m_Curve.EvaluateClamped(t))) << mode << " " << t;
            }
        }
    }
}

TEST_F(CurveTransfer, StoredKeysOfAnyTimeAreCutWithinBounds)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::vector<std::pair<float, float>>> stored = {
        {{nan, 1}}, {{nan, 1}, {0, 2}}, {{2, 4}, {0, 1}, {1, 2}}, {{0, 1}, {1, 2}, {nan, 3}}};
    for (const auto& keys : stored) {
        ByteBuilder bytes;
        bytes.Put(int32_t(0));
        bytes.Put(int32_t(keys.size()));
        for (const auto& [time, value] : keys)
            PutKey(bytes, time, value, 0, 0);
        bytes.Put(int32_t(kInfinityClamp)).Put(int32_t(kInfinityClamp)).Put(int32_t(4));
        bytes.Put(int32_t(0)).Put(int32_t(kInfinityClamp)).Put(int32_t(kInfinityClamp)).Put(int32_t(4));
        PutGradient(bytes, 2, 2);
        bytes.Put(int32_t(0)).Put(int64_t(0));

        CurveAsset* asset = Produce<CurveAsset>();
        ASSERT_TRUE(ReadObjectFromBuffer(*asset, bytes.Array()));
        for (const auto& [begin, end] : {std::pair{-1.0f, 5.0f}, {0.25f, 0.75f}, {nan, 1.0f}, {0.5f, nan}}) {
            AnimationCurve<float> cut;
            ExtractCurveRange(asset->m_Curve, cut, begin, end);
            EXPECT_LE(cut.GetKeyCount(), asset->m_Curve.GetKeyCount() + 2) << keys.size() << " keys";
        }
    }
}

TEST_F(CurveTransfer, ReferenceVisitsSkipCurvesAndGradients)
{
    CurveAsset* asset = MakeAsset();
    TableRemap remap;
    remap.table[-12] = -40;
    ReferenceRemapTransfer transfer(0, true, &remap);
    asset->VirtualTransferVisitPPtrs(transfer);
    ASSERT_EQ(1u, remap.visits.size());
    EXPECT_EQ(-12, remap.visits[0].first);
    EXPECT_EQ(-40, asset->m_Target.GetInstanceID());
}

// The native reader takes vector and quaternion keys as one block: under the same count rule as every array, and
// with the same keys as the key-by-key readers.
TEST_F(CurveTransfer, KeyBlocksHoldTheirCountToTheDataLeft)
{
    struct Case
    {
        int32_t count;
        bool read;
    };
    const Case cases[] = {{1, true}, {2, false}, {-1, false}, {0x7FFFFFFF, false}};
    for (bool swapped : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (swapped ? "swapped " : "native ") << c.count);
            ByteBuilder stored{swapped};
            stored.Put(c.count).Put(0.5f);
            for (float component : {1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f, 4.0f, 5.0f, 6.0f})
                stored.Put(component);
            stored.Put(int32_t(kInfinityRepeat)).Put(int32_t(kInfinityPingPong)).Put(int32_t(4));
            const dynamic_array<uint8_t> bytes = stored.Array();
            MemoryCacheReader cache(bytes);
            AnimationCurve<Vector3f> curve;
            Keyframe<Vector3f> kept(9.0f, Vector3f(9, 9, 9));
            kept.outSlope = Vector3f(9, 9, 9);
            curve.AssignKeys(&kept, &kept + 1);
            ReportCapture capture;
            auto read = [&](auto& transfer) {
                transfer.GetCache().InitRead(cache, 0, bytes.size());
                transfer.Transfer(curve, "m_Curve");
                transfer.GetCache().End();
            };
            if (swapped) {
                SwappedBinaryStreamReader transfer(kSwapByteOrder);
                read(transfer);
            } else {
                BinaryStreamReader transfer(0);
                read(transfer);
            }
            const bool reported = capture.Contains("[Position out of bounds!]");
            EXPECT_EQ(!c.read, reported);
            ASSERT_EQ(1, curve.GetKeyCount());
            EXPECT_EQ(c.read ? 0.5f : 9.0f, curve.GetKey(0).time);
            EXPECT_EQ(c.read ? 6.0f : 9.0f, curve.GetKey(0).outSlope.z);
        }
    }
}
