#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/GLES/GLTranslationTables.h"
#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/Tables/TablesFixture.h"
#include "Runtime/GfxDevice/GpuCaps.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {
size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

} // namespace

// Expected values are the registry's numbers, so a wrong name in a table shows even where the names look alike.
TEST_F(GLTablesTest, EveryCompareFunctionConvertsToItsGLValueForDepthAndBothStencilFaces)
{
    const GLenum expected[] = {0x0207, 0x0200, 0x0201, 0x0202, 0x0203, 0x0204, 0x0205, 0x0206, 0x0207};
    for (int function = kFuncDisabled; function <= kFuncAlways; ++function) {
        SCOPED_TRACE(function);
        DepthStateDesc depth;
        depth.depthFunc = static_cast<uint8_t>(function);
        const DepthStateGLES depthState = ConvertDepthState(depth);
        EXPECT_TRUE(depthState.valid);
        EXPECT_EQ(depthState.depthFunc, expected[function]);
        EXPECT_EQ(depthState.sourceState.depthFunc, function);

        StencilStateDesc stencil;
        stencil.stencilFuncFront = static_cast<uint8_t>(function);
        stencil.stencilFuncBack = static_cast<uint8_t>(kFuncAlways - function);
        const StencilStateGLES stencilState = ConvertStencilState(stencil);
        EXPECT_TRUE(stencilState.valid);
        EXPECT_EQ(stencilState.stencilFunc[0], expected[function]);
        EXPECT_EQ(stencilState.stencilFunc[1], expected[kFuncAlways - function]);
    }
}

TEST_F(GLTablesTest, EveryStencilOperationConvertsPerFace)
{
    const GLenum expected[] = {0x1E00, 0, 0x1E01, 0x1E02, 0x1E03, 0x150A, 0x8507, 0x8508};
    for (int op = kStencilOpKeep; op <= kStencilOpDecrWrap; ++op) {
        SCOPED_TRACE(op);
        StencilStateDesc desc;
        desc.stencilPassOpFront = static_cast<uint8_t>(op);
        desc.stencilFailOpBack = static_cast<uint8_t>(op);
        desc.stencilZFailOpFront = static_cast<uint8_t>(kStencilOpDecrWrap - op);
        const StencilStateGLES state = ConvertStencilState(desc);
        EXPECT_EQ(state.stencilPassOp[0], expected[op]);
        EXPECT_EQ(state.stencilPassOp[1], GLenum(GL_KEEP));
        EXPECT_EQ(state.stencilFailOp[1], expected[op]);
        EXPECT_EQ(state.stencilZFailOp[0], expected[kStencilOpDecrWrap - op]);
    }
}

TEST_F(GLTablesTest, EveryBlendFactorConvertsInEachOfTheFourSlots)
{
    const GLenum expected[] = {0, 1, 0x0306, 0x0300, 0x0307, 0x0302, 0x0301, 0x0304, 0x0305, 0x0308, 0x0303};
    for (int factor = kBlendZero; factor <= kBlendOneMinusSrcAlpha; ++factor) {
        SCOPED_TRACE(factor);
        BlendStateDesc desc;
        desc.srcBlend = static_cast<uint8_t>(factor);
        desc.dstBlend = static_cast<uint8_t>(kBlendOneMinusSrcAlpha - factor);
        desc.srcBlendAlpha = static_cast<uint8_t>(factor);
        desc.dstBlendAlpha = static_cast<uint8_t>(kBlendOneMinusSrcAlpha - factor);
        const BlendStateGLES state = ConvertBlendState(desc);
        EXPECT_TRUE(state.valid);
        EXPECT_EQ(state.srcBlend, expected[factor]);
        EXPECT_EQ(state.dstBlend, expected[kBlendOneMinusSrcAlpha - factor]);
        EXPECT_EQ(state.srcBlendAlpha, expected[factor]);
        EXPECT_EQ(state.dstBlendAlpha, expected[kBlendOneMinusSrcAlpha - factor]);
    }
}

TEST_F(GLTablesTest, BlendOperationsSetTheMinMaxAndAdvancedFlags)
{
    struct Case
    {
        int colour, alpha;
        GLenum colourGL, alphaGL;
        bool minMax, advanced;
    };
    const Case cases[] = {
        {kBlendOpAdd, kBlendOpAdd, 0x8006, 0x8006, false, false},
        {22, kBlendOpAdd, 0x9295, 0x8006, false, true},          // screen on colour
        {kBlendOpAdd, kBlendOpMax, 0x8006, 0x8008, true, false}, // max on alpha
        {kBlendOpMin, 35, 0x8007, 0x92B0, true, true},           // both kinds at once
        {21, kBlendOpRevSub, 0x9294, 0x800B, false, true},       // first advanced equation
        {kBlendOpSub, 20, 0x800A, kGLInvalidEnum, false, false}, // a logical operation stays the invalid value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.colour << "/" << c.alpha);
        BlendStateDesc desc;
        desc.blendOp = static_cast<uint8_t>(c.colour);
        desc.blendOpAlpha = static_cast<uint8_t>(c.alpha);
        const BlendStateGLES state = ConvertBlendState(desc);
        EXPECT_TRUE(state.valid);
        EXPECT_EQ(state.blendOp, c.colourGL);
        EXPECT_EQ(state.blendOpAlpha, c.alphaGL);
        EXPECT_EQ(state.isMinMax, c.minMax);
        EXPECT_EQ(state.isAdvanced, c.advanced);
    }
}

// Descriptions reach the device from serialized state: a value past its table must not be read past the table
// or sent, and the report must not flood the log.
TEST_F(GLTablesTest, StateValuesOutsideTheirTablesMakeTheRecordInvalidAndReportOnce)
{
    ReportCapture capture;
    BlendStateDesc blend;
    blend.dstBlendAlpha = 11;
    blend.blendOpAlpha = 36;
    const BlendStateGLES first = ConvertBlendState(blend);
    const BlendStateGLES second = ConvertBlendState(blend);
    DepthStateDesc depth;
    depth.depthFunc = 9;
    const DepthStateGLES depthState = ConvertDepthState(depth);
    StencilStateDesc stencil;
    stencil.stencilZFailOpBack = 8;
    const StencilStateGLES stencilState = ConvertStencilState(stencil);
    const std::string log = capture.Finish();

    EXPECT_FALSE(first.valid);
    EXPECT_FALSE(second.valid);
    EXPECT_EQ(first.srcBlend, GLenum(GL_ONE)); // the values inside their tables still convert
    EXPECT_FALSE(depthState.valid);
    EXPECT_FALSE(stencilState.valid);
    EXPECT_EQ(CountOf(log, "blend factor 11 has no GL value"), 1u);
    EXPECT_EQ(CountOf(log, "blend operation 36 has no GL value"), 1u);
    EXPECT_EQ(CountOf(log, "compare function 9 has no GL value"), 1u);
    EXPECT_EQ(CountOf(log, "stencil operation 8 has no GL value"), 1u);
}

TEST_F(GLTablesTest, GuardedLookupsAnswerInsideTheirTablesAndNothingJustOutside)
{
    struct Case
    {
        const char* name;
        std::function<std::optional<GLenum>(int)> lookup;
        int size;
        GLenum last;
    };
    const Case cases[] = {
        {"shader stage", GetGLShaderStageType, 6, 0x91B9},
        {"compare function", GetGLCompareFunction, 9, 0x0207},
        {"stencil operation", GetGLStencilOperation, 8, 0x8508},
        {"blend factor", GetGLBlendFactor, 11, 0x0303},
        {"blend operation", GetGLBlendEquation, 36, 0x92B0},
        {"primitive topology", GetGLTopology, 6, 0x0000},
        {"colour buffer", GetGLColorBuffer, 11, 0x8CE7},
        {"filter mode", [](int v) { return GetGLMinFilter(v, false); }, 3, kGLInvalidEnum},
        {"filter mode", [](int v) { return GetGLMinFilter(v, true); }, 3, 0x2703},
        {"filter mode", GetGLMagFilter, 3, 0x2601},
        {"wrap mode", GetGLWrapMode, 2, 0x812F},
        {"blit mask", GetGLBlitMask, 4, 0x4100},
        {"capability bit", GetGLCapability, 27, 0x8642},
        {"memory barrier", GetGLMemoryBarrierBit, 13, 0x2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearReportedMessagesOnce(); // three cases share the filter-mode name
        ReportCapture capture;
        EXPECT_EQ(c.lookup(c.size - 1), std::optional<GLenum>(c.last));
        EXPECT_EQ(c.lookup(c.size), std::nullopt);
        EXPECT_EQ(c.lookup(-1), std::nullopt);
        const std::string log = capture.Finish();
        EXPECT_NE(log.find(std::string(c.name) + " " + std::to_string(c.size) + " has no GL value"), std::string::npos);
        EXPECT_NE(log.find(std::string(c.name) + " -1 has no GL value"), std::string::npos);
    }
}

TEST_F(GLTablesTest, InvalidRowsStayInTheTablesButAreNotSendable)
{
    EXPECT_EQ(GetGLTopology(kPrimitiveQuads), std::optional<GLenum>(kGLInvalidEnum));
    EXPECT_FALSE(IsSendable(GetGLTopology(kPrimitiveQuads)));
    EXPECT_TRUE(IsSendable(GetGLTopology(kPrimitiveTriangles))); // GL_TRIANGLES is 0 and still a value
    EXPECT_EQ(GetGLColorBuffer(1), std::optional<GLenum>(kGLInvalidEnum));
    for (int blendOp = 5; blendOp <= 20; ++blendOp)
        EXPECT_FALSE(IsSendable(GetGLBlendEquation(blendOp))) << blendOp;
    ReportCapture capture;
    EXPECT_FALSE(IsSendable(GetGLBlendEquation(40)));
}

// Without mip levels only point and bilinear exist; the device reduces trilinear before it sets sampling.
TEST_F(GLTablesTest, MinificationFiltersDependOnMipLevels)
{
    EXPECT_EQ(GetGLMinFilter(0, false), std::optional<GLenum>(0x2600));
    EXPECT_EQ(GetGLMinFilter(1, false), std::optional<GLenum>(0x2601));
    EXPECT_FALSE(IsSendable(GetGLMinFilter(2, false)));
    EXPECT_EQ(GetGLMinFilter(0, true), std::optional<GLenum>(0x2700));
    EXPECT_EQ(GetGLMinFilter(1, true), std::optional<GLenum>(0x2701));
    EXPECT_EQ(GetGLMinFilter(2, true), std::optional<GLenum>(0x2703));
    EXPECT_EQ(GetGLMagFilter(2), std::optional<GLenum>(0x2601));

    // The reduction the device makes before it sets sampling: every request then has a value to send.
    for (int filter = 0; filter < 3; ++filter) {
        for (bool mips : {false, true}) {
            const int reduced = GetFilterForMipLevels(filter, mips);
            EXPECT_TRUE(IsSendable(GetGLMinFilter(reduced, mips))) << filter << " " << mips;
            EXPECT_EQ(reduced, !mips && filter == 2 ? 1 : filter);
        }
    }
}

TEST_F(GLTablesTest, ShaderStagesHaveTypesLogNamesAndAReverseLookup)
{
    const GLenum types[] = {0x8B31, 0x8E88, 0x8E87, 0x8DD9, 0x8B30, 0x91B9};
    const char* names[] = {"vertex shader",
                           "tessellation control shader",
                           "tessellation evaluation shader",
                           "geometry evaluation shader",
                           "fragment evaluation shader",
                           "compute evaluation shader"};
    for (int stage = 0; stage < kGLShaderStageCount; ++stage) {
        EXPECT_EQ(GetGLShaderStageType(stage), std::optional<GLenum>(types[stage]));
        EXPECT_STREQ(GetShaderStageName(stage), names[stage]);
        EXPECT_EQ(GetShaderStageOfGLType(types[stage]), stage);
    }
    EXPECT_EQ(GetShaderStageOfGLType(GL_TEXTURE_2D), -1);
    EXPECT_EQ(GetShaderStageOfGLType(kGLInvalidEnum), -1);
    EXPECT_STREQ(GetShaderStageName(6), "");
    EXPECT_STREQ(GetShaderStageName(-1), "");
}

TEST_F(GLTablesTest, SwizzleModesGiveTheirFourSources)
{
    struct Case
    {
        int mode;
        GLenum r, g, b, a;
    };
    const Case cases[] = {
        {kGLSwizzleNone, GL_ZERO, GL_ZERO, GL_ZERO, GL_ONE},   {kGLSwizzleR, GL_RED, GL_ZERO, GL_ZERO, GL_ONE},
        {kGLSwizzleRG, GL_RED, GL_GREEN, GL_ZERO, GL_ONE},     {kGLSwizzleRGB, GL_RED, GL_GREEN, GL_BLUE, GL_ONE},
        {kGLSwizzleRGBA, GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, {kGLSwizzleBGR, GL_BLUE, GL_GREEN, GL_RED, GL_ONE},
        {kGLSwizzleBGRA, GL_BLUE, GL_GREEN, GL_RED, GL_ALPHA}, {kGLSwizzleAlpha, GL_ZERO, GL_ZERO, GL_ZERO, GL_RED},
        {kGLSwizzleARGB, GL_ALPHA, GL_RED, GL_GREEN, GL_BLUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const GLenum* sources = GetGLSwizzle(c.mode);
        ASSERT_NE(sources, nullptr);
        EXPECT_EQ(sources[0], c.r);
        EXPECT_EQ(sources[1], c.g);
        EXPECT_EQ(sources[2], c.b);
        EXPECT_EQ(sources[3], c.a);
    }
    ReportCapture capture;
    EXPECT_EQ(GetGLSwizzle(kGLSwizzleModeCount), nullptr);
    EXPECT_TRUE(capture.Contains("swizzle mode 9 has no GL value"));
}

TEST_F(GLTablesTest, CapabilityAndBarrierTablesFollowTheEnableBitsAndBarrierIndices)
{
    EXPECT_EQ(GetGLCapability(kGLCapBlend), std::optional<GLenum>(0x0BE2));
    EXPECT_EQ(GetGLCapability(kGLCapDepthTest), std::optional<GLenum>(0x0B71));
    EXPECT_EQ(GetGLCapability(kGLCapFramebufferSRGB), std::optional<GLenum>(0x8DB9));
    EXPECT_EQ(GetGLCapability(kGLCapScissorTest), std::optional<GLenum>(0x0C11));
    EXPECT_EQ(GetGLCapability(kGLCapStencilTest), std::optional<GLenum>(0x0B90));
    GLbitfield all = 0;
    for (int index = 0; index < 13; ++index)
        all |= *GetGLMemoryBarrierBit(index);
    EXPECT_EQ(all, GLbitfield(0x3FFF) & ~GLbitfield(0x10)); // thirteen distinct bits, 0x10 is not among them
    EXPECT_EQ(GetGLBlitMask(3), std::optional<GLenum>(0x4100));
}

// The ES names come from the registry, not from the installed core header.
TEST_F(GLTablesTest, ESOnlyNamesHaveTheirRegistryValues)
{
    EXPECT_EQ(GL_SRGB_EXT, 0x8C40);
    EXPECT_EQ(GL_SRGB_ALPHA_EXT, 0x8C42);
    EXPECT_EQ(GL_BGRA_EXT, 0x80E1);
    EXPECT_EQ(GL_BGRA8_EXT, 0x93A1);
    EXPECT_EQ(GL_HALF_FLOAT_OES, 0x8D61);
    EXPECT_EQ(GL_ETC1_RGB8_OES, 0x8D64);
    EXPECT_EQ(GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 0x8C00);
    EXPECT_EQ(GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 0x8C03);
    EXPECT_EQ(GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT, 0x8A57);
    EXPECT_EQ(GL_ATC_RGB_AMD, 0x8C92);
    EXPECT_EQ(GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, 0x87EE);
    EXPECT_EQ(GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, 0x8C4F);
    EXPECT_EQ(GL_DEPTH_COMPONENT16_NONLINEAR_NV, 0x8E2C);
    EXPECT_EQ(GL_COVERAGE_COMPONENT4_NV, 0x8ED1);
}

namespace {
GLTranslationTables BuildTables(int level, const GpuCapsGLES& capsGLES, bool has3D = true)
{
    GpuCaps caps;
    caps.Initialize();
    caps.has3DTexture = has3D;
    GLTranslationTables tables;
    tables.Build(caps, capsGLES, level);
    return tables;
}
} // namespace

TEST_F(GLTablesTest, TargetsFollowFramebufferBlitAnd3DTextures)
{
    GpuCapsGLES blit;
    blit.hasMultisampleResolve = true;
    const GLTranslationTables separate = BuildTables(13, blit);
    EXPECT_EQ(separate.GetTarget(kGLTargetDrawFramebuffer), std::optional<GLenum>(0x8CA9));
    EXPECT_EQ(separate.GetTarget(kGLTargetReadFramebuffer), std::optional<GLenum>(0x8CA8));
    EXPECT_EQ(separate.GetTarget(kGLTargetTexture2D), std::optional<GLenum>(0x0DE1));
    EXPECT_EQ(separate.GetTarget(kGLTargetTexture3D), std::optional<GLenum>(0x806F));
    EXPECT_EQ(separate.GetTarget(kGLTargetTextureCube), std::optional<GLenum>(0x8513));

    // One framebuffer target serves both; a 3D texture then fails inside GL, as it must on such a context.
    const GLTranslationTables shared = BuildTables(1, GpuCapsGLES(), false);
    EXPECT_EQ(shared.GetTarget(kGLTargetDrawFramebuffer), std::optional<GLenum>(0x8D40));
    EXPECT_EQ(shared.GetTarget(kGLTargetReadFramebuffer), std::optional<GLenum>(0x8D40));
    EXPECT_EQ(shared.GetTarget(kGLTargetTexture3D), std::optional<GLenum>(kGLInvalidEnum));

    ReportCapture capture;
    EXPECT_EQ(shared.GetTarget(kGLTargetCount), std::nullopt);
}

// A table record built again (another device, another level or context) gets that device's values, not the
// ones of whichever device built first.
TEST_F(GLTablesTest, RebuildingForAnotherDeviceRecomputesEveryContextDependentTable)
{
    GpuCapsGLES khr;
    khr.hasKHRDebug = true;
    khr.hasMultisampleResolve = true;
    GLTranslationTables tables = BuildTables(1, GpuCapsGLES());
    EXPECT_EQ(tables.GetVertexComponentType(1), std::optional<GLenum>(0x8D61));
    EXPECT_EQ(tables.GetObjectLabelIdentifier(kGLObjectBuffer), std::optional<GLenum>(0x9151));
    EXPECT_EQ(tables.GetObjectLabelIdentifier(kGLObjectProgramPipeline), std::optional<GLenum>(0x8A4F));

    GpuCaps caps;
    caps.Initialize();
    tables.Build(caps, khr, 13);
    EXPECT_EQ(tables.GetVertexComponentType(1), std::optional<GLenum>(0x140B));
    EXPECT_EQ(tables.GetObjectLabelIdentifier(kGLObjectBuffer), std::optional<GLenum>(0x82E0));
    EXPECT_EQ(tables.GetObjectLabelIdentifier(kGLObjectProgramPipeline), std::optional<GLenum>(0x82E4));
    EXPECT_EQ(tables.GetTarget(kGLTargetReadFramebuffer), std::optional<GLenum>(0x8CA8));
}

TEST_F(GLTablesTest, VertexTypesBufferTargetsAndLabelsCoverTheirIndices)
{
    const GLTranslationTables tables = BuildTables(13, GpuCapsGLES());
    const GLenum vertexTypes[] = {0x1406, 0x140B, 0x1401, 0x1400, 0x1405};
    for (int format = 0; format < kGLVertexChannelFormatCount; ++format)
        EXPECT_EQ(tables.GetVertexComponentType(format), std::optional<GLenum>(vertexTypes[format])) << format;
    const GLenum bufferTargets[] = {0x8893, 0x8892, 0x8F37, 0x8F36, 0x88EB, 0x88EC, 0x90EE,
                                    0x8F3F, 0x80EE, 0x9192, 0x8A11, 0x8C8E, 0x90D2, 0x92C0};
    for (int target = 0; target < kGLBufferTargetCount; ++target)
        EXPECT_EQ(tables.GetBufferTarget(target), std::optional<GLenum>(bufferTargets[target])) << target;
    const GLenum fixedLabels[] = {0x8E22, 0x82E6, 0x1702, 0x8D41, 0x8D40};
    for (int kind = kGLObjectTransformFeedback; kind < kGLObjectKindCount; ++kind)
        EXPECT_EQ(tables.GetObjectLabelIdentifier(kind), std::optional<GLenum>(fixedLabels[kind - 6])) << kind;

    ReportCapture capture;
    EXPECT_EQ(tables.GetVertexComponentType(kGLVertexChannelFormatCount), std::nullopt);
    EXPECT_EQ(tables.GetBufferTarget(kGLBufferTargetCount), std::nullopt);
    EXPECT_EQ(tables.GetObjectLabelIdentifier(-1), std::nullopt);
}
