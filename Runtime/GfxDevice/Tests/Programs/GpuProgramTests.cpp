#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
const char kUnrecognised[] = "GpuProgram creation error: shader program type is unrecognised. You might have a "
                             "precompiled shader asset from an old Orbel version.";

class FamilyProgram : public GpuProgram
{
public:
    explicit FamilyProgram(int family) : family(family) {}
    void ApplyGpuProgram(const GpuProgramParamLayout&, const uint8_t*, size_t) override {}
    int family;
};

template <int Family> GpuProgram* MakeProgram(int, const void*, size_t, GpuProgramInfo&)
{
    return new FamilyProgram(Family);
}

class GpuProgramTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetGpuProgramFactory(kGpuProgramFamilyLegacyGL, MakeProgram<kGpuProgramFamilyLegacyGL>);
        SetGpuProgramFactory(kGpuProgramFamilyGL, MakeProgram<kGpuProgramFamilyGL>);
        SetGpuProgramFactory(kGpuProgramFamilyD3D9Vertex, MakeProgram<kGpuProgramFamilyD3D9Vertex>);
        SetGpuProgramFactory(kGpuProgramFamilyD3D9Pixel, MakeProgram<kGpuProgramFamilyD3D9Pixel>);
        SetGpuProgramFactory(kGpuProgramFamilyD3D11, MakeProgram<kGpuProgramFamilyD3D11>);
        SetGpuProgramFactory(kGpuProgramFamilyD3D12, MakeProgram<kGpuProgramFamilyD3D12>);
    }
    void TearDown() override
    {
        for (int family = 0; family < kGpuProgramFamilyCount; ++family)
            SetGpuProgramFactory(family, nullptr);
        SetGfxDevice(nullptr);
    }
};

struct ProgramCase
{
    const char* name;
    GfxRendererKind kind;
    int featureLevelClass;
    int glLevel;
    bool es31Compatibility;
    int type;
    int createdFamily; // -1: no program
    bool unsupported;
};

TEST_F(GpuProgramTest, TypesGoToTheFamilyOfTheDeviceThatTakesThem)
{
    const ProgramCase cases[] = {
        {"Direct3D 9 type on Direct3D 11", kGfxRendererD3D11, 5, 0, false, 9, -1, true},
        {"level-9 program at 9.3", kGfxRendererD3D11, 2, 0, false, 13, kGpuProgramFamilyD3D11, false},
        {"level-9 program at 11.0", kGfxRendererD3D11, 5, 0, false, 13, -1, true},
        {"shader model 5 at 11.0", kGfxRendererD3D11, 5, 0, false, 16, kGpuProgramFamilyD3D11, false},
        {"shader model 4 at 9.3", kGfxRendererD3D11, 2, 0, false, 17, -1, true},
        {"Direct3D 11 type on Direct3D 12", kGfxRendererD3D12, 0, 0, false, 13, kGpuProgramFamilyD3D12, false},
        {"hull program on Direct3D 12", kGfxRendererD3D12, 0, 0, false, 21, kGpuProgramFamilyD3D12, false},
        {"Direct3D 9 vertex", kGfxRendererD3D9, 0, 0, false, 10, kGpuProgramFamilyD3D9Vertex, false},
        {"Direct3D 9 pixel", kGfxRendererD3D9, 0, 0, false, 11, kGpuProgramFamilyD3D9Pixel, false},
        {"legacy OpenGL", kGfxRendererOpenGL, 0, 0, false, 1, kGpuProgramFamilyLegacyGL, false},
        {"legacy OpenGL type on Direct3D 11", kGfxRendererD3D11, 5, 0, false, 1, -1, true},
        {"core 4.3 program on 4.5", kGfxRendererOpenGLCore, 0, 13, false, 8, kGpuProgramFamilyGL, false},
        {"core 4.3 program on 4.1", kGfxRendererOpenGLCore, 0, 9, false, 8, -1, true},
        {"core 4.1 program on 4.1", kGfxRendererOpenGLCore, 0, 9, false, 7, kGpuProgramFamilyGL, false},
        {"ES 3.1 program on ES 3.1", kGfxRendererOpenGLES3x, 0, 3, false, 3, kGpuProgramFamilyGL, false},
        {"extension-pack program on ES 3.1", kGfxRendererOpenGLES3x, 0, 3, false, 2, -1, true},
        // Created through the compatibility capability, but the type check ignores it.
        {"ES program on a compatible desktop", kGfxRendererOpenGLCore, 0, 13, true, 2, kGpuProgramFamilyGL, true},
        {"any type on the null device", kGfxRendererNull, 0, 0, false, 9, -1, false},
        {"foreign API", kGfxRendererD3D11, 5, 0, false, 23, -1, true},
        {"unknown type", kGfxRendererD3D11, 5, 0, false, 25, -1, false},
        {"type 0", kGfxRendererD3D11, 5, 0, false, 0, -1, false},
    };
    for (const ProgramCase& c : cases) {
        SCOPED_TRACE(c.name);
        GpuCaps caps;
        caps.d3d11FeatureLevelClass = c.featureLevelClass;
        caps.glLevel = c.glLevel;
        caps.hasES31Compatibility = c.es31Compatibility;
        RecordingGfxDevice device(&caps);
        device.SetRendererKind(c.kind);
        SetGfxDevice(&device);

        GpuProgramInfo info;
        const uint8_t data[4] = {};
        ReportCapture capture;
        GpuProgram* program = device.CreateGpuProgram(c.type, data, sizeof(data), info);
        const bool reported = capture.Contains(kUnrecognised);

        if (c.createdFamily < 0) {
            EXPECT_EQ(program, nullptr);
        } else {
            ASSERT_NE(program, nullptr);
            EXPECT_EQ(static_cast<FamilyProgram*>(program)->family, c.createdFamily);
            EXPECT_TRUE(program->IsSupported());
        }
        delete program;
        EXPECT_EQ(IsGpuProgramTypeUnsupported(c.type), c.unsupported);
        EXPECT_EQ(reported, c.type == 25 || c.type == 0);
        SetGfxDevice(nullptr);
    }
}

TEST_F(GpuProgramTest, FamilyWithoutABackEndGivesNoProgram)
{
    RecordingGfxDevice device;
    device.SetRendererKind(kGfxRendererD3D9);
    SetGfxDevice(&device);
    SetGpuProgramFactory(kGpuProgramFamilyD3D9Vertex, nullptr);
    GpuProgramInfo info;
    EXPECT_EQ(CreateGpuProgramForType(kGpuProgramD3D9Vertex20, nullptr, 0, info), nullptr);
    EXPECT_FALSE(IsGpuProgramTypeUnsupported(kGpuProgramD3D9Vertex20));
}

TEST_F(GpuProgramTest, ProgramInfoOwnsItsLayoutAndChannelMap)
{
    GpuProgramInfo info;
    EXPECT_EQ(info.GetParamLayout(), nullptr);
    GpuProgramParamLayout* layout = info.CreateParamLayout();
    ShaderChannelMap* channels = info.CreateChannelMap();
    EXPECT_EQ(info.CreateParamLayout(), layout);
    EXPECT_EQ(info.CreateChannelMap(), channels);
    info.Destroy();
    EXPECT_EQ(info.GetParamLayout(), nullptr);
    EXPECT_EQ(info.GetChannelMap(), nullptr);
}

std::vector<uint8_t> TextureBlock(int32_t count, const std::vector<GfxTextureBinding>& bindings)
{
    std::vector<uint8_t> bytes(sizeof(count) + bindings.size() * sizeof(GfxTextureBinding));
    std::memcpy(bytes.data(), &count, sizeof(count));
    if (!bindings.empty())
        std::memcpy(bytes.data() + sizeof(count), bindings.data(), bindings.size() * sizeof(GfxTextureBinding));
    return bytes;
}

TEST(ApplyGpuProgramTexturesTest, BindsTheBlockAndStepsOverIt)
{
    RecordingGfxDevice device;
    const std::vector<uint8_t> two = TextureBlock(2, {{3, 0, 11}, {4, 1, 12}});
    const uint8_t* end = two.data() + two.size();
    EXPECT_EQ(ApplyGpuProgramTextures(two.data(), end, device, 1), end);
    EXPECT_EQ(device.TakeCalls(), (std::vector<std::string>{"SetTextures 1,2 3,0,11 4,1,12"}));

    const std::vector<uint8_t> none = TextureBlock(0, {});
    EXPECT_EQ(ApplyGpuProgramTextures(none.data(), none.data() + none.size(), device, 1), none.data() + 4);
    EXPECT_TRUE(device.GetCalls().empty());

    // A count larger than the bytes that follow binds nothing.
    const std::vector<uint8_t> truncated = TextureBlock(3, {{3, 0, 11}});
    end = truncated.data() + truncated.size();
    EXPECT_EQ(ApplyGpuProgramTextures(truncated.data(), end, device, 1), end);
    EXPECT_TRUE(device.GetCalls().empty());
}

struct IfdefCase
{
    const char* name;
    const char* source;
    const char* expectedResult;
    const char* expectedRest;
};

TEST(ExtractIfdefBlocksTest, KeepsBlockBodiesAndTheTextAroundThem)
{
    const IfdefCase cases[] = {
        {"nested block", "A\n#ifdef VERTEX\nv1\n#if X\nn\n#endif\nv2\n#endif\nB\n", "\nv1\n#if X\nn\n#endif\nv2\n",
         "A\nB\n"},
        {"nested ifdef", "#ifdef VERTEX\n#ifdef FRAGMENT\nf\n#endif\n#endif\n", "\n#ifdef FRAGMENT\nf\n#endif\n", ""},
        {"longer name", "A\n#ifdef VERTEXCOLOR\nc\n#endif\nB", "", "A\n#ifdef VERTEXCOLOR\nc\n#endif\nB"},
        {"longer name, then the name", "#ifdef VERTEXCOLOR\nc\n#endif\n#ifdef VERTEX v\n#endif\nB", " v\n",
         "#ifdef VERTEXCOLOR\nc\n#endif\nB"},
        {"two blocks", "A\n#ifdef VERTEX\na\n#endif\nB\n#ifdef VERTEX\nb\n#endif\nC", "\na\n\nb\n", "A\nB\nC"},
        {"unterminated block", "A\n#ifdef VERTEX\nv\n#endif\nB\n#ifdef VERTEX\nu\n#if X\n#endif\n", "\nv\n",
         "A\nB\n#ifdef VERTEX\nu\n#if X\n#endif\n"},
        {"block right after a block", "#ifdef VERTEX\na\n#endif#ifdef VERTEX\nb\n#endif", "\na\n\nb\n", ""},
        {"name at the very end", "A #ifdef VERTEX", "", "A #ifdef VERTEX"},
        {"endif at the very end", "#ifdef VERTEX\nv#endif", "\nv", ""},
        {"no text", "", "", ""},
    };
    for (const IfdefCase& c : cases) {
        SCOPED_TRACE(c.name);
        EngineString rest = "stale";
        EXPECT_EQ(ExtractIfdefBlocks(c.source, "VERTEX", &rest), c.expectedResult);
        EXPECT_EQ(rest, c.expectedRest);
        EXPECT_EQ(ExtractIfdefBlocks(c.source, "VERTEX", nullptr), c.expectedResult);
    }
}

TEST(ExtractIfdefBlocksTest, StopsAtTheEndOfTheGivenText)
{
    // The view ends inside the block: the "#endif" after it is not part of the text.
    const char source[] = "#ifdef VERTEX\nv\n#endif\n";
    const std::string_view cut(source, 17);
    EngineString rest;
    EXPECT_EQ(ExtractIfdefBlocks(cut, "VERTEX", &rest), "");
    EXPECT_EQ(rest, EngineString(source, 17));
}

TEST(IsArrayParameterNameTest, ArraySizeOrTrailingIndexZero)
{
    struct Case
    {
        const char* name;
        int arraySize;
        bool expected;
        bool expectedIndexZero;
    };
    const Case cases[] = {
        {"_Colors[0]", 1, true, true}, {"_Color", 1, false, false}, {"[0]", 1, false, false},
        {"_Color", 4, true, false},    {"a[0]", 0, true, true},     {"_Colors[1]", 1, false, false},
    };
    for (const Case& c : cases) {
        bool indexZero = !c.expectedIndexZero;
        EXPECT_EQ(IsArrayParameterName(c.name, std::strlen(c.name), c.arraySize, &indexZero), c.expected) << c.name;
        EXPECT_EQ(indexZero, c.expectedIndexZero) << c.name;
        EXPECT_EQ(IsArrayParameterName(c.name, std::strlen(c.name), c.arraySize, nullptr), c.expected) << c.name;
    }
}
} // namespace
