#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Assets/OwnedBlobTransfer.h"
#include "Runtime/Animation/Evaluation/Clip/ClipMuscle.h"
#include "Runtime/Animation/Evaluation/Human/MuscleCurveNames.h"
#include "Runtime/Animation/Evaluation/Tests/Support/BlobMemoryRefused.h"
#include "Runtime/Animation/Evaluation/Tests/Support/BlobStreams.h"
#include "Runtime/Animation/Evaluation/Tests/Support/ClipFixtures.h"
#include "Runtime/Animation/Evaluation/Tests/Support/CountingBlobAllocator.h"
#include "Runtime/Animation/Tests/Support/StoredLayouts.h"
#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Tests/Support/TextOccurrences.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Serialize/Tests/Support/SerializeFixture.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

using animation::ClipMuscleConstant;

namespace {

enum class ClipForm
{
    kNative,
    kSwapped,
    kTypeTree,
};
constexpr ClipForm kClipForms[] = {ClipForm::kNative, ClipForm::kSwapped, ClipForm::kTypeTree};

const char* FormName(ClipForm form)
{
    return form == ClipForm::kNative ? "native" : form == ClipForm::kSwapped ? "swapped" : "type tree";
}

class ClipStoredForm : public SerializeTest
{
protected:
    void SetUp() override
    {
        RegisterAnimationClasses();
        RegisterClassCallbacks(MonoScript::kClassID, &MonoScript::RegisterClass, nullptr, nullptr, nullptr);
        SerializeTest::SetUp();
        CreateMessageHandler();
        InitializeAllClasses();
        FinishMessageRegistration();
        human::InitializeMuscleCurveTables();
    }

    // The clip's bytes in the form's byte order.
    static dynamic_array<uint8_t> Write(AnimationClip& clip, ClipForm form)
    {
        dynamic_array<uint8_t> bytes;
        EXPECT_TRUE(WriteObjectToBuffer(clip, bytes, form == ClipForm::kSwapped ? uint32_t(kSwapByteOrder) : 0u));
        return bytes;
    }

    // Reads bytes of the form's byte order; the type-tree form reads through the clip's generated layout.
    bool Read(AnimationClip& clip, const dynamic_array<uint8_t>& bytes, ClipForm form)
    {
        switch (form) {
        case ClipForm::kNative:
            return ReadObjectFromBuffer(clip, bytes);
        case ClipForm::kSwapped:
            return ReadSwappedObjectFromBuffer(clip, bytes);
        case ClipForm::kTypeTree:
            return ReadObjectWithTypeTree(clip, CurrentLayout(), bytes);
        }
        return false;
    }

    TypeTree CurrentLayout()
    {
        AnimationClip* layout = Produce<AnimationClip>();
        TypeTree tree;
        GenerateTypeTree(*layout, tree);
        return tree;
    }

    AnimationClip* RoundTrip(AnimationClip& clip, ClipForm form)
    {
        AnimationClip* read = Produce<AnimationClip>();
        EXPECT_TRUE(Read(*read, Write(clip, form), form));
        return read;
    }

    // The clip's bytes in the form's byte order, carrying the given muscle clip and stored size.
    static dynamic_array<uint8_t> WriteWithMuscleClip(AnimationClip& clip, ClipMuscleConstant& muscle, uint32_t size,
                                                      ClipForm form);
    AnimationClip* FilledClip();
};

Quaternionf Normalized(float x, float y, float z, float w)
{
    const float length = std::sqrt(x * x + y * y + z * z + w * w);
    return Quaternionf(x / length, y / length, z / length, w / length);
}

QuaternionCurve RotationCurve(const char* path, std::initializer_list<float> times)
{
    QuaternionCurve record;
    record.path = path;
    float turn = 0.1f;
    for (float time : times) {
        record.curve.AddKey(Keyframe<Quaternionf>(time, Normalized(turn, 0.2f, -turn, 1.0f)));
        turn += 0.25f;
    }
    return record;
}

Vector3Curve VectorCurve(const char* path, float scale)
{
    Vector3Curve record;
    record.path = path;
    record.curve.AddKey(Keyframe<Vector3f>(0.0f, Vector3f(scale, 2 * scale, 3 * scale)));
    record.curve.AddKey(Keyframe<Vector3f>(1.25f, Vector3f(-scale, 0, scale)));
    return record;
}

FloatCurve AnimatorFloat(const char* attribute, float value)
{
    FloatCurve record;
    record.attribute = attribute;
    record.classID = 95;
    record.curve.AddKey(Keyframe<float>(0.0f, value));
    record.curve.AddKey(Keyframe<float>(0.5f, -value));
    return record;
}

AnimationEvent Event(float time, const char* function, int32_t intParameter = 0)
{
    AnimationEvent event;
    event.time = time;
    event.functionName = function;
    event.intParameter = intParameter;
    return event;
}

// A clip with every field set away from its default.
void Fill(AnimationClip& clip)
{
    clip.SetName("Walk");
    clip.SetLegacy(true);
    clip.SetWrapMode(2);
    clip.SetSampleRate(24.0f);
    clip.SetBounds(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
    clip.GetRotationCurves().push_back(RotationCurve("Hips", {0.0f, 0.5f, 1.0f}));
    clip.GetEulerCurves().push_back(VectorCurve("Hips/Spine", 10.0f));
    clip.GetPositionCurves().push_back(VectorCurve("Hips", 1.0f));
    clip.GetScaleCurves().push_back(VectorCurve("Hips/Spine/Head", 0.5f));
    FloatCurve light = AnimatorFloat("m_Intensity", 2.0f);
    light.classID = 108;
    light.path = "Lamp";
    light.script.SetInstanceID(-6);
    clip.GetFloatCurves().push_back(light);
    PPtrCurve sprite;
    sprite.path = "Sprite";
    sprite.attribute = "m_Sprite";
    sprite.classID = 212;
    sprite.curve.push_back({0.0f, PPtr<Object>(-10)});
    sprite.curve.push_back({0.75f, PPtr<Object>(-12)});
    clip.GetPPtrCurves().push_back(sprite);
    AnimationEvent step = Event(0.25f, "Step", 7);
    step.data = "left";
    step.objectReferenceParameter.SetInstanceID(-14);
    step.floatParameter = 1.5f;
    step.messageOptions = 1;
    const AnimationEvent events[] = {step, Event(0.8f, "Land")};
    clip.SetEvents(events);
}

template <typename T> void ExpectSameStoredKeys(const AnimationCurve<T>& expected, const AnimationCurve<T>& actual)
{
    ASSERT_EQ(expected.GetKeyCount(), actual.GetKeyCount());
    for (int i = 0; i < expected.GetKeyCount(); ++i)
        EXPECT_EQ(0, std::memcmp(&expected.GetKey(i), &actual.GetKey(i), sizeof(Keyframe<T>))) << i;
}

void ExpectSameEvents(const AnimationEvents& expected, const AnimationEvents& actual)
{
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i].time, actual[i].time);
        EXPECT_EQ(expected[i].functionName, actual[i].functionName);
        EXPECT_EQ(expected[i].data, actual[i].data);
        EXPECT_EQ(expected[i].objectReferenceParameter, actual[i].objectReferenceParameter);
        EXPECT_EQ(expected[i].floatParameter, actual[i].floatParameter);
        EXPECT_EQ(expected[i].intParameter, actual[i].intParameter);
        EXPECT_EQ(expected[i].messageOptions, actual[i].messageOptions);
    }
}

void ExpectSameClip(AnimationClip& expected, AnimationClip& actual)
{
    EXPECT_STREQ(expected.GetName(), actual.GetName());
    EXPECT_EQ(expected.IsLegacy(), actual.IsLegacy());
    EXPECT_EQ(expected.GetWrapMode(), actual.GetWrapMode());
    EXPECT_EQ(expected.GetSampleRate(), actual.GetSampleRate());
    EXPECT_EQ(0, std::memcmp(&expected.GetBounds(), &actual.GetBounds(), sizeof(AABB)));
    ASSERT_EQ(expected.GetRotationCurves().size(), actual.GetRotationCurves().size());
    ExpectSameStoredKeys(expected.GetRotationCurves()[0].curve, actual.GetRotationCurves()[0].curve);
    ASSERT_EQ(1u, actual.GetEulerCurves().size());
    ExpectSameStoredKeys(expected.GetEulerCurves()[0].curve, actual.GetEulerCurves()[0].curve);
    ASSERT_EQ(1u, actual.GetPositionCurves().size());
    EXPECT_EQ(expected.GetPositionCurves()[0].path, actual.GetPositionCurves()[0].path);
    ASSERT_EQ(1u, actual.GetScaleCurves().size());
    ExpectSameStoredKeys(expected.GetScaleCurves()[0].curve, actual.GetScaleCurves()[0].curve);
    ASSERT_EQ(1u, actual.GetFloatCurves().size());
    EXPECT_EQ(expected.GetFloatCurves()[0].script, actual.GetFloatCurves()[0].script);
    ExpectSameStoredKeys(expected.GetFloatCurves()[0].curve, actual.GetFloatCurves()[0].curve);
    ASSERT_EQ(1u, actual.GetPPtrCurves().size());
    EXPECT_EQ(expected.GetPPtrCurves()[0].curve[1].value, actual.GetPPtrCurves()[0].curve[1].value);
    ExpectSameEvents(expected.GetEvents(), actual.GetEvents());
}

// The head of a stored clip up to its two rotation fields, to see which of them a write filled.
struct StoredRotationFields
{
    EngineString name;
    bool legacy = false;
    bool compressed = false;
    bool highQuality = false;
    QuaternionCurves rotations;
    CompressedRotationCurves packed;

    static const char* GetTypeString() { return "AnimationClip"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.Align();
        transfer.Transfer(legacy, "m_Legacy");
        transfer.Transfer(compressed, "m_Compressed");
        transfer.Transfer(highQuality, "m_UseHighQualityCurve");
        transfer.Align();
        transfer.Transfer(rotations, "m_RotationCurves");
        transfer.Transfer(packed, "m_CompressedRotationCurves");
    }
};

StoredRotationFields ReadRotationFields(const dynamic_array<uint8_t>& bytes)
{
    StoredRotationFields fields;
    ReadBlobRecord(bytes, BlobReader::kNative, fields, nullptr);
    return fields;
}

// A muscle constant in the blob whose clip is written word by word, with one delta per curve.
ClipMuscleConstant* MuscleClipOf(const RawClip& raw, BlobAllocator& allocator)
{
    animation::Clip* clip = raw.Build(allocator);
    ClipMuscleConstant* root = NewBlobElements<ClipMuscleConstant>(allocator, 1);
    if (!clip || !root)
        return nullptr;
    root->m_Clip.Set(clip);
    const uint32_t curves = uint32_t(animation::ClipCurveCountOf(*clip));
    root->m_ValueArrayDeltaCount = curves;
    root->m_ValueArrayDelta.Set(curves ? NewBlobElements<animation::ValueDelta>(allocator, curves) : nullptr);
    return root;
}

size_t FindBytes(const dynamic_array<uint8_t>& bytes, const dynamic_array<uint8_t>& part)
{
    const auto found = std::search(bytes.begin(), bytes.end(), part.begin(), part.end());
    EXPECT_NE(found, bytes.end());
    EXPECT_EQ(std::search(found + 1, bytes.end(), part.begin(), part.end()), bytes.end()) << "found twice";
    return size_t(found - bytes.begin());
}

uint32_t StoredWord(uint32_t value, bool swapped)
{
    return swapped ? __builtin_bswap32(value) : value;
}

// The bytes of a clip written without a muscle clip, with the default muscle clip it wrote replaced by the given
// one and the stored muscle-clip size before it set to size.
dynamic_array<uint8_t> WithMuscleClip(const dynamic_array<uint8_t>& clipBytes, ClipMuscleConstant& muscle,
                                      uint32_t size, bool swapped)
{
    CountingBlobAllocator allocator;
    ClipMuscleConstant* standIn = NewBlobElements<ClipMuscleConstant>(allocator, 1);
    const dynamic_array<uint8_t> defaultBytes = WriteBlobRecord(*standIn, &allocator, swapped);
    const dynamic_array<uint8_t> muscleBytes = WriteBlobRecord(muscle, &allocator, swapped);
    const size_t at = FindBytes(clipBytes, defaultBytes);
    dynamic_array<uint8_t> result;
    result.insert(result.end(), clipBytes.begin(), clipBytes.begin() + at);
    const uint32_t storedSize = StoredWord(size, swapped);
    std::memcpy(result.data() + at - sizeof(uint32_t), &storedSize, sizeof(uint32_t));
    result.insert(result.end(), muscleBytes.begin(), muscleBytes.end());
    result.insert(result.end(), clipBytes.begin() + at + defaultBytes.size(), clipBytes.end());
    return result;
}

// A valid muscle clip: two streamed curves and a constant.
ClipMuscleConstant* SoundMuscleClip(BlobAllocator& allocator)
{
    RawClip raw;
    raw.streamedCurveCount = 2;
    raw.Frame(0, {{0, 0, 0, 1, 2}, {1, 0, 0, 0, 1}}).Frame(0.5f, {{0, 0, 0, 0, 3}});
    raw.constants = {4.5f};
    ClipMuscleConstant* muscle = MuscleClipOf(raw, allocator);
    if (muscle)
        muscle->m_StopTime = 2.0f;
    return muscle;
}

// A new node at the end of the root: the data then carries its int32 after the rest.
void AppendIntField(TypeTree& tree, const char* name)
{
    const size_t node = tree.AddChildNode(0);
    tree.Nodes()[node].m_TypeStrOffset = tree.GetStringOffset("int");
    tree.Nodes()[node].m_NameStrOffset = tree.GetStringOffset(name);
    tree.Nodes()[node].m_ByteSize = 4;
    tree.Nodes()[node].m_Index = int32_t(tree.Nodes().size() - 1);
}

} // namespace

dynamic_array<uint8_t> ClipStoredForm::WriteWithMuscleClip(AnimationClip& clip, ClipMuscleConstant& muscle,
                                                           uint32_t size, ClipForm form)
{
    return WithMuscleClip(Write(clip, form), muscle, size, form == ClipForm::kSwapped);
}

AnimationClip* ClipStoredForm::FilledClip()
{
    AnimationClip* clip = Produce<AnimationClip>();
    Fill(*clip);
    return clip;
}

TEST_F(ClipStoredForm, EveryFieldRoundTripsInBothByteOrdersAndThroughTheLayout)
{
    AnimationClip* clip = FilledClip();
    for (ClipForm form : kClipForms) {
        SCOPED_TRACE(FormName(form));
        AnimationClip* read = RoundTrip(*clip, form);
        ExpectSameClip(*clip, *read);
    }
}

TEST_F(ClipStoredForm, LayoutNamesTheFieldsInOrderWithTheirFlagsAndVersions)
{
    const TypeTree tree = CurrentLayout();
    EXPECT_STREQ("AnimationClip", TypeTreeIterator(&tree, 0).Type());
    EXPECT_EQ(AnimationClip::kLayoutVersion, tree.Nodes()[0].m_Version);
    EXPECT_EQ(
        (std::vector<std::string>{"m_Name string", "m_Legacy bool", "m_Compressed bool", "m_UseHighQualityCurve bool",
                                  "m_RotationCurves vector", "m_CompressedRotationCurves vector",
                                  "m_EulerCurves vector", "m_PositionCurves vector", "m_ScaleCurves vector",
                                  "m_FloatCurves vector", "m_PPtrCurves vector", "m_SampleRate float", "m_WrapMode int",
                                  "m_Bounds AABB", "m_MuscleClipSize unsigned int", "m_MuscleClip ClipMuscleConstant",
                                  "m_ClipBindingConstant AnimationClipBindingConstant", "m_Events vector"}),
        storedlayouts::ChildFields(tree, ""));
    EXPECT_EQ(0x10u, MetaFlagsOf(tree, "m_Compressed") & 0x10u);
    EXPECT_EQ(0x1u, MetaFlagsOf(tree, "m_Events") & 0x1u);
    EXPECT_EQ(0u, MetaFlagsOf(tree, "m_SampleRate"));
    const TypeTreeIterator muscle = TypeTreeIterator(&tree, 0).FindChildByPath("m_MuscleClip");
    EXPECT_EQ(ClipMuscleConstant::kLayoutVersion, muscle.Node().m_Version);
    EXPECT_EQ((std::vector<std::string>{"time float", "functionName string", "data string",
                                        "objectReferenceParameter PPtr<Object>", "floatParameter float",
                                        "intParameter int", "messageOptions int"}),
              storedlayouts::ChildFields(tree, "m_Events.Array.data"));
}

TEST_F(ClipStoredForm, ReferenceRemapVisitsScriptsKeysBindingsMappingThenEvents)
{
    AnimationClip* clip = FilledClip();
    GenericBinding binding{};
    binding.script = -20;
    clip->GetBindingConstant().genericBindings.push_back(binding);
    clip->GetBindingConstant().pptrCurveMapping.push_back(PPtr<Object>(-22));
    storedlayouts::RecordingRemap remap;
    ReferenceRemapTransfer transfer(0, true, &remap);
    clip->VirtualTransferVisitPPtrs(transfer);
    EXPECT_EQ((std::vector<int>{-6, -10, -12, 0, -20, -22, -14, 0}), remap.visited);
    EXPECT_EQ(-114, clip->GetEvents()[0].objectReferenceParameter.GetInstanceID());
}

TEST_F(ClipStoredForm, CompressedClipReloadsDecompressedAndWritesCompressedAgain)
{
    AnimationClip* clip = Produce<AnimationClip>();
    clip->SetCompressed(true);
    clip->GetRotationCurves().push_back(RotationCurve("Hips", {0.0f, 0.5f, 1.0f}));
    clip->GetRotationCurves().push_back(RotationCurve("Hips/Spine", {0.25f, 0.75f}));
    for (ClipForm form : kClipForms) {
        SCOPED_TRACE(FormName(form));
        const dynamic_array<uint8_t> bytes = Write(*clip, form);
        AnimationClip* read = Produce<AnimationClip>();
        ASSERT_TRUE(Read(*read, bytes, form));
        EXPECT_TRUE(read->IsCompressed());
        ASSERT_EQ(2u, read->GetRotationCurves().size());
        for (size_t curve = 0; curve < 2; ++curve) {
            const QuaternionCurve& expected = clip->GetRotationCurves()[curve];
            const QuaternionCurve& actual = read->GetRotationCurves()[curve];
            EXPECT_EQ(expected.path, actual.path);
            ASSERT_EQ(expected.curve.GetKeyCount(), actual.curve.GetKeyCount());
            for (int key = 0; key < actual.curve.GetKeyCount(); ++key) {
                EXPECT_EQ(expected.curve.GetKey(key).time, actual.curve.GetKey(key).time);
                EXPECT_NEAR(expected.curve.GetKey(key).value.x, actual.curve.GetKey(key).value.x, 5e-3f);
                EXPECT_NEAR(expected.curve.GetKey(key).value.w, actual.curve.GetKey(key).value.w, 5e-3f);
            }
        }
        // Written again, the curves go packed and the plain field stays empty.
        const StoredRotationFields rewritten = ReadRotationFields(Write(*read, ClipForm::kNative));
        EXPECT_TRUE(rewritten.compressed);
        EXPECT_TRUE(rewritten.rotations.empty());
        ASSERT_EQ(2u, rewritten.packed.size());
        EXPECT_EQ(EngineString("Hips/Spine"), rewritten.packed[1].m_Path);
    }
    // An uncompressed clip stores plain curves and an empty packed field.
    clip->SetCompressed(false);
    const StoredRotationFields plain = ReadRotationFields(Write(*clip, ClipForm::kNative));
    EXPECT_EQ(2u, plain.rotations.size());
    EXPECT_TRUE(plain.packed.empty());
}

TEST_F(ClipStoredForm, LeaveOutFlagDropsThePackedFieldOfCompressedClipsOnly)
{
    AnimationClip* clip = Produce<AnimationClip>();
    clip->GetRotationCurves().push_back(RotationCurve("Hips", {0.0f, 1.0f}));
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed);
        clip->SetCompressed(compressed);
        TypeTree tree;
        GenerateTypeTree(*clip, tree, AnimationClip::kLeaveOutCompressedCurves);
        EXPECT_EQ(compressed, TypeTreeIterator(&tree, 0).FindChildByPath("m_CompressedRotationCurves").IsNull());
        dynamic_array<uint8_t> bytes;
        ASSERT_TRUE(WriteObjectToBuffer(*clip, bytes, AnimationClip::kLeaveOutCompressedCurves));
        AnimationClip* read = Produce<AnimationClip>();
        ASSERT_TRUE(ReadObjectFromBuffer(*read, bytes, AnimationClip::kLeaveOutCompressedCurves));
        // Without the packed field a compressed clip has no rotation curves to give back.
        EXPECT_EQ(compressed ? 0u : 1u, read->GetRotationCurves().size());
        EXPECT_EQ(1u, clip->GetRotationCurves().size());
    }
}

TEST_F(ClipStoredForm, NegativeKeyTimeOfACompressedClipIsLoggedOncePerWrite)
{
    AnimationClip* clip = Produce<AnimationClip>();
    clip->SetName("Jump");
    clip->SetCompressed(true);
    clip->GetRotationCurves().push_back(RotationCurve("Hips", {-0.5f, 0.5f}));
    clip->GetRotationCurves().push_back(RotationCurve("Hips/Spine", {-0.25f, 0.5f}));
    const std::string message = "Animation Clip Jump contains negative time keys. This may cause your animation to "
                                "look wrong, as negative time keys are not supported in compressed animation clips!";
    {
        ReportCapture capture;
        Write(*clip, ClipForm::kNative);
        Write(*clip, ClipForm::kSwapped);
        EXPECT_EQ(2u, CountOccurrences(capture.Finish(), message));
    }
    // Keys from -1e-5 on, and plain clips, say nothing.
    clip->GetRotationCurves().resize(1);
    clip->GetRotationCurves()[0] = RotationCurve("Hips", {-0.5e-5f, 0.5f});
    {
        ReportCapture capture;
        Write(*clip, ClipForm::kNative);
        clip->SetCompressed(false);
        clip->GetRotationCurves()[0] = RotationCurve("Hips", {-0.5f, 0.5f});
        Write(*clip, ClipForm::kNative);
        EXPECT_EQ(0u, CountOccurrences(capture.Finish(), "negative time keys"));
    }
}

TEST_F(ClipStoredForm, ClipWithoutMuscleClipWritesAndKeepsADefaultOne)
{
    AnimationClip* clip = Produce<AnimationClip>();
    ASSERT_EQ(0u, clip->GetBlobAllocator().GetBlockCount());
    const dynamic_array<uint8_t> bytes = Write(*clip, ClipForm::kNative);
    EXPECT_GT(clip->GetBlobAllocator().GetBlockCount(), 0u);
    EXPECT_EQ(nullptr, clip->GetMuscleClip()); // the stored size stays 0
    // The default is what the bytes carry, and it passes the load check.
    CountingBlobAllocator allocator;
    ClipMuscleConstant* standIn = NewBlobElements<ClipMuscleConstant>(allocator, 1);
    FindBytes(bytes, WriteBlobRecord(*standIn, &allocator, false));
    ReportCapture capture;
    AnimationClip* read = Produce<AnimationClip>();
    EXPECT_TRUE(ReadObjectFromBuffer(*read, bytes));
    EXPECT_EQ("", capture.Finish());
    // Writing again keeps the one default.
    const size_t blocks = clip->GetBlobAllocator().GetBlockCount();
    Write(*clip, ClipForm::kNative);
    EXPECT_EQ(blocks, clip->GetBlobAllocator().GetBlockCount());
}

TEST_F(ClipStoredForm, StoredMuscleClipAnswersTheQueriesAndWritesBackWithItsSize)
{
    AnimationClip* clip = Produce<AnimationClip>();
    CountingBlobAllocator allocator;
    ClipMuscleConstant* muscle = SoundMuscleClip(allocator);
    ASSERT_NE(nullptr, muscle);
    muscle->m_LoopTime = true;
    for (ClipForm form : kClipForms) {
        SCOPED_TRACE(FormName(form));
        const dynamic_array<uint8_t> bytes = WriteWithMuscleClip(*clip, *muscle, 900, form);
        AnimationClip* read = Produce<AnimationClip>();
        ASSERT_TRUE(Read(*read, bytes, form));
        ASSERT_NE(nullptr, read->GetMuscleClip());
        EXPECT_EQ(2.0f, read->GetLength());
        EXPECT_TRUE(read->IsLooping());
        EXPECT_EQ(900, read->GetCurveStatistics().size);
        EXPECT_EQ(2, read->GetCurveStatistics().streamedCurves);
        // Written back, the muscle clip keeps its fields and its stored size.
        AnimationClip* again = RoundTrip(*read, form);
        ASSERT_NE(nullptr, again->GetMuscleClip());
        EXPECT_EQ(900, again->GetCurveStatistics().size);
        EXPECT_EQ(1, again->GetCurveStatistics().constantCurves);
    }
}

TEST_F(ClipStoredForm, DamagedMuscleClipIsReportedAndReleasedAndTheCurvesStay)
{
    AnimationClip* clip = FilledClip();
    GenericBinding binding{};
    binding.classID = 95;
    clip->GetBindingConstant().genericBindings.push_back(binding);
    CountingBlobAllocator allocator;
    RawClip raw;
    raw.streamedCurveCount = 3;
    raw.Frame(0, {{0, 0, 0, 0, 1}}).Frame(0.5f, {{7, 0, 0, 0, 2}});
    ClipMuscleConstant* muscle = MuscleClipOf(raw, allocator);
    ASSERT_NE(nullptr, muscle);
    for (ClipForm form : kClipForms) {
        SCOPED_TRACE(FormName(form));
        const dynamic_array<uint8_t> bytes = WriteWithMuscleClip(*clip, *muscle, 600, form);
        AnimationClip* read = Produce<AnimationClip>();
        ReportCapture capture;
        EXPECT_TRUE(Read(*read, bytes, form));
        EXPECT_TRUE(capture.Contains("AnimationClip 'Walk' has a damaged muscle clip (m_StreamedClip.curveCount) and "
                                     "will not play in an Animator."));
        EXPECT_EQ(nullptr, read->GetMuscleClip());
        EXPECT_EQ(0, read->GetCurveStatistics().size);
        EXPECT_TRUE(read->GetBindingConstant().genericBindings.empty());
        EXPECT_EQ(0u, read->GetBlobAllocator().GetBlockCount());
        ExpectSameClip(*clip, *read);
    }
}

TEST_F(ClipStoredForm, HugeStoredMuscleClipSizeSetsAsideNoMoreThanTheDataHolds)
{
    AnimationClip* clip = FilledClip();
    CountingBlobAllocator allocator;
    ClipMuscleConstant* muscle = SoundMuscleClip(allocator);
    ASSERT_NE(nullptr, muscle);
    for (ClipForm form : kClipForms) {
        SCOPED_TRACE(FormName(form));
        const uint32_t huge = 512u << 20;
        const dynamic_array<uint8_t> bytes = WriteWithMuscleClip(*clip, *muscle, huge, form);
        AnimationClip* read = Produce<AnimationClip>();
        ASSERT_TRUE(Read(*read, bytes, form));
        ASSERT_NE(nullptr, read->GetMuscleClip());
        EXPECT_EQ(int32_t(huge), read->GetCurveStatistics().size);
        EXPECT_LE(read->GetBlobAllocator().GetCurrentBlockCapacity(),
                  std::max<size_t>(bytes.size() * kMaxBlobBytesPerStoredByte, read->GetBlobAllocator().GetBlockSize()));
        ExpectSameClip(*clip, *read);
    }
}

// A muscle clip the blob memory has no room for is reported as out of memory, not as damaged data; the clip keeps
// no muscle clip, and everything stored after it is read from where it lies.
TEST_F(ClipStoredForm, MuscleClipWithoutMemoryIsReportedAsOutOfMemoryAndTheRestReads)
{
    SKIP_WHERE_ADDRESS_SPACE_CANNOT_BE_LIMITED();
    AnimationClip* clip = FilledClip();
    CountingBlobAllocator allocator;
    ClipMuscleConstant* muscle = SoundMuscleClip(allocator);
    ASSERT_NE(nullptr, muscle);
    // The clip forms are the stored forms, in the same order.
    storedlayouts::StoredCopies stored;
    for (ClipForm form : kClipForms)
        stored.bytes.push_back(WriteWithMuscleClip(*clip, *muscle, 900, form));
    stored.layout = CurrentLayout();
    const int status = blobmemory::RunWithBlobMemoryRefused([&] {
        for (size_t index = 0; index < stored.bytes.size(); ++index) {
            SCOPED_TRACE(FormName(kClipForms[index]));
            AnimationClip* read = Produce<AnimationClip>();
            std::string reports;
            EXPECT_TRUE(storedlayouts::ReadStoredCopy(*read, stored, index, reports));
            storedlayouts::ExpectReportedOutOfMemory(reports, "AnimationClip 'Walk'",
                                                     "it will not play in an Animator.");
            EXPECT_EQ(nullptr, read->GetMuscleClip());
            EXPECT_EQ(0u, read->GetBlobAllocator().GetBlockCount());
            ExpectSameClip(*clip, *read);
        }
    });
    EXPECT_EQ(0, status);
}

TEST_F(ClipStoredForm, TruncatedClipFailsAndKeepsNoMuscleClip)
{
    AnimationClip* clip = FilledClip();
    CountingBlobAllocator allocator;
    ClipMuscleConstant* muscle = SoundMuscleClip(allocator);
    ASSERT_NE(nullptr, muscle);
    for (ClipForm form : kClipForms) {
        SCOPED_TRACE(FormName(form));
        const dynamic_array<uint8_t> bytes = WriteWithMuscleClip(*clip, *muscle, 700, form);
        // Cut inside the curves, inside the muscle clip, inside the bindings and inside the events.
        for (size_t keep : {size_t(60), bytes.size() / 2, bytes.size() - 80, bytes.size() - 4}) {
            SCOPED_TRACE(keep);
            dynamic_array<uint8_t> cut;
            cut.insert(cut.end(), bytes.begin(), bytes.begin() + keep);
            AnimationClip* read = Produce<AnimationClip>();
            ReportCapture capture;
            EXPECT_FALSE(Read(*read, cut, form));
            EXPECT_EQ(nullptr, read->GetMuscleClip());
            EXPECT_EQ(0u, read->GetBlobAllocator().GetBlockCount());
            read->GetRange();
            read->GetLength();
        }
    }
}

TEST_F(ClipStoredForm, ReadKeepsTheStoredEventOrder)
{
    AnimationClip* clip = Produce<AnimationClip>();
    const AnimationEvent events[] = {Event(0.25f, "First"), Event(0.75f, "Second")};
    clip->SetEvents(events);
    dynamic_array<uint8_t> bytes = Write(*clip, ClipForm::kNative);
    // The first event's time moved past the second one's in the stored data.
    const uint32_t from = std::bit_cast<uint32_t>(0.25f);
    const uint32_t to = std::bit_cast<uint32_t>(0.9f);
    dynamic_array<uint8_t> fromBytes;
    fromBytes.insert(fromBytes.end(), reinterpret_cast<const uint8_t*>(&from),
                     reinterpret_cast<const uint8_t*>(&from) + 4);
    const size_t at = FindBytes(bytes, fromBytes);
    std::memcpy(bytes.data() + at, &to, sizeof(to));
    AnimationClip* read = Produce<AnimationClip>();
    ASSERT_TRUE(ReadObjectFromBuffer(*read, bytes));
    ASSERT_EQ(2u, read->GetEvents().size());
    EXPECT_EQ(0.9f, read->GetEvents()[0].time);
    EXPECT_EQ(EngineString("First"), read->GetEvents()[0].functionName);
}

TEST_F(ClipStoredForm, OldLayoutsTakeLegacyFromTheAnimationType)
{
    AnimationClip* clip = Produce<AnimationClip>();
    const dynamic_array<uint8_t> bytes = Write(*clip, ClipForm::kNative);
    struct Case
    {
        int16_t version;
        int32_t animationType; // 0: not stored
        bool legacy;
    };
    const Case cases[] = {{5, 0, true}, {5, 2, false}, {5, 1, true}, {4, 0, true}, {6, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " type " << c.animationType);
        TypeTree tree = CurrentLayout();
        tree.Nodes()[0].m_Version = c.version;
        dynamic_array<uint8_t> stored = bytes;
        if (c.animationType != 0) {
            AppendIntField(tree, "m_AnimationType");
            const uint8_t* word = reinterpret_cast<const uint8_t*>(&c.animationType);
            stored.insert(stored.end(), word, word + sizeof(int32_t));
        }
        AnimationClip* read = Produce<AnimationClip>();
        ASSERT_TRUE(ReadObjectWithTypeTree(*read, tree, stored));
        EXPECT_EQ(c.legacy, read->IsLegacy());
    }
}

TEST_F(ClipStoredForm, VersionFourRenamesRootMotionCurvesOfGenericClips)
{
    AnimationClip* clip = Produce<AnimationClip>();
    clip->GetFloatCurves().push_back(AnimatorFloat("MotionT.x", 1.0f));
    const dynamic_array<uint8_t> generic = Write(*clip, ClipForm::kNative);
    // A muscle curve makes the clip human: its motion curves keep their names.
    clip->GetFloatCurves().push_back(AnimatorFloat(human::MuscleCurveName(human::kGoalCurveFirst), 1.0f));
    const dynamic_array<uint8_t> human = Write(*clip, ClipForm::kNative);
    struct Case
    {
        int16_t version;
        const dynamic_array<uint8_t>* bytes;
        const char* attribute;
    };
    const Case cases[] = {
        {4, &generic, "RootT.x"}, {3, &generic, "RootT.x"}, {5, &generic, "MotionT.x"}, {4, &human, "MotionT.x"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " curves " << c.bytes->size());
        TypeTree tree = CurrentLayout();
        tree.Nodes()[0].m_Version = c.version;
        AnimationClip* read = Produce<AnimationClip>();
        ASSERT_TRUE(ReadObjectWithTypeTree(*read, tree, *c.bytes));
        EXPECT_EQ(EngineString(c.attribute), read->GetFloatCurves()[0].attribute);
    }
}

TEST_F(ClipStoredForm, VersionOneMuscleClipLoopsTheTimeWithItsBlend)
{
    AnimationClip* clip = Produce<AnimationClip>();
    CountingBlobAllocator allocator;
    ClipMuscleConstant* muscle = SoundMuscleClip(allocator);
    ASSERT_NE(nullptr, muscle);
    muscle->m_LoopBlend = true;
    const dynamic_array<uint8_t> bytes = WriteWithMuscleClip(*clip, *muscle, 800, ClipForm::kNative);
    for (int16_t version : {int16_t(1), int16_t(2)}) {
        SCOPED_TRACE(version);
        TypeTree tree = CurrentLayout();
        tree.Nodes()[TypeTreeIterator(&tree, 0).FindChildByPath("m_MuscleClip").Index()].m_Version = version;
        AnimationClip* read = Produce<AnimationClip>();
        ASSERT_TRUE(ReadObjectWithTypeTree(*read, tree, bytes));
        EXPECT_EQ(version == 1, read->IsLooping());
    }
}

TEST_F(ClipStoredForm, LayoutReadRebuildsBindingsFromTheMuscleClipsValueTable)
{
    AnimationClip* clip = Produce<AnimationClip>();
    CountingBlobAllocator allocator;
    ClipMuscleConstant* muscle = SoundMuscleClip(allocator);
    ASSERT_NE(nullptr, muscle);
    animation::ValueArrayConstant& table = *muscle->m_Clip->m_Binding;
    table.m_Count = 3;
    table.m_ValueArray.Set(NewBlobElements<animation::ValueConstant>(allocator, 3));
    for (uint32_t entry = 0; entry < 3; ++entry)
        table.m_ValueArray[entry] = {100 + entry, 0, animation::kFloatValue, entry};
    const dynamic_array<uint8_t> bytes = WriteWithMuscleClip(*clip, *muscle, 800, ClipForm::kNative);
    AnimationClip* fromTree = Produce<AnimationClip>();
    ASSERT_TRUE(ReadObjectWithTypeTree(*fromTree, CurrentLayout(), bytes));
    ASSERT_EQ(3u, fromTree->GetBindingConstant().genericBindings.size());
    EXPECT_EQ(101u, fromTree->GetBindingConstant().genericBindings[1].attribute);
    EXPECT_EQ(95, fromTree->GetBindingConstant().genericBindings[1].classID);
    // The stream readers take the stored bindings as they are.
    AnimationClip* fromStream = Produce<AnimationClip>();
    ASSERT_TRUE(ReadObjectFromBuffer(*fromStream, bytes));
    EXPECT_TRUE(fromStream->GetBindingConstant().genericBindings.empty());
}

TEST_F(ClipStoredForm, WriteFuzzSeedsWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "set ORBEL_WRITE_FUZZ_SEEDS to a folder to write the seeds";
    AnimationClip* clip = FilledClip();
    CountingBlobAllocator allocator;
    ClipMuscleConstant* muscle = SoundMuscleClip(allocator);
    ASSERT_NE(nullptr, muscle);
    for (bool swapped : {false, true}) {
        const ClipForm form = swapped ? ClipForm::kSwapped : ClipForm::kNative;
        WriteFuzzSeed(folder, swapped ? "clip-swapped" : "clip-native", WriteWithMuscleClip(*clip, *muscle, 800, form));
    }
    clip->SetCompressed(true);
    WriteFuzzSeed(folder, "clip-compressed-native", Write(*clip, ClipForm::kNative));
}
