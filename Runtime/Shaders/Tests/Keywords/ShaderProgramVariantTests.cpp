#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/Tests/Passes/PassTestSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {
constexpr int A = 40;
constexpr int B = 41;
constexpr int C = 42;

KeywordMask Set(std::initializer_list<int> keywords)
{
    KeywordMask mask;
    for (int keyword : keywords)
        mask.set(static_cast<size_t>(keyword));
    return mask;
}

// A device that is not the null device, so that unusable programs count as failures.
class ProgramDevice : public RecordingGfxDevice
{
public:
    ProgramDevice() { m_Renderer = kGfxRendererOpenGLCore; }
};

// Makes a device program for every variant; those whose keywords are in the fail list get an unusable one.
struct ProgramMaker
{
    std::vector<KeywordMask> failing;
    int made = 0;

    static void Create(GfxDevice&, ShaderProgramVariant& variant, void* userData)
    {
        ProgramMaker& maker = *static_cast<ProgramMaker*>(userData);
        ++maker.made;
        variant.gpuProgram = new InertGpuProgram();
        variant.gpuProgramValid = true;
        for (const KeywordMask& failing : maker.failing)
            if (failing == variant.keywords)
                variant.gpuProgramValid = false;
    }
};

class ShaderProgramVariants : public testing::Test
{
protected:
    ShaderProgram* MakeProgram(GfxDevice& device, std::initializer_list<KeywordMask> variants)
    {
        ShaderProgram* program = new ShaderProgram(device, static_cast<int>(variants.size()), 1);
        program->SetProgramCreator(ProgramMaker::Create, &m_Maker);
        for (const KeywordMask& keywords : variants) {
            ShaderProgramVariant* variant = new ShaderProgramVariant();
            variant->keywords = keywords;
            program->AddVariant(variant);
        }
        return program;
    }

    ProgramDevice m_Device;
    ProgramMaker m_Maker;
};

TEST(KeywordMask, WordsCountsAndSetOperations)
{
    const KeywordMask mask = Set({0, 31, 32, 63, 64, 95, 127});
    EXPECT_EQ(mask.CountBits(), 7);
    EXPECT_EQ(mask.GetWord(0), 0x80000001u);
    EXPECT_EQ(mask.GetWord(1), 0x80000001u);
    EXPECT_EQ(mask.GetWord(2), 0x80000001u);
    EXPECT_EQ(mask.GetWord(3), 0x80000000u);
    KeywordMask all = ~KeywordMask();
    EXPECT_EQ(all.CountBits(), 128);
    all.reset(64);
    EXPECT_FALSE(all.test(64));
    EXPECT_TRUE(all.test(63));
    EXPECT_EQ((all & mask).CountBits(), 6);
    EXPECT_EQ(mask.CountBitsNotIn(all), 1);
    EXPECT_EQ((Set({A}) | Set({B})), Set({A, B}));
    EXPECT_TRUE(KeywordMask().none());
    EXPECT_FALSE(Set({B}).none());
    EXPECT_NE(Set({A}).Hash(), Set({B}).Hash());
}

TEST(FindBestVariantIndex, ScoresMatchedKeywordsAndPenalisesUnrequestedOnes)
{
    struct Case
    {
        KeywordMask requested;
        std::vector<KeywordMask> variants;
        std::vector<KeywordMask> failed;
        int expected;
    };
    const Case cases[] = {
        // Scores 0, 1, 2 and 2 - 16.
        {Set({A, B}), {Set({}), Set({A}), Set({A, B}), Set({A, B, C})}, {}, 2},
        {Set({A}), {Set({B}), Set({})}, {}, 1},
        // The lowest score still wins when it is the only one.
        {Set({}), {Set({A})}, {}, 0},
        {Set({A}), {Set({A}), Set({A})}, {}, 0},
        {Set({A, B}), {Set({}), Set({A}), Set({A, B})}, {Set({A, B})}, 1},
        {Set({A}), {Set({A})}, {Set({A})}, -1},
        {Set({A}), {}, {}, -1},
        // Keywords in the other words of the mask count the same.
        {Set({3, 100}), {Set({3}), Set({3, 100}), Set({100, 127})}, {}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindBestVariantIndex(c.requested, c.variants.data(), static_cast<int>(c.variants.size()), c.failed),
                  c.expected)
            << testing::PrintToString(c.requested) << " over " << c.variants.size();
}

TEST_F(ShaderProgramVariants, PicksTheBestVariantAndCachesTheChoice)
{
    ShaderProgram* program = MakeProgram(m_Device, {Set({}), Set({A}), Set({A, B}), Set({A, B, C})});
    KeywordMask chosen;
    int status = -1;
    ShaderProgramVariant* variant = program->GetMatchingVariant(Set({A, B}), chosen, status);
    ASSERT_NE(variant, nullptr);
    EXPECT_EQ(variant, program->GetVariant(2));
    EXPECT_EQ(chosen, Set({A, B}));
    EXPECT_EQ(status, ShaderProgram::kStatusOk);
    EXPECT_EQ(m_Maker.made, 1);
    // A request with an extra unknown keyword settles on the same variant, and the cache answers repeats.
    EXPECT_EQ(program->GetMatchingVariant(Set({A, B, 90}), chosen, status), variant);
    EXPECT_EQ(chosen, Set({A, B}));
    EXPECT_EQ(program->GetMatchingVariant(Set({A, B, 90}), chosen, status), variant);
    EXPECT_EQ(m_Maker.made, 1) << "the device program is made once";
    program->Release();
    EXPECT_EQ(m_Device.CountCalls("DeleteShaderSubProgram"), 4);
}

TEST_F(ShaderProgramVariants, AFailedVariantIsNeverChosenAgain)
{
    m_Maker.failing = {Set({A, B})};
    ShaderProgram* program = MakeProgram(m_Device, {Set({}), Set({A}), Set({A, B}), Set({A, B, C})});
    KeywordMask chosen;
    int status = -1;
    ShaderProgramVariant* failed = program->GetMatchingVariant(Set({A, B}), chosen, status);
    EXPECT_EQ(failed, program->GetVariant(2));
    EXPECT_EQ(status, ShaderProgram::kStatusFailed);
    EXPECT_EQ(program->GetFailedKeywords(), std::vector<KeywordMask>{Set({A, B})});
    for (int attempt = 0; attempt < 2; ++attempt) {
        ShaderProgramVariant* next = program->GetMatchingVariant(Set({A, B}), chosen, status);
        EXPECT_EQ(next, program->GetVariant(1));
        EXPECT_EQ(chosen, Set({A}));
        EXPECT_EQ(status, ShaderProgram::kStatusOk);
    }
    // Another request that would have picked the failed set does not either.
    EXPECT_EQ(program->GetMatchingVariant(Set({A, B, 90}), chosen, status), program->GetVariant(1));
    program->Release();
}

TEST_F(ShaderProgramVariants, RemovedVariantsLeaveTheCache)
{
    ShaderProgram* program = MakeProgram(m_Device, {Set({}), Set({A}), Set({A, B})});
    KeywordMask chosen;
    int status = -1;
    ShaderProgramVariant* removed = program->GetMatchingVariant(Set({A, B}), chosen, status);
    ASSERT_EQ(removed, program->GetVariant(2));
    m_Device.ClearCalls();
    program->RemoveVariants({Set({A, B}), Set({C})});
    EXPECT_EQ(m_Device.CountCalls("DeleteShaderSubProgram"), 1);
    EXPECT_EQ(program->GetVariantCount(), 2);
    ShaderProgramVariant* next = program->GetMatchingVariant(Set({A, B}), chosen, status);
    EXPECT_EQ(chosen, Set({A}));
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->keywords, Set({A}));
    program->Release();
}

TEST_F(ShaderProgramVariants, EmptyStagesAndUnusableProgramsAtLoad)
{
    ShaderProgram* empty = MakeProgram(m_Device, {});
    KeywordMask chosen;
    int status = -1;
    EXPECT_EQ(empty->GetMatchingVariant(Set({A}), chosen, status), nullptr);
    EXPECT_EQ(status, ShaderProgram::kStatusOk) << "a text stage without variants is no error";
    EXPECT_FALSE(empty->HasVariants());
    empty->Release();

    // A variant whose program already failed at load is dropped and its set recorded.
    ShaderProgram* program = MakeProgram(m_Device, {Set({A})});
    ShaderProgramVariant* broken = new ShaderProgramVariant();
    broken->keywords = Set({kKeywordShadowsCube});
    broken->gpuProgram = new InertGpuProgram();
    program->AddVariant(broken);
    EXPECT_EQ(program->GetVariantCount(), 1);
    EXPECT_EQ(program->GetFailedKeywords(), std::vector<KeywordMask>{Set({kKeywordShadowsCube})});
    EXPECT_TRUE(program->HasVariants());
    program->UpdateShadowKeywordFlag();
    EXPECT_FALSE(program->UsesShadowKeywords());
    ShaderProgramVariant* shadowed = new ShaderProgramVariant();
    shadowed->keywords = Set({kKeywordShadowsDepth});
    program->AddVariant(shadowed);
    program->UpdateShadowKeywordFlag();
    EXPECT_TRUE(program->UsesShadowKeywords());
    program->Release();
}

TEST(ShaderProgramOnNullDevice, ProgramsThatCannotBeUsedStillServe)
{
    RecordingGfxDevice device;
    ShaderProgram program(device, 1, 2);
    ShaderProgramVariant* variant = new ShaderProgramVariant();
    variant->keywords = Set({A});
    program.AddVariant(variant);
    KeywordMask chosen;
    int status = -1;
    EXPECT_EQ(program.GetMatchingVariant(Set({A}), chosen, status), variant);
    EXPECT_EQ(status, ShaderProgram::kStatusOk);
    EXPECT_TRUE(program.GetFailedKeywords().empty());
}
} // namespace
