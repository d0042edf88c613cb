#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Assets/AnimationClipBindings.h"
#include "Runtime/Animation/Evaluation/Clip/ClipMuscle.h"
#include "Runtime/Animation/Evaluation/Tests/Support/BlobStreams.h"
#include "Runtime/Animation/Evaluation/Tests/Support/ClipSetFixtures.h"
#include "Runtime/Animation/Evaluation/Tests/Support/CountingBlobAllocator.h"
#include "Runtime/Animation/Tests/Support/StoredLayouts.h"
#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Objects/Tests/Support/ObjectModelFixture.h"
#include "Runtime/Serialize/ReferenceRemapTransfer.h"

#include <cstring>
#include <string>
#include <vector>

using namespace animation;

namespace {
class ClipBindings : public ObjectModelTest
{
};

GenericBinding MakeBinding(uint32_t path, uint32_t attribute, int32_t script, uint16_t classID, uint8_t customType,
                           uint8_t isPPtrCurve)
{
    GenericBinding binding;
    binding.path = path;
    binding.attribute = attribute;
    binding.script = script;
    binding.classID = classID;
    binding.customType = customType;
    binding.isPPtrCurve = isPPtrCurve;
    return binding;
}

// Every field distinct and asymmetric in its bytes, so a swap or a shift shows.
AnimationClipBindingConstant MakeConstant()
{
    AnimationClipBindingConstant constant;
    constant.genericBindings.push_back(MakeBinding(0x01020304u, 0x05060708u, -6, 0x090Au, 0x0B, 1));
    constant.genericBindings.push_back(MakeBinding(0xA1B2C3D4u, 2, 0, 4, 0, 0));
    constant.pptrCurveMapping.push_back(PPtr<Object>(-10));
    constant.pptrCurveMapping.push_back(PPtr<Object>(0));
    constant.pptrCurveMapping.push_back(PPtr<Object>(-12));
    return constant;
}

void ExpectSameBindings(const dynamic_array<GenericBinding>& expected, const dynamic_array<GenericBinding>& actual)
{
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i].path, actual[i].path) << i;
        EXPECT_EQ(expected[i].attribute, actual[i].attribute) << i;
        EXPECT_EQ(expected[i].script, actual[i].script) << i;
        EXPECT_EQ(expected[i].classID, actual[i].classID) << i;
        EXPECT_EQ(expected[i].customType, actual[i].customType) << i;
        EXPECT_EQ(expected[i].isPPtrCurve, actual[i].isPPtrCurve) << i;
    }
}

} // namespace

TEST_F(ClipBindings, BindingStreamsAsTwentyFourBytesFieldByFieldInEitherOrder)
{
    AnimationClipBindingConstant one;
    one.genericBindings.push_back(MakeBinding(0x01020304u, 0x05060708u, -6, 0x090Au, 0x0B, 1));
    const size_t header = 2 * sizeof(int32_t); // the two array counts
    const dynamic_array<uint8_t> native = WriteBlobRecord(one, nullptr, false);
    const dynamic_array<uint8_t> swapped = WriteBlobRecord(one, nullptr, true);
    ASSERT_EQ(header + 24u, native.size());
    ASSERT_EQ(native.size(), swapped.size());

    // path, attribute, script file ID, script path ID, classID, customType, isPPtrCurve.
    const size_t fieldSizes[] = {4, 4, 4, 8, 2, 1, 1};
    size_t offset = sizeof(int32_t);
    for (size_t fieldSize : fieldSizes) {
        for (size_t b = 0; b < fieldSize; ++b)
            EXPECT_EQ(native[offset + b], swapped[offset + fieldSize - 1 - b]) << offset;
        offset += fieldSize;
    }
    EXPECT_EQ(0x04, native[sizeof(int32_t)]); // the native order here is little-endian
    EXPECT_EQ(0x0B, native[sizeof(int32_t) + 22]);
    EXPECT_EQ(0x01, native[sizeof(int32_t) + 23]);
}

TEST_F(ClipBindings, BindingConstantRoundTripsThroughEveryReader)
{
    for (BlobReader kind : kBlobReaders) {
        SCOPED_TRACE(static_cast<int>(kind));
        AnimationClipBindingConstant source = MakeConstant();
        const dynamic_array<uint8_t> bytes = WriteBlobRecord(source, nullptr, kind == BlobReader::kSwapped);
        AnimationClipBindingConstant read;
        read.genericBindings.push_back(MakeBinding(9, 9, 9, 9, 9, 9)); // replaced, not appended to
        ReadBlobRecord(bytes, kind, read, nullptr);
        ExpectSameBindings(source.genericBindings, read.genericBindings);
        ASSERT_EQ(source.pptrCurveMapping.size(), read.pptrCurveMapping.size());
        for (size_t i = 0; i < source.pptrCurveMapping.size(); ++i)
            EXPECT_EQ(source.pptrCurveMapping[i], read.pptrCurveMapping[i]) << i;
    }
}

TEST_F(ClipBindings, StoredLayoutNamesTheFieldsInOrder)
{
    AnimationClipBindingConstant constant = MakeConstant();
    const TypeTree tree = BlobRecordTree(constant);
    EXPECT_STREQ("AnimationClipBindingConstant", TypeTreeIterator(&tree, 0).Type());
    EXPECT_EQ((std::vector<std::string>{"genericBindings vector", "pptrCurveMapping vector"}),
              storedlayouts::ChildFields(tree, ""));
    EXPECT_EQ((std::vector<std::string>{"path unsigned int", "attribute unsigned int", "script PPtr<Object>",
                                        "classID UInt16", "customType UInt8", "isPPtrCurve UInt8"}),
              storedlayouts::ChildFields(tree, "genericBindings.Array.data"));
    EXPECT_STREQ("GenericBinding", TypeTreeIterator(&tree, 0).FindChildByPath("genericBindings.Array.data").Type());
}

TEST_F(ClipBindings, HostileCountsAreRefusedWithoutGrowingTheLists)
{
    AnimationClipBindingConstant source = MakeConstant();
    dynamic_array<uint8_t> bytes = WriteBlobRecord(source, nullptr, false);
    // A count far beyond what the bytes can hold.
    const int32_t hostile = 0x7FFFFFF0;
    std::memcpy(bytes.data(), &hostile, sizeof(hostile));
    for (BlobReader kind : {BlobReader::kNative, BlobReader::kTypeTree}) {
        AnimationClipBindingConstant read;
        read.genericBindings.push_back(MakeBinding(9, 9, 9, 9, 9, 9));
        ReportCapture capture;
        ReadBlobRecord(bytes, kind, read, nullptr);
        EXPECT_LE(read.genericBindings.size(), 1u) << static_cast<int>(kind);
    }
}

TEST_F(ClipBindings, RemappingVisitsEveryBindingScriptThenEveryMappedObject)
{
    AnimationClipBindingConstant constant = MakeConstant();
    storedlayouts::RecordingRemap remap;
    ReferenceRemapTransfer transfer(0, true, &remap);
    transfer.Transfer(constant, "Base");
    EXPECT_EQ((std::vector<int>{-6, 0, -10, 0, -12}), remap.visited);
    EXPECT_EQ(-106, constant.genericBindings[0].script);
    EXPECT_EQ(-100, constant.genericBindings[1].script);
    EXPECT_EQ(-110, constant.pptrCurveMapping[0].GetInstanceID());
    EXPECT_EQ(-112, constant.pptrCurveMapping[2].GetInstanceID());
}

namespace {
constexpr uint32_t kHipsPath = 0x1234u;
constexpr uint32_t kFirstFloatID = 0xAAAA0001u;
constexpr uint32_t kSecondFloatID = 0xAAAA0002u;

// A muscle clip whose value table lists the entries given, each (ID, type name); its clip has 2 streamed, 3 dense
// and 4 constant curves.
struct TableClip
{
    CountingBlobAllocator allocator;
    clipsetfixtures::SetClip clip{allocator, 2, 3, {0.0f, 1.0f, 2.0f, 3.0f}, {}};

    explicit TableClip(std::initializer_list<std::pair<uint32_t, const char*>> entries)
    {
        ValueArrayConstant* table = NewBlobElements<ValueArrayConstant>(allocator, 1);
        table->m_Count = static_cast<uint32_t>(entries.size());
        if (entries.size() > 0) {
            ValueConstant* values = NewBlobElements<ValueConstant>(allocator, entries.size());
            size_t index = 0;
            for (const auto& [id, typeName] : entries) {
                values[index].m_ID = id;
                values[index].m_TypeID = ComputeStringCRC32(typeName);
                ++index;
            }
            table->m_ValueArray.Set(values);
        }
        clip.clip->m_Binding.Set(table);
    }
    ValueArrayConstant& Table() { return *clip.clip->m_Binding; }
};

std::vector<std::vector<uint32_t>> PathAttributeClass(const dynamic_array<GenericBinding>& bindings)
{
    std::vector<std::vector<uint32_t>> rows;
    for (const GenericBinding& binding : bindings) {
        rows.push_back({binding.path, binding.attribute, binding.classID});
        EXPECT_EQ(0, binding.script);
        EXPECT_EQ(0, binding.customType);
        EXPECT_EQ(0, binding.isPPtrCurve);
    }
    return rows;
}
} // namespace

TEST(ClipBindingRebuild, ValueTableGroupsBecomeOneBindingEachAndCountTheirValues)
{
    TableClip table({{kHipsPath, "PositionX"},
                     {kHipsPath, "PositionY"},
                     {kHipsPath, "PositionZ"},
                     {kHipsPath, "QuaternionX"},
                     {kHipsPath, "QuaternionY"},
                     {kHipsPath, "QuaternionZ"},
                     {kHipsPath, "QuaternionW"},
                     {kFirstFloatID, "DynamicCurve"},
                     {kSecondFloatID, "Float"}});
    dynamic_array<GenericBinding> bindings;
    ASSERT_TRUE(AppendBindingsFromMuscleClip(table.clip.muscle, bindings));
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{
                  {kHipsPath, 1, 4}, {kHipsPath, 2, 4}, {0, kFirstFloatID, 95}, {0, kSecondFloatID, 95}}),
              PathAttributeClass(bindings));

    const AnimationClipStats stats = ComputeClipCurveStats(table.clip.muscle, 640, bindings);
    EXPECT_EQ(640, stats.size);
    EXPECT_EQ(9, stats.totalCurves);
    EXPECT_EQ(1, stats.positionCurves);
    EXPECT_EQ(1, stats.quaternionCurves);
    EXPECT_EQ(2, stats.genericCurves);
    EXPECT_EQ(0, stats.muscleCurves);
    EXPECT_EQ(4, stats.constantCurves);
    EXPECT_EQ(3, stats.denseCurves);
    EXPECT_EQ(2, stats.streamedCurves);
}

TEST(ClipBindingRebuild, ScaleGroupsAndKeptListsAndMissingTablesAppendAsExpected)
{
    {
        TableClip table({{kHipsPath, "ScaleX"}, {kHipsPath, "ScaleY"}, {kHipsPath, "ScaleZ"}});
        dynamic_array<GenericBinding> bindings;
        ASSERT_TRUE(AppendBindingsFromMuscleClip(table.clip.muscle, bindings));
        EXPECT_EQ((std::vector<std::vector<uint32_t>>{{kHipsPath, 3, 4}}), PathAttributeClass(bindings));

        // A clip that stored its bindings keeps them alone: the table describes the same curves.
        dynamic_array<GenericBinding> stored;
        stored.push_back(MakeBinding(7, 7, 0, 23, 0, 0));
        ASSERT_TRUE(AppendBindingsFromMuscleClip(table.clip.muscle, stored));
        EXPECT_EQ((std::vector<std::vector<uint32_t>>{{7, 7, 23}}), PathAttributeClass(stored));
    }
    {
        TableClip empty({});
        dynamic_array<GenericBinding> bindings;
        EXPECT_TRUE(AppendBindingsFromMuscleClip(empty.clip.muscle, bindings));
        empty.clip.clip->m_Binding.Reset();
        EXPECT_TRUE(AppendBindingsFromMuscleClip(empty.clip.muscle, bindings));
        empty.clip.muscle->m_Clip.Reset();
        EXPECT_TRUE(AppendBindingsFromMuscleClip(empty.clip.muscle, bindings));
        EXPECT_TRUE(AppendBindingsFromMuscleClip(nullptr, bindings));
        EXPECT_TRUE(bindings.empty());
    }
}

TEST(ClipBindingRebuild, DamagedTablesAreRefusedWithNothingAppended)
{
    struct Case
    {
        const char* name;
        std::initializer_list<std::pair<uint32_t, const char*>> entries;
    };
    const Case cases[] = {
        {"position group cut short", {{kFirstFloatID, "Float"}, {kHipsPath, "PositionX"}, {kHipsPath, "PositionY"}}},
        {"rotation group cut short",
         {{kHipsPath, "QuaternionX"}, {kHipsPath, "QuaternionY"}, {kHipsPath, "QuaternionZ"}}},
        {"scale group opening the last entry", {{kFirstFloatID, "Float"}, {kHipsPath, "ScaleX"}}},
    };
    for (const Case& c : cases) {
        TableClip table(c.entries);
        dynamic_array<GenericBinding> bindings;
        ReportCapture capture;
        EXPECT_FALSE(AppendBindingsFromMuscleClip(table.clip.muscle, bindings)) << c.name;
        EXPECT_TRUE(capture.Contains("ends inside a transform group")) << c.name;
        EXPECT_TRUE(bindings.empty()) << c.name;
    }

    TableClip missing({{kFirstFloatID, "Float"}});
    missing.Table().m_ValueArray.Reset();
    missing.Table().m_Count = 5;
    dynamic_array<GenericBinding> bindings;
    ReportCapture capture;
    EXPECT_FALSE(AppendBindingsFromMuscleClip(missing.clip.muscle, bindings));
    EXPECT_TRUE(capture.Contains("no entries for its count"));
    EXPECT_TRUE(bindings.empty());
}

TEST(ClipCurveStats, EachBindingKindAddsToItsCounter)
{
    struct Case
    {
        const char* name;
        GenericBinding binding;
        int32_t AnimationClipStats::*counter; // null: no kind counter
        int32_t total;
    };
    const Case cases[] = {
        {"position", MakeBinding(1, 1, 0, 4, 0, 0), &AnimationClipStats::positionCurves, 3},
        {"rotation", MakeBinding(1, 2, 0, 4, 0, 0), &AnimationClipStats::quaternionCurves, 4},
        {"scale", MakeBinding(1, 3, 0, 4, 0, 0), &AnimationClipStats::scaleCurves, 3},
        {"Euler", MakeBinding(1, 4, 0, 4, 13, 0), &AnimationClipStats::eulerCurves, 3},
        {"unknown transform channel", MakeBinding(1, 9, 0, 4, 0, 0), nullptr, 0},
        {"muscle", MakeBinding(0, 50, 0, 95, 8, 0), &AnimationClipStats::muscleCurves, 1},
        {"object reference on the Animator", MakeBinding(0, 50, 0, 95, 8, 1), &AnimationClipStats::pptrCurves, 1},
        {"object reference", MakeBinding(2, 77, 0, 212, 0, 1), &AnimationClipStats::pptrCurves, 1},
        {"Animator value of another type", MakeBinding(0, 50, 0, 95, 0, 0), &AnimationClipStats::genericCurves, 1},
        {"other float", MakeBinding(2, 77, 0, 108, 0, 0), &AnimationClipStats::genericCurves, 1},
    };
    int32_t AnimationClipStats::*const kindCounters[] = {
        &AnimationClipStats::positionCurves, &AnimationClipStats::quaternionCurves, &AnimationClipStats::eulerCurves,
        &AnimationClipStats::scaleCurves,    &AnimationClipStats::muscleCurves,     &AnimationClipStats::genericCurves,
        &AnimationClipStats::pptrCurves};
    TableClip table({});
    for (const Case& c : cases) {
        dynamic_array<GenericBinding> bindings;
        bindings.push_back(c.binding);
        const AnimationClipStats stats = ComputeClipCurveStats(table.clip.muscle, 1, bindings);
        for (int32_t AnimationClipStats::*counter : kindCounters)
            EXPECT_EQ(counter == c.counter ? 1 : 0, stats.*counter) << c.name;
        EXPECT_EQ(c.total, stats.totalCurves) << c.name;
    }
}

TEST(ClipCurveStats, WithoutMuscleClipOnlyTheSizeIsSetAndClipsAddUp)
{
    TableClip table({});
    dynamic_array<GenericBinding> bindings;
    bindings.push_back(MakeBinding(1, 2, 0, 4, 0, 0));
    bindings.push_back(MakeBinding(0, 5, 0, 95, 8, 0));

    AnimationClipStats sizeOnly;
    sizeOnly.size = 300;
    const AnimationClipStats withoutClip = ComputeClipCurveStats(nullptr, 300, bindings);
    EXPECT_EQ(0, std::memcmp(&sizeOnly, &withoutClip, sizeof(withoutClip)));
    const AnimationClipStats none;
    const AnimationClipStats sizeZero = ComputeClipCurveStats(table.clip.muscle, 0, bindings);
    EXPECT_EQ(0, std::memcmp(&none, &sizeZero, sizeof(sizeZero)));

    AnimationClipStats sum = ComputeClipCurveStats(table.clip.muscle, 10, bindings);
    sum.Add(ComputeClipCurveStats(table.clip.muscle, 20, bindings));
    EXPECT_EQ(30, sum.size);
    EXPECT_EQ(2, sum.quaternionCurves);
    EXPECT_EQ(2, sum.muscleCurves);
    EXPECT_EQ(10, sum.totalCurves);
    EXPECT_EQ(8, sum.constantCurves);
}

namespace {
class ClipBindingsOnClip : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        RegisterAnimationClasses();
        ObjectModelTest::SetUp();
    }
};
} // namespace

TEST_F(ClipBindingsOnClip, ClipWithoutMuscleClipReportsOnlyItsSizeAndIsNoHumanMotion)
{
    AnimationClip* clip = Produce<AnimationClip>();
    clip->GetBindingConstant().genericBindings.push_back(MakeBinding(0, 5, 0, 95, 8, 0));
    const AnimationClipStats stats = clip->GetCurveStatistics();
    const AnimationClipStats none;
    EXPECT_EQ(0, std::memcmp(&none, &stats, sizeof(stats)));
    // An Animator binding makes a human motion only together with a muscle clip.
    EXPECT_FALSE(clip->IsHumanMotion());
    // Dropping the muscle clip frees the bindings with it.
    clip->ClipWasModified();
    EXPECT_TRUE(clip->GetBindingConstant().genericBindings.empty());
    EXPECT_EQ(0u, clip->GetBindingConstant().genericBindings.capacity());
}

TEST(ClipBindingRebuild, WriteFuzzSeedsWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "set ORBEL_WRITE_FUZZ_SEEDS to a folder to write the seeds";
    // The clip fuzz program makes a value table of the bindings it reads: attribute 0 a position entry, 1 a
    // rotation entry, 2 a scale entry, 3 a float. A position group, a rotation group and two floats.
    AnimationClipBindingConstant constant;
    for (uint32_t attribute : {0u, 0u, 0u, 1u, 1u, 1u, 1u, 3u, 3u})
        constant.genericBindings.push_back(MakeBinding(kHipsPath, attribute, 0, 4, 0, 0));
    constant.genericBindings.push_back(MakeBinding(0, 50, 0, 95, 8, 1));
    constant.pptrCurveMapping.push_back(PPtr<Object>(0));
    for (bool swapped : {false, true})
        WriteFuzzSeed(folder, swapped ? "binding-constant-swapped" : "binding-constant-native",
                      WriteBlobRecord(constant, nullptr, swapped));
}
