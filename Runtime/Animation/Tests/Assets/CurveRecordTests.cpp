#include "Runtime/Animation/Assets/AnimationCurveRecords.h"
#include "Runtime/Animation/Evaluation/Tests/Support/BlobStreams.h"
#include "Runtime/Animation/Tests/Support/StoredLayouts.h"
#include "Runtime/Objects/Tests/Support/ObjectModelFixture.h"
#include "Runtime/Serialize/ReferenceRemapTransfer.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {
// The object model with MonoScript registered, so that script references carry their stored type name.
class CurveRecords : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        RegisterClassCallbacks(MonoScript::kClassID, &MonoScript::RegisterClass, nullptr, nullptr, nullptr);
        ObjectModelTest::SetUp();
    }
};

template <typename T> void ExpectSameKeys(const AnimationCurve<T>& expected, const AnimationCurve<T>& actual)
{
    ASSERT_EQ(expected.GetKeyCount(), actual.GetKeyCount());
    for (int i = 0; i < expected.GetKeyCount(); ++i)
        EXPECT_EQ(0, std::memcmp(&expected.GetKey(i), &actual.GetKey(i), sizeof(Keyframe<T>))) << i;
    EXPECT_EQ(expected.GetPreInfinity(), actual.GetPreInfinity());
    EXPECT_EQ(expected.GetPostInfinity(), actual.GetPostInfinity());
    EXPECT_EQ(expected.GetRotationOrder(), actual.GetRotationOrder());
}

QuaternionCurve MakeRotation()
{
    QuaternionCurve record;
    record.path = "Hips/Spine";
    Keyframe<Quaternionf> keys[2] = {Keyframe<Quaternionf>(0.0f, Quaternionf(0.1f, 0.2f, 0.3f, 0.9f)),
                                     Keyframe<Quaternionf>(1.5f, Quaternionf(-0.5f, 0.5f, -0.5f, 0.5f))};
    keys[0].outSlope = Quaternionf(1, 2, 3, 4);
    keys[1].inSlope = Quaternionf(-1, -2, -3, -4);
    record.curve.AssignKeys(std::begin(keys), std::end(keys));
    record.curve.SetPreInfinity(kInfinityRepeat);
    record.curve.SetRotationOrder(1);
    return record;
}

Vector3Curve MakePosition()
{
    Vector3Curve record;
    record.path = "Root";
    Keyframe<Vector3f> keys[3] = {Keyframe<Vector3f>(0.0f, Vector3f(1, 2, 3)),
                                  Keyframe<Vector3f>(0.5f, Vector3f(4, 5, 6)),
                                  Keyframe<Vector3f>(2.0f, Vector3f(7, 8, 9))};
    keys[1].inSlope = Vector3f(0.25f, 0.5f, 0.75f);
    record.curve.AssignKeys(std::begin(keys), std::end(keys));
    record.curve.SetPostInfinity(kInfinityPingPong);
    return record;
}

FloatCurve MakeFloat()
{
    FloatCurve record;
    record.path = "Body/Light";
    record.attribute = "m_Intensity";
    record.classID = 108;
    record.script.SetInstanceID(-6);
    Keyframe<float> keys[2] = {Keyframe<float>(0.0f, 1.0f), Keyframe<float>(3.0f, 2.0f)};
    keys[0].outSlope = 0.5f;
    record.curve.AssignKeys(std::begin(keys), std::end(keys));
    return record;
}

PPtrCurve MakeReferences()
{
    PPtrCurve record;
    record.path = "Sprite";
    record.attribute = "m_Sprite";
    record.classID = 212;
    record.script.SetInstanceID(-8);
    record.curve.push_back({0.0f, PPtr<Object>(-10)});
    record.curve.push_back({1.0f, PPtr<Object>(-12)});
    return record;
}

void ExpectSame(const QuaternionCurve& expected, const QuaternionCurve& actual)
{
    EXPECT_EQ(expected.path, actual.path);
    ExpectSameKeys(expected.curve, actual.curve);
}
void ExpectSame(const Vector3Curve& expected, const Vector3Curve& actual)
{
    EXPECT_EQ(expected.path, actual.path);
    ExpectSameKeys(expected.curve, actual.curve);
}
void ExpectSame(const FloatCurve& expected, const FloatCurve& actual)
{
    EXPECT_EQ(expected.path, actual.path);
    EXPECT_EQ(expected.attribute, actual.attribute);
    EXPECT_EQ(expected.classID, actual.classID);
    EXPECT_EQ(expected.script, actual.script);
    ExpectSameKeys(expected.curve, actual.curve);
}
void ExpectSame(const PPtrCurve& expected, const PPtrCurve& actual)
{
    EXPECT_EQ(expected.path, actual.path);
    EXPECT_EQ(expected.attribute, actual.attribute);
    EXPECT_EQ(expected.classID, actual.classID);
    EXPECT_EQ(expected.script, actual.script);
    ASSERT_EQ(expected.curve.size(), actual.curve.size());
    for (size_t i = 0; i < expected.curve.size(); ++i) {
        EXPECT_EQ(expected.curve[i].time, actual.curve[i].time);
        EXPECT_EQ(expected.curve[i].value, actual.curve[i].value);
    }
}

// Writes the record in the byte order asked and reads it back with each reader into a fresh record.
template <typename Record> void ExpectRoundTrips(const Record& original)
{
    Record source = original;
    for (BlobReader kind : kBlobReaders) {
        const dynamic_array<uint8_t> bytes = WriteBlobRecord(source, nullptr, kind == BlobReader::kSwapped);
        Record read;
        ReadBlobRecord(bytes, kind, read, nullptr);
        SCOPED_TRACE(static_cast<int>(kind));
        ExpectSame(original, read);
    }
}

template <typename Record> size_t StoredSize(Record record)
{
    return WriteBlobRecord(record, nullptr, false).size();
}

} // namespace

TEST_F(CurveRecords, VectorAndQuaternionKeysStreamAsFortyAndFiftyTwoBytes)
{
    Vector3Curve positions = MakePosition();
    const size_t threeKeys = StoredSize(positions);
    positions.curve.EraseKeys(0, 2);
    EXPECT_EQ(2u * 40u, threeKeys - StoredSize(positions));

    QuaternionCurve rotations = MakeRotation();
    const size_t twoKeys = StoredSize(rotations);
    rotations.curve.EraseKeys(0, 1);
    EXPECT_EQ(52u, twoKeys - StoredSize(rotations));
    // Count, key, the three modes, then the path "Hips/Spine" padded to 12.
    EXPECT_EQ(4u + 52u + 12u + 4u + 12u, StoredSize(rotations));
}

TEST_F(CurveRecords, EveryRecordRoundTripsThroughEveryReader)
{
    {
        SCOPED_TRACE("QuaternionCurve");
        ExpectRoundTrips(MakeRotation());
    }
    {
        SCOPED_TRACE("Vector3Curve");
        ExpectRoundTrips(MakePosition());
    }
    {
        SCOPED_TRACE("FloatCurve");
        ExpectRoundTrips(MakeFloat());
    }
    {
        SCOPED_TRACE("PPtrCurve");
        ExpectRoundTrips(MakeReferences());
    }
    {
        SCOPED_TRACE("new records");
        ExpectRoundTrips(FloatCurve());
        ExpectRoundTrips(PPtrCurve());
    }
}

TEST_F(CurveRecords, StoredLayoutsNameTheirFieldsInOrder)
{
    FloatCurve floats;
    const TypeTree floatTree = BlobRecordTree(floats);
    EXPECT_STREQ("FloatCurve", TypeTreeIterator(&floatTree, 0).Type());
    EXPECT_EQ((std::vector<std::string>{"curve AnimationCurve", "attribute string", "path string", "classID int",
                                        "script PPtr<MonoScript>"}),
              storedlayouts::ChildFields(floatTree, ""));

    PPtrCurve references;
    const TypeTree referenceTree = BlobRecordTree(references);
    EXPECT_EQ((std::vector<std::string>{"curve vector", "attribute string", "path string", "classID int",
                                        "script PPtr<MonoScript>"}),
              storedlayouts::ChildFields(referenceTree, ""));
    EXPECT_EQ((std::vector<std::string>{"time float", "value PPtr<Object>"}),
              storedlayouts::ChildFields(referenceTree, "curve.Array.data"));

    QuaternionCurve rotations;
    const TypeTree rotationTree = BlobRecordTree(rotations);
    EXPECT_EQ((std::vector<std::string>{"curve AnimationCurve", "path string"}),
              storedlayouts::ChildFields(rotationTree, ""));
    const TypeTreeIterator curve = TypeTreeIterator(&rotationTree, 0).FindChildByPath("curve");
    EXPECT_EQ(2, curve.Node().m_Version);
    EXPECT_EQ(
        (std::vector<std::string>{"time float", "value Quaternionf", "inSlope Quaternionf", "outSlope Quaternionf"}),
        storedlayouts::ChildFields(rotationTree, "curve.m_Curve.Array.data"));
    EXPECT_EQ(52, TypeTreeIterator(&rotationTree, 0).FindChildByPath("curve.m_Curve.Array.data").Node().m_ByteSize);

    Vector3Curve positions;
    const TypeTree positionTree = BlobRecordTree(positions);
    EXPECT_EQ((std::vector<std::string>{"curve AnimationCurve", "path string"}),
              storedlayouts::ChildFields(positionTree, ""));
    EXPECT_EQ(40, TypeTreeIterator(&positionTree, 0).FindChildByPath("curve.m_Curve.Array.data").Node().m_ByteSize);
}

namespace {
// Older stored layouts: a float curve without its path, a reference curve without its script and classID.
struct FloatCurveWithoutPath
{
    FloatCurve record;
    static const char* GetTypeString() { return "FloatCurve"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(record.curve, "curve");
        transfer.Transfer(record.attribute, "attribute");
        transfer.Align();
        transfer.Transfer(record.classID, "classID");
        transfer.Transfer(record.script, "script");
    }
};
struct PPtrCurveWithoutScript
{
    PPtrCurve record;
    static const char* GetTypeString() { return "PPtrCurve"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(record.curve, "curve");
        transfer.Transfer(record.attribute, "attribute");
        transfer.Align();
        transfer.Transfer(record.path, "path");
        transfer.Align();
    }
};
} // namespace

TEST_F(CurveRecords, FieldsMissingFromTheStoredLayoutKeepTheirValues)
{
    {
        FloatCurveWithoutPath stored{MakeFloat()};
        stored.record.path = "stored path is not written";
        const dynamic_array<uint8_t> bytes = WriteBlobRecord(stored, nullptr, false);
        FloatCurve read;
        read.path = "kept";
        ReadBlobRecordWithTree(bytes, BlobRecordTree(stored), read, nullptr);
        FloatCurve expected = MakeFloat();
        expected.path = "kept";
        ExpectSame(expected, read);
    }
    {
        PPtrCurveWithoutScript stored{MakeReferences()};
        const dynamic_array<uint8_t> bytes = WriteBlobRecord(stored, nullptr, false);
        PPtrCurve read;
        read.classID = 7;
        read.script.SetInstanceID(-44);
        ReadBlobRecordWithTree(bytes, BlobRecordTree(stored), read, nullptr);
        PPtrCurve expected = MakeReferences();
        expected.classID = 7;
        expected.script.SetInstanceID(-44);
        ExpectSame(expected, read);
    }
}

namespace {
// One record of each kind, as a clip holds them.
struct OneOfEachRecord
{
    QuaternionCurve rotation = MakeRotation();
    Vector3Curve position = MakePosition();
    FloatCurve floats = MakeFloat();
    PPtrCurve references = MakeReferences();
    static const char* GetTypeString() { return "OneOfEachRecord"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(rotation, "rotation");
        transfer.Transfer(position, "position");
        transfer.Transfer(floats, "floats");
        transfer.Transfer(references, "references");
    }
};
} // namespace

TEST_F(CurveRecords, ReferenceVisitsReachScriptsAndReferenceKeysOnly)
{
    OneOfEachRecord sets;
    storedlayouts::RecordingRemap remap;
    ReferenceRemapTransfer transfer(0, true, &remap);
    transfer.Transfer(sets, "Base");
    EXPECT_EQ((std::vector<int>{-6, -10, -12, -8}), remap.visited);
    EXPECT_EQ(-106, sets.floats.script.GetInstanceID());
    EXPECT_EQ(-110, sets.references.curve[0].value.GetInstanceID());
    EXPECT_EQ(-112, sets.references.curve[1].value.GetInstanceID());
    EXPECT_EQ(-108, sets.references.script.GetInstanceID());
}
