#include "CompiledRecordWriter.h"
#include "ProgramTestSupport.h"
#include "Runtime/Foundation/Compression/Compressor.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderProgramBuilder.h"

#include <gtest/gtest.h>

#include <lz4.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace compiled_program_tests {

namespace {

TEST(CompiledBlock, LookupFailsOutsideTheTable)
{
    const std::vector<uint8_t> empty = CompiledBlock({});
    const std::vector<uint8_t> one = CompiledBlock({MinimalRecord(15, "abc")});
    const uint8_t* data = nullptr;
    size_t size = 0;
    EXPECT_FALSE(LookupCompiledSubProgram(empty.data(), empty.size(), 0, data, size));
    EXPECT_FALSE(LookupCompiledSubProgram(one.data(), one.size(), 1, data, size));
    EXPECT_FALSE(LookupCompiledSubProgram(nullptr, 0, 0, data, size));
    ASSERT_TRUE(LookupCompiledSubProgram(one.data(), one.size(), 0, data, size));
    EXPECT_EQ(data, one.data() + 12);
    EXPECT_EQ(size, one.size() - 12);

    // An entry whose bytes lie past the block.
    std::vector<uint8_t> cut = one;
    cut.resize(cut.size() - 1);
    EXPECT_FALSE(LookupCompiledSubProgram(cut.data(), cut.size(), 0, data, size));
    // A count that promises more entries than the block holds.
    CompiledRecordWriter lying;
    lying.Word(1000);
    EXPECT_FALSE(LookupCompiledSubProgram(lying.bytes.data(), lying.bytes.size(), 5, data, size));
}

TEST(CompiledRecord, ReadsEveryPart)
{
    CompiledRecordWriter writer;
    writer.Header(16, {"FOG_ON"}, "ABCDE"); // a length of 5 takes 8 bytes
    writer.Word(0x4).Word(2).Word(1).Word(3).Word(2).Word(0xFFFFFFFF);
    writer.Word(2);
    writer.Text("$Globals").Word(64).Word(1).Parameter("_Color", 0, 1, 4, 0, 0);
    writer.Text("Block").Word(20).Word(2).Parameter("_Value", 3, 1, 2, 0, 4).Parameter("_Matrix", 0, 4, 4, 1, 16);
    writer.Word(4);
    writer.Resource("_MainTex", 0, 1, 0xFFFFFF02).Resource("_Volume", 0, 2, 0x00000303);
    writer.Resource("Block", 1, 5, 0).Resource("_Data", 2, 7, 0);

    const std::unique_ptr<ShaderSubProgram> record = ReadBinarySubProgram(writer.bytes.data(), writer.bytes.size());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->programType, 16);
    EXPECT_EQ(record->code, "ABCDE");
    EXPECT_TRUE(record->keywords.test(static_cast<size_t>(ShaderKeywordMap::GetOrCreate("FOG_ON"))));
    EXPECT_EQ(record->bindings.sources[3], 1);
    EXPECT_EQ(record->bindings.targetMask, 1u << 3);
    EXPECT_EQ(record->bindings.sourceMask, 0x4u | 0x2u | 0x4u);
    // Group 0 is the global list whatever its name and size.
    ASSERT_EQ(record->values.size(), 1u);
    EXPECT_EQ(record->values[0].name, "_Color");
    ASSERT_EQ(record->constantBuffers.size(), 1u);
    EXPECT_EQ(record->constantBuffers[0].name, "Block");
    EXPECT_EQ(record->constantBuffers[0].size, 20);
    ASSERT_EQ(record->constantBuffers[0].values.size(), 1u);
    EXPECT_EQ(record->constantBuffers[0].values[0].columns, 2);
    ASSERT_EQ(record->constantBuffers[0].matrices.size(), 1u);
    EXPECT_EQ(record->constantBuffers[0].matrices[0].rows, 4);
    ASSERT_EQ(record->textures.size(), 2u);
    EXPECT_EQ(record->textures[0].dimension, 2);
    EXPECT_EQ(record->textures[0].samplerUnit, -1);
    EXPECT_EQ(record->textures[1].dimension, 3);
    EXPECT_EQ(record->textures[1].samplerUnit, 3);
    ASSERT_EQ(record->constantBufferBindings.size(), 1u);
    EXPECT_EQ(record->constantBufferBindings[0].index, 5);
    ASSERT_EQ(record->buffers.size(), 1u);
    EXPECT_EQ(record->buffers[0].index, 7);

    // Every shorter prefix ends early and is rejected whole, the cut last resource among them.
    for (size_t size = 0; size < writer.bytes.size(); size += 1)
        EXPECT_FALSE(ReadBinarySubProgram(writer.bytes.data(), size)) << size;
}

TEST(CompiledRecord, RejectsBadHeadersAndTargets)
{
    std::vector<uint8_t> record = MinimalRecord(15, "");
    record.resize(23);
    EXPECT_FALSE(ReadBinarySubProgram(record.data(), record.size()));

    std::vector<uint8_t> otherMagic = MinimalRecord(15, "x");
    otherMagic[0] ^= 1;
    EXPECT_FALSE(ReadBinarySubProgram(otherMagic.data(), otherMagic.size()));

    // A string length past the end.
    CompiledRecordWriter longText;
    longText.Header(15, {}, "").Word(0).Word(0).Word(0).Word(1).Word(0xFFFFFFF0);
    EXPECT_FALSE(ReadBinarySubProgram(longText.bytes.data(), longText.bytes.size()));

    for (const uint32_t target : {28u, 0xFFFFFFFEu}) {
        CompiledRecordWriter binding;
        binding.Header(15, {}, "").Word(0).Word(1).Word(0).Word(target).Word(0).Word(0);
        EXPECT_FALSE(ReadBinarySubProgram(binding.bytes.data(), binding.bytes.size())) << target;
    }
}

TEST(CompiledBlock, DecompressesOnlyToTheStatedSize)
{
    const std::vector<uint8_t> block = CompiledBlock({MinimalRecord(15, std::string(300, 'a'))});
    std::vector<char> packed(static_cast<size_t>(LZ4_compressBound(static_cast<int>(block.size()))));
    const int packedSize = LZ4_compress_default(reinterpret_cast<const char*>(block.data()), packed.data(),
                                                static_cast<int>(block.size()), static_cast<int>(packed.size()));
    ASSERT_GT(packedSize, 0);
    const auto* stored = reinterpret_cast<const uint8_t*>(packed.data());
    const size_t storedSize = static_cast<size_t>(packedSize);

    dynamic_array<uint8_t> out;
    ASSERT_TRUE(DecompressSubProgramBlob(stored, storedSize, static_cast<uint32_t>(block.size()), out));
    EXPECT_TRUE(std::equal(block.begin(), block.end(), out.begin(), out.end()));

    for (const uint32_t wrong :
         {static_cast<uint32_t>(block.size() - 1), static_cast<uint32_t>(block.size() + 1), 0u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(DecompressSubProgramBlob(stored, storedSize, wrong, out)) << wrong;
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(out.capacity(), 0u);
    }
    EXPECT_FALSE(DecompressSubProgramBlob(stored, 0, static_cast<uint32_t>(block.size()), out));
}

TEST(SubProgramSelection, FollowsTheRendererAndLevel)
{
    const std::vector<std::string> none;
    const std::vector<std::string> glNames = {"glcore"};
    struct Case
    {
        int renderer;
        int level;
        const char* name;
        const std::vector<std::string>* names;
        bool skipped;
    };
    const Case cases[] = {
        {kGfxRendererD3D11, 3, "d3d11", &none, false},
        {kGfxRendererD3D11, 3, "d3d11_9x", &none, false},
        {kGfxRendererD3D11, 3, "d3d9", &none, true},
        {kGfxRendererD3D11, 2, "d3d11", &none, true},
        {kGfxRendererD3D11, 2, "d3d11_9x", &none, false},
        {kGfxRendererD3D11, 2, "", &none, false},
        {kGfxRendererOpenGL, 0, "opengl", &none, false},
        {kGfxRendererOpenGLCore, 0, "opengl", &none, true},
        {kGfxRendererOpenGLCore, 0, "opengl", &glNames, true},
        {kGfxRendererOpenGLCore, 0, "glcore", &glNames, false},
        {kGfxRendererOpenGLES20, 0, "gles_glcore", &glNames, false},
        {kGfxRendererD3D9, 0, "d3d9", &none, false},
        {kGfxRendererPS4, 0, "d3d11", &none, true},
        {kGfxRendererMetal, 0, "anything", &none, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SkipSubProgram(c.renderer, c.name, c.level, *c.names), c.skipped) << c.renderer << " " << c.name;
}

// A device program that reports itself unsupported.
class UnsupportedProgram : public AcceptedGpuProgram
{
public:
    UnsupportedProgram() { m_NotSupported = 1; }
};

int g_ProgramsMade = 0;

// Accepts code that starts with "OK"; anything else makes a program that reports itself unsupported.
GpuProgram* MakeTestProgram(int, const void* data, size_t size, GpuProgramInfo&)
{
    ++g_ProgramsMade;
    if (size >= 2 && std::memcmp(data, "OK", 2) == 0)
        return new AcceptedGpuProgram();
    return new UnsupportedProgram();
}

// A Direct3D 11 device at capability level 3, current while the test runs, that takes test programs.
class CompiledPrograms : public testing::Test
{
protected:
    CompiledPrograms() : m_Device(&Caps()) { m_Device.SetRendererKind(kGfxRendererD3D11); }

    static GpuCaps& Caps()
    {
        static GpuCaps caps;
        caps.d3d11FeatureLevelClass = 3;
        return caps;
    }

    void SetUp() override
    {
        InitializeFastPropertyNames();
        SetRealGfxDevice(&m_Device);
        SetGpuProgramFactory(kGpuProgramFamilyD3D11, MakeTestProgram);
        g_ProgramsMade = 0;
    }
    void TearDown() override
    {
        SetGpuProgramFactory(kGpuProgramFamilyD3D11, nullptr);
        SetRealGfxDevice(nullptr);
        CleanupFastPropertyNames();
    }

    RecordingGfxDevice m_Device;
};

TEST_F(CompiledPrograms, VariantTakesTheCompiledRecord)
{
    CompiledRecordWriter compiled;
    compiled.Header(kGpuProgramD3D11Vertex40, {}, "OK-compiled").Word(0xFFFFFF02).Word(0);
    compiled.Word(4).Text("").Word(0).Word(0).Text("Block").Word(20).Word(1).Parameter("_Tint", 0, 1, 4, 0, 0);
    compiled.Text("Huge").Word(0x7FFFFFFF).Word(0).Text("Negative").Word(0xFFFFFFF0).Word(0);
    compiled.Word(1).Resource("Block", 1, 2, 0);
    const std::vector<uint8_t> block = CompiledBlock({compiled.bytes});
    const ShaderProgramSource source{"Test/Shader", 7, block.data(), block.size()};

    ShaderSubProgram text;
    text.compiledProgramIndex = 0;
    ShaderPropertyNameSet used;
    const std::unique_ptr<ShaderProgramVariant> variant = CreateProgramVariant(m_Device, text, used, &source);
    ASSERT_TRUE(variant);
    EXPECT_EQ(variant->code, "OK-compiled");
    EXPECT_EQ(variant->shaderName, "Test/Shader");
    const GpuProgramParamLayout* layout = variant->programInfo.GetParamLayout();
    ASSERT_TRUE(layout);
    ASSERT_EQ(layout->GetConstantBuffers().size(), 3u);
    EXPECT_EQ(layout->GetConstantBuffers()[0].size, 32);
    // Sizes stay within one constant buffer's reach.
    EXPECT_EQ(layout->GetConstantBuffers()[1].size, 65536);
    EXPECT_EQ(layout->GetConstantBuffers()[2].size, 0);
    EXPECT_EQ(layout->GetConstantBuffers()[0].bindSlot, 2);
    EXPECT_EQ(used.size(), 1u); // the parameter; buffer names are not read as properties
    // Nothing bound: position feeds input 0.
    ASSERT_TRUE(variant->programInfo.GetChannelMap());
    EXPECT_EQ(variant->programInfo.GetChannelMap()->targetMap, 1u);
    // Channel bits past the mesh channels are dropped.
    EXPECT_EQ(variant->programInfo.GetChannelMap()->sourceMap, 0x3u);

    CreateVariantGpuProgram(m_Device, *variant, nullptr);
    ASSERT_TRUE(variant->gpuProgram);
    EXPECT_TRUE(variant->gpuProgramValid);
    EXPECT_EQ(variant->gpuProgramType, kGpuProgramD3D11Vertex40);
    EXPECT_TRUE(variant->code.empty());
    EXPECT_TRUE(variant->shaderName.empty());
    GpuProgram* made = variant->gpuProgram;
    CreateVariantGpuProgram(m_Device, *variant, nullptr);
    EXPECT_EQ(variant->gpuProgram, made);
    EXPECT_EQ(g_ProgramsMade, 1);
    m_Device.DeleteGpuProgram(variant->gpuProgram);
}

TEST_F(CompiledPrograms, BadCompiledDataFallsBackToTheTextRecord)
{
    std::vector<uint8_t> cut = MinimalRecord(kGpuProgramD3D11Vertex40, "OK");
    cut.resize(cut.size() - 2);
    const std::vector<uint8_t> block = CompiledBlock({cut});
    const ShaderProgramSource source{"Broken", 3, block.data(), block.size()};
    struct Case
    {
        int index;
        const char* warning;
    };
    const Case cases[] = {
        {0, "Failed to load GpuProgram from binary shader data in 'Broken'."},
        {1, "Failed to find expected binary shader data in 'Broken'."},
    };
    for (const Case& c : cases) {
        ShaderSubProgram text;
        text.programType = kGpuProgramD3D11Vertex40;
        text.code = "OK-text";
        text.compiledProgramIndex = c.index;
        ShaderPropertyNameSet used;
        ReportCapture capture;
        const std::unique_ptr<ShaderProgramVariant> variant = CreateProgramVariant(m_Device, text, used, &source);
        ASSERT_TRUE(variant);
        EXPECT_EQ(variant->code, "OK-text");
        EXPECT_TRUE(capture.Contains(c.warning)) << capture.Finish();
    }
}

TEST_F(CompiledPrograms, UnusableTypesGiveNoVariant)
{
    const std::vector<uint8_t> block = CompiledBlock({MinimalRecord(kGpuProgramD3D9Pixel30, "OK")});
    const ShaderProgramSource source{"Old", 1, block.data(), block.size()};
    ShaderSubProgram text;
    text.compiledProgramIndex = 0;
    ShaderPropertyNameSet used;
    {
        ReportCapture capture;
        EXPECT_FALSE(CreateProgramVariant(m_Device, text, used, &source));
        EXPECT_EQ(capture.Finish(), "");
    }
    text.compiledProgramIndex = -1;
    text.programType = 99;
    ReportCapture capture;
    EXPECT_FALSE(CreateProgramVariant(m_Device, text, used, nullptr));
    EXPECT_TRUE(capture.Contains("Failed to create a shader variant in '<unknown shader>'. You probably have "
                                 "precompiled shader asset from an old Orbel version."));
}

TEST_F(CompiledPrograms, StageProgramsMakeOnlyTheFirstProgram)
{
    std::vector<std::unique_ptr<ShaderSubProgram>> records;
    for (const char* code : {"OK-first", "OK-second", "OK-shadows"}) {
        auto record = std::make_unique<ShaderSubProgram>();
        record->programType = kGpuProgramD3D11Fragment40;
        record->code = code;
        records.push_back(std::move(record));
    }
    records[1]->keywords.set(static_cast<size_t>(ShaderKeywordMap::GetOrCreate("SECOND")));
    records[2]->keywords.set(11); // needs native shadow maps, which this device lacks
    ShaderPropertyNameSet used;
    ShaderProgram* program = BuildStagePrograms(m_Device, records, 2, -1, used, nullptr);
    ASSERT_EQ(program->GetVariantCount(), 2);
    EXPECT_EQ(g_ProgramsMade, 1);
    EXPECT_TRUE(program->GetVariant(0)->gpuProgram);
    EXPECT_FALSE(program->GetVariant(1)->gpuProgram);

    // The second is made when first chosen.
    KeywordMask chosen;
    int status = 0;
    ShaderProgramVariant* second = program->GetMatchingVariant(records[1]->keywords, chosen, status);
    ASSERT_EQ(second, program->GetVariant(1));
    EXPECT_TRUE(second->gpuProgram);
    EXPECT_EQ(g_ProgramsMade, 2);
    program->Release();
}

TEST(ParamLayout, CopiesAreDeepAndOwned)
{
    InitializeFastPropertyNames();
    GpuProgramParamLayout fresh;
    for (const BuiltinMatrixParam& param : fresh.GetBuiltinMatrixParams().params)
        EXPECT_EQ(param.offset, -1);
    EXPECT_EQ(fresh.GetState(), GpuProgramParamLayout::kEmpty);

    GpuProgramParamLayout source;
    for (const char* buffer : {"A", "B"}) {
        const int index = source.AddConstantBuffer(buffer, 48, -1);
        for (const char* name : {"_X", "_Y", "_Z"})
            source.AddVectorParam(name, 0, 0, 4, index, nullptr);
    }
    source.AddImageParam(4, 1);
    source.AddCounterBuffer(3);

    GpuProgramParamLayout copy;
    for (int i = 0; i < 5; ++i)
        copy.AddConstantBuffer("Old", 16, -1);
    copy = source;
    ASSERT_EQ(copy.GetConstantBuffers().size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(copy.GetConstantBuffers()[i].values.size(), 3u);
        EXPECT_NE(copy.GetConstantBuffers()[i].values.data(), source.GetConstantBuffers()[i].values.data());
        EXPECT_TRUE(copy.GetConstantBuffers()[i].values.owns_data());
    }
    EXPECT_EQ(copy.GetImageParams().size(), 1u);
    EXPECT_EQ(copy.GetCounterBuffers().size(), 1u);
    EXPECT_EQ(copy.GetState(), source.GetState());

    GpuProgramParamLayout& self = copy;
    copy = self;
    EXPECT_EQ(copy.GetConstantBuffers().size(), 2u);
    EXPECT_EQ(copy.GetConstantBuffers()[1].values.size(), 3u);
    CleanupFastPropertyNames();
}

} // namespace

namespace {

std::vector<uint8_t> ReadCorpusFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The fuzz seeds and kept findings: none may crash, and the well-formed seeds read in full.
TEST(CompiledCorpus, ReplaysEveryInput)
{
    const std::filesystem::path corpus(ORBEL_COMPILED_SUBPROGRAM_CORPUS);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        const std::vector<uint8_t> input = ReadCorpusFile(entry.path());
        ++files;
        ReadBinarySubProgram(input.data(), input.size());
        if (input.size() < 4)
            continue;
        dynamic_array<uint8_t> blob;
        const bool unpacked =
            DecompressSubProgramBlob(input.data() + 4, input.size() - 4, ReadCompiledWord(input.data()), blob);
        const std::string name = entry.path().filename().string();
        if (name == "block.bin") {
            ASSERT_TRUE(unpacked);
            for (uint32_t index = 0; index < 2; ++index) {
                const uint8_t* record = nullptr;
                size_t size = 0;
                ASSERT_TRUE(LookupCompiledSubProgram(blob.data(), blob.size(), index, record, size));
                EXPECT_TRUE(ReadBinarySubProgram(record, size)) << index;
            }
        } else if (name == "wrong-size.bin") {
            EXPECT_FALSE(unpacked);
            EXPECT_TRUE(blob.empty());
        } else if (name == "record.bin") {
            EXPECT_TRUE(ReadBinarySubProgram(input.data(), input.size()));
        }
    }
    EXPECT_GE(files, 4);
}

} // namespace

} // namespace compiled_program_tests
