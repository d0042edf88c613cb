#include "Runtime/Animation/Evaluation/Blob/BlobBuilder.h"
#include "Runtime/Animation/Evaluation/Clip/ClipBuilder.h"
#include "Runtime/Animation/Evaluation/Clip/ClipMuscle.h"
#include "Runtime/Animation/Evaluation/Clip/ClipSampling.h"
#include "Runtime/Animation/Evaluation/Tests/Support/BlobStreams.h"
#include "Runtime/Animation/Evaluation/Tests/Support/ClipFixtures.h"
#include "Runtime/Animation/Evaluation/Tests/Support/CountingBlobAllocator.h"
#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/Serialize/ByteSwap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace animation;

namespace {

ClipMuscleConstant* NewRoot(BlobAllocator& allocator)
{
    return NewBlobElements<ClipMuscleConstant>(allocator, 1);
}

// Wraps a clip written word by word in a muscle constant whose deltas and binding fit its curves.
ClipMuscleConstant* WrapClip(const RawClip& raw, BlobAllocator& allocator, uint32_t bindingCount = 0)
{
    Clip* clip = raw.Build(allocator);
    ClipMuscleConstant* root = NewRoot(allocator);
    if (!clip || !root)
        return nullptr;
    root->m_Clip.Set(clip);
    const uint32_t curves = uint32_t(ClipCurveCountOf(*clip));
    root->m_ValueArrayDeltaCount = curves;
    root->m_ValueArrayDelta.Set(curves ? NewBlobElements<ValueDelta>(allocator, curves) : nullptr);
    if (bindingCount > 0) {
        clip->m_Binding->m_Count = bindingCount;
        clip->m_Binding->m_ValueArray.Set(NewBlobElements<ValueConstant>(allocator, bindingCount));
    }
    return root;
}

// Two streamed curves, one dense curve and one constant; the binding names a position and a float.
ClipMuscleConstant* MakeBuiltConstant(BlobAllocator& allocator)
{
    static AnimationCurve<float> rising = CurveFromKeys({SlopedKey(0, 0, 1, 1), SlopedKey(0.4f, 2, 0, 3), SlopedKey(1, -1, 2, 2)});
    static AnimationCurve<float> wave = CurveFromKeys({SlopedKey(0, 1, 0, 5), SlopedKey(0.7f, -2, 1, 1)});
    static AnimationCurve<float> dense = CurveFromKeys({SlopedKey(0, 3, 0, 4), SlopedKey(1, 7, 4, 0)});
    static AnimationCurve<float> flat = CurveFromKeys({SlopedKey(0, 4.5f, 0, 0)});
    const ClipCurveSource sources[] = {{&rising, ClipCurveForm::kStreamed},
                                       {&wave, ClipCurveForm::kStreamed},
                                       {&dense, ClipCurveForm::kDense},
                                       {&flat, ClipCurveForm::kConstant}};
    const int32_t muscles[] = {0, 3, 20, 154};
    ClipBuildSettings settings;
    settings.sampleRate = 12.0f;
    ClipMuscleConstant* built = BuildClipMuscleConstant(sources, 4, muscles, settings, allocator);
    if (!built)
        return nullptr;
    // A copy made of separate allocations, so that the binding can be given its own entries.
    size_t size = 0;
    ClipMuscleConstant* constant = CopyBlob(*built, allocator, size);
    DestroyBuiltClipMuscleConstant(built, allocator);
    ValueArrayConstant* binding = NewBlobElements<ValueArrayConstant>(allocator, 1);
    binding->m_Count = 4;
    binding->m_ValueArray.Set(NewBlobElements<ValueConstant>(allocator, 4));
    binding->m_ValueArray[0] = {11, ComputeStringCRC32("PositionX"), kPositionValue, 0};
    binding->m_ValueArray[1] = {11, 0, kPositionValue, 0};
    binding->m_ValueArray[2] = {11, 0, kPositionValue, 0};
    binding->m_ValueArray[3] = {12, 0, kFloatValue, 0};
    constant->m_Clip->m_Binding.Set(binding);
    constant->m_DeltaPose.m_DoFArray[51] = 0.25f;
    constant->m_DeltaPose.m_RightHandPose.m_DoFArray[19] = -0.5f;
    constant->m_DeltaPose.m_TDoFArray[6] = math::float4(1, 2, 3, 4);
    constant->m_DeltaPose.m_GoalArray[3].m_HintWeightT = 0.75f;
    constant->m_LoopTime = true;
    constant->m_HeightFromFeet = true;
    constant->m_CycleOffset = 0.125f;
    return constant;
}

// Reads the stored bytes (swapped ones for kSwapped) into a fresh root.
ClipMuscleConstant* ReadConstant(const dynamic_array<uint8_t>& bytes, BlobReader kind, BlobAllocator& allocator)
{
    ClipMuscleConstant* root = NewRoot(allocator);
    ReadBlobRecord(bytes, kind, *root, &allocator);
    return root;
}

dynamic_array<uint8_t> WriteFor(ClipMuscleConstant& constant, BlobReader kind, BlobAllocator& allocator)
{
    return WriteBlobRecord(constant, &allocator, kind == BlobReader::kSwapped);
}

std::vector<float> SampleWith(const Clip& clip, ClipMemory& memory, float time, BlobAllocator& allocator)
{
    ClipOutput* output = CreateClipOutput(clip, allocator);
    if (!output)
        return {};
    SampleClipValues(clip, time, memory, *output);
    return std::vector<float>(output->m_Values.Get(), output->m_Values.Get() + output->m_Count);
}

ClipMemory* NewMemory(const Clip& clip, BlobAllocator& allocator)
{
    return CreateClipMemory(clip, uint32_t(ClipCurveCountOf(clip)), allocator);
}

void ExpectSameBits(const std::vector<float>& expected, const std::vector<float>& actual)
{
    ASSERT_EQ(expected.size(), actual.size());
    EXPECT_EQ(0, std::memcmp(expected.data(), actual.data(), expected.size() * sizeof(float)));
}

const char* KindName(BlobReader kind)
{
    return kind == BlobReader::kNative ? "native" : kind == BlobReader::kSwapped ? "swapped" : "type tree";
}

const float kSampleTimes[] = {-0.5f, 0.0f, 0.1f, 0.35f, 0.4f, 0.55f, 0.9f, 1.0f, 2.0f};

TEST(ClipStore, StoresReadFromAStreamSampleAsBuiltInMemory)
{
    CountingBlobAllocator allocator;
    ClipMuscleConstant* built = MakeBuiltConstant(allocator);
    ASSERT_NE(built, nullptr);
    ASSERT_TRUE(ValidateStoredClipMuscleConstant(*built));
    const Clip& builtClip = *built->m_Clip;
    ASSERT_GT(builtClip.m_StreamedClip.curveCount, 0u);
    ASSERT_GT(builtClip.m_DenseClip.m_CurveCount, 0u);
    ASSERT_GT(builtClip.m_ConstantClip.dataSize, 0u);

    for (BlobReader kind : kBlobReaders) {
        SCOPED_TRACE(KindName(kind));
        const dynamic_array<uint8_t> bytes = WriteFor(*built, kind, allocator);
        ClipMuscleConstant* read = ReadConstant(bytes, kind, allocator);
        const char* field = nullptr;
        ASSERT_TRUE(ValidateStoredClipMuscleConstant(*read, &field)) << field;
        const Clip& clip = *read->m_Clip;
        ClipMemory* expectedMemory = NewMemory(builtClip, allocator);
        ClipMemory* memory = NewMemory(clip, allocator);
        ASSERT_NE(memory, nullptr);
        for (float time : kSampleTimes) {
            SCOPED_TRACE(time);
            ExpectSameBits(SampleWith(builtClip, *expectedMemory, time, allocator),
                           SampleWith(clip, *memory, time, allocator));
        }

        // Every field comes back: written again, the bytes are the same.
        const dynamic_array<uint8_t> again = WriteFor(*read, kind, allocator);
        ASSERT_EQ(bytes.size(), again.size());
        EXPECT_EQ(0, std::memcmp(bytes.data(), again.data(), bytes.size()));
        EXPECT_EQ(read->m_Clip->m_Binding->m_Count, 4u);
        EXPECT_EQ(read->m_Clip->m_Binding->m_ValueArray[3].m_Type, uint32_t(kFloatValue));
        EXPECT_EQ(read->m_DeltaPose.m_TDoFArray[6].z(), 3.0f);
        EXPECT_TRUE(read->m_HeightFromFeet);
    }
}

TEST(ClipStore, StreamedStoreGoingBackRestartsAsAFreshCache)
{
    CountingBlobAllocator allocator;
    ClipMuscleConstant* built = MakeBuiltConstant(allocator);
    ASSERT_NE(built, nullptr);
    const dynamic_array<uint8_t> bytes = WriteFor(*built, BlobReader::kSwapped, allocator);
    ClipMuscleConstant* read = ReadConstant(bytes, BlobReader::kSwapped, allocator);
    ASSERT_TRUE(ValidateStoredClipMuscleConstant(*read));
    const Clip& clip = *read->m_Clip;
    ClipMemory* memory = NewMemory(clip, allocator);
    for (float time : {0.9f, 0.5f, 0.95f, 0.05f}) {
        SCOPED_TRACE(time);
        const std::vector<float> walked = SampleWith(clip, *memory, time, allocator);
        ClipMemory* fresh = NewMemory(clip, allocator);
        ExpectSameBits(SampleWith(clip, *fresh, time, allocator), walked);
    }
}

TEST(ClipStore, StreamedStoreWithoutClosingFrameStaysInsideItsData)
{
    CountingBlobAllocator allocator;
    RawClip raw;
    raw.streamedCurveCount = 2;
    raw.Frame(0.0f, {{0, 0, 0, 1, 2}, {1, 0, 0, 0, 5}}).Frame(0.5f, {{1, 0, 0, -1, 3}});
    ClipMuscleConstant* source = WrapClip(raw, allocator);
    ASSERT_NE(source, nullptr);
    for (BlobReader kind : kBlobReaders) {
        SCOPED_TRACE(KindName(kind));
        ClipMuscleConstant* read = ReadConstant(WriteFor(*source, kind, allocator), kind, allocator);
        ASSERT_TRUE(ValidateStoredClipMuscleConstant(*read));
        ClipMemory* memory = NewMemory(*read->m_Clip, allocator);
        // Past the last frame the walk ends with the words; the segments stay those of the last frames.
        const std::vector<float> values = SampleWith(*read->m_Clip, *memory, 3.0f, allocator);
        ASSERT_EQ(values.size(), 2u);
        EXPECT_FLOAT_EQ(values[0], 1.0f * 3.0f + 2.0f);
        EXPECT_FLOAT_EQ(values[1], -1.0f * 2.5f + 3.0f);
    }
}

// Reads the int32 at a byte position of a native stream.
int32_t StoredInt(const dynamic_array<uint8_t>& bytes, size_t position)
{
    int32_t value = 0;
    if (position + sizeof(value) <= bytes.size())
        std::memcpy(&value, bytes.data() + position, sizeof(value));
    return value;
}

TEST(ClipStore, WrittenConstantCarriesEveryStaticArrayAtFullCapacity)
{
    CountingBlobAllocator allocator;
    ClipMuscleConstant* constant = NewRoot(allocator);
    ASSERT_NE(constant, nullptr);
    const dynamic_array<uint8_t> bytes = WriteBlobRecord(*constant, &allocator, false);

    // Stored widths of the records on the way: a float is 4 bytes, a float4 16, an xform 48.
    constexpr size_t kFloat = 4, kFloat4 = 16, kXform = 48;
    constexpr size_t kGoal = kXform + 2 * kFloat + kFloat4 + kFloat;
    size_t at = kXform + 2 * kFloat4;
    EXPECT_EQ(StoredInt(bytes, at), 4);
    at += 4 + 4 * kGoal;
    for (const char* hand : {"left", "right"}) {
        SCOPED_TRACE(hand);
        at += kXform;
        EXPECT_EQ(StoredInt(bytes, at), 20);
        at += 4 + 20 * kFloat + 4 * kFloat;
    }
    EXPECT_EQ(StoredInt(bytes, at), 52);
    at += 4 + 52 * kFloat;
    EXPECT_EQ(StoredInt(bytes, at), 7);
    at += 4 + 7 * kFloat4;
    // Three start transforms, the average speed, then the created empty clip: streamed (count, curve count),
    // dense (four fields and the sample count), constant (count) and binding (count).
    at += 3 * kXform + kFloat4 + 2 * 4 + 5 * 4 + 4 + 4;
    at += 6 * kFloat;
    EXPECT_EQ(StoredInt(bytes, at), 155);
    EXPECT_EQ(StoredInt(bytes, at + 4), -1);
    EXPECT_EQ(StoredInt(bytes, at + 155 * 4), -1);
    // Two empty arrays, ten flags and the padding after them.
    EXPECT_EQ(bytes.size(), at + 4 + 155 * 4 + 2 * 4 + 12);
    EXPECT_EQ(bytes[at + 4 + 155 * 4 + 2 * 4 + 7], 1) << "m_KeepOriginalPositionY";
}

TEST(ClipStore, MissingClipAndBindingAreCreatedOnWriteAndRead)
{
    CountingBlobAllocator allocator;
    ClipMuscleConstant* written = NewRoot(allocator);
    ASSERT_TRUE(written->m_Clip.IsNull());
    const dynamic_array<uint8_t> bytes = WriteBlobRecord(*written, &allocator, false);
    ASSERT_FALSE(written->m_Clip.IsNull());
    ASSERT_FALSE(written->m_Clip->m_Binding.IsNull());
    EXPECT_EQ(written->m_Clip->m_Binding->m_Count, 0u);

    // A clip whose binding is null gets one when written.
    written->m_Clip->m_Binding.Reset();
    WriteBlobRecord(*written, &allocator, true);
    EXPECT_FALSE(written->m_Clip->m_Binding.IsNull());

    for (BlobReader kind : kBlobReaders) {
        SCOPED_TRACE(KindName(kind));
        ClipMuscleConstant* read = ReadConstant(WriteFor(*written, kind, allocator), kind, allocator);
        ASSERT_FALSE(read->m_Clip.IsNull());
        ASSERT_FALSE(read->m_Clip->m_Binding.IsNull());
        EXPECT_EQ(read->m_Clip->m_Binding->m_Count, 0u);
        EXPECT_EQ(read->m_StopTime - read->m_StartTime, 1.0f);
        EXPECT_TRUE(ValidateStoredClipMuscleConstant(*read));
    }
}

// Older layouts as a type tree meets them: a clip without its binding, a constant without its clip.
struct ClipWithoutBinding
{
    StreamedClip streamed;
    DenseClip dense;
    ConstantClip constant;
    static const char* GetTypeString() { return "Clip"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(streamed, "m_StreamedClip");
        transfer.Transfer(dense, "m_DenseClip");
        transfer.Transfer(constant, "m_ConstantClip");
    }
};

struct ConstantWithoutClip
{
    float stopTime = 2.5f;
    static const char* GetTypeString() { return "ClipMuscleConstant"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(stopTime, "m_StopTime");
    }
};

TEST(ClipStore, TypeTreeWithoutClipOrBindingStillGivesBoth)
{
    CountingBlobAllocator allocator;
    ClipWithoutBinding oldClip;
    Clip* clip = NewBlobElements<Clip>(allocator, 1);
    ReadBlobRecordWithTree(WriteBlobRecord(oldClip, &allocator, false), BlobRecordTree(oldClip), *clip, &allocator);
    ASSERT_FALSE(clip->m_Binding.IsNull());
    EXPECT_EQ(clip->m_Binding->m_Count, 0u);

    ConstantWithoutClip oldConstant;
    ClipMuscleConstant* constant = NewRoot(allocator);
    ReadBlobRecordWithTree(WriteBlobRecord(oldConstant, &allocator, false), BlobRecordTree(oldConstant), *constant,
                           &allocator);
    EXPECT_EQ(constant->m_StopTime, 2.5f);
    ASSERT_FALSE(constant->m_Clip.IsNull());
    ASSERT_FALSE(constant->m_Clip->m_Binding.IsNull());
    EXPECT_TRUE(ValidateStoredClipMuscleConstant(*constant));
}

uint32_t StoredWord(uint32_t value, bool swapped)
{
    if (swapped)
        SwapEndianBytes(value);
    return value;
}

TEST(ClipStore, StaticArrayCountAboveCapacityIsClampedAndTheRestSkipped)
{
    CountingBlobAllocator allocator;
    ClipMuscleConstant* source = MakeBuiltConstant(allocator);
    ASSERT_NE(source, nullptr);
    for (size_t index = 0; index < 155; ++index)
        source->m_IndexArray[index] = index == 0 ? 0 : index == 3 ? 1 : index == 20 ? 2 : index == 154 ? 3 : -1;
    for (BlobReader kind : {BlobReader::kNative, BlobReader::kSwapped}) {
        SCOPED_TRACE(KindName(kind));
        const bool swapped = kind == BlobReader::kSwapped;
        dynamic_array<uint8_t> bytes = WriteFor(*source, kind, allocator);
        // The index array as stored: its count, then the entries.
        std::vector<uint32_t> pattern{StoredWord(155, swapped)};
        for (size_t index = 0; index < 155; ++index)
            pattern.push_back(StoredWord(uint32_t(source->m_IndexArray[index]), swapped));
        const auto* begin = reinterpret_cast<const uint8_t*>(pattern.data());
        const auto found = std::search(bytes.begin(), bytes.end(), begin, begin + pattern.size() * 4);
        ASSERT_NE(found, bytes.end());
        const size_t at = size_t(found - bytes.begin());
        ASSERT_EQ(std::search(found + 1, bytes.end(), begin, begin + pattern.size() * 4), bytes.end());

        // Stored as 200 entries: 45 more, all naming curve 2.
        const uint32_t count = StoredWord(200, swapped);
        std::memcpy(bytes.data() + at, &count, 4);
        std::vector<uint8_t> extra(45 * 4);
        for (size_t index = 0; index < 45; ++index) {
            const uint32_t word = StoredWord(2, swapped);
            std::memcpy(extra.data() + index * 4, &word, 4);
        }
        dynamic_array<uint8_t> patched;
        patched.assign(bytes.begin(), bytes.begin() + ptrdiff_t(at + 4 + 155 * 4));
        for (uint8_t byte : extra)
            patched.push_back(byte);
        for (auto it = bytes.begin() + ptrdiff_t(at + 4 + 155 * 4); it != bytes.end(); ++it)
            patched.push_back(*it);

        ClipMuscleConstant* read = ReadConstant(patched, kind, allocator);
        for (size_t index = 0; index < 155; ++index)
            ASSERT_EQ(read->m_IndexArray[index], source->m_IndexArray[index]) << index;
        // The fields after the array are read from the right place.
        ASSERT_EQ(read->m_ValueArrayDeltaCount, source->m_ValueArrayDeltaCount);
        EXPECT_EQ(0, std::memcmp(read->m_ValueArrayDelta.Get(), source->m_ValueArrayDelta.Get(),
                                 source->m_ValueArrayDeltaCount * sizeof(ValueDelta)));
        EXPECT_TRUE(read->m_LoopTime);
        EXPECT_TRUE(read->m_HeightFromFeet);
        EXPECT_TRUE(ValidateStoredClipMuscleConstant(*read));
    }
}

struct BadStoreCase
{
    const char* name;
    std::function<void(RawClip&)> shape;
    uint32_t bindingCount;
    std::function<void(ValueConstant*)> binding;
    const char* field;
};

TEST(ClipStore, DamagedStoresAreRefusedWithTheirReason)
{
    const uint32_t position = ComputeStringCRC32("PositionX");
    const BadStoreCase cases[] = {
        {"a key naming curve 7 of 3",
         [](RawClip& raw) {
             raw.streamedCurveCount = 3;
             raw.Frame(0, {{0, 0, 0, 0, 1}}).Frame(0.5f, {{7, 0, 0, 0, 2}});
         },
         0, nullptr, "m_StreamedClip.curveCount"},
        {"a dense store claiming more frames than samples",
         [](RawClip& raw) {
             raw.denseCurveCount = 2;
             raw.frameCount = 5;
             raw.sampleRate = 10;
             raw.samples = {1, 2, 3, 4};
         },
         0, nullptr, "m_DenseClip.m_SampleArray"},
        {"streamed frames going back in time",
         [](RawClip& raw) {
             raw.streamedCurveCount = 1;
             raw.Frame(0.5f, {{0, 0, 0, 0, 1}}).Frame(0.25f, {{0, 0, 0, 0, 2}});
         },
         0, nullptr, "m_StreamedClip.data"},
        {"a cut frame", [](RawClip& raw) {
             raw.streamedCurveCount = 1;
             raw.Frame(0, {{0, 0, 0, 0, 1}});
             raw.words[1] = 2;
         },
         0, nullptr, "m_StreamedClip.data"},
        {"a position group running past the binding",
         [](RawClip& raw) { raw.constants = {1, 2}; }, 2,
         [position](ValueConstant* entries) {
             entries[0] = {5, position, kPositionValue, 0};
             entries[1] = {5, 0, kPositionValue, 0};
         },
         "m_Binding"},
        {"a binding index past its part", [](RawClip& raw) { raw.constants = {1}; }, 1,
         [](ValueConstant* entries) { entries[0] = {5, 0, kFloatValue, 3}; }, "m_Index"},
    };
    for (const BadStoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        CountingBlobAllocator allocator;
        RawClip raw;
        c.shape(raw);
        ClipMuscleConstant* source = WrapClip(raw, allocator, c.bindingCount);
        ASSERT_NE(source, nullptr);
        if (c.binding)
            c.binding(source->m_Clip->m_Binding->m_ValueArray.Get());
        for (BlobReader kind : kBlobReaders) {
            SCOPED_TRACE(KindName(kind));
            ClipMuscleConstant* read = ReadConstant(WriteFor(*source, kind, allocator), kind, allocator);
            const char* field = nullptr;
            EXPECT_FALSE(ValidateStoredClipMuscleConstant(*read, &field));
            EXPECT_STREQ(field, c.field);
        }
    }
}

TEST(ClipStore, WriteFuzzSeedsWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "set ORBEL_WRITE_FUZZ_SEEDS to a folder to write the seeds";
    CountingBlobAllocator allocator;
    ClipMuscleConstant* constant = MakeBuiltConstant(allocator);
    ASSERT_NE(constant, nullptr);
    for (bool swapped : {false, true})
        WriteFuzzSeed(folder, swapped ? "muscle-clip-swapped" : "muscle-clip-native",
                      WriteBlobRecord(*constant, &allocator, swapped));
}

} // namespace
