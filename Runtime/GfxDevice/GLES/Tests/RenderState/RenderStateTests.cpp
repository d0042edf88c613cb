#include "Runtime/GfxDevice/GLES/Tests/Support/GLCallRecorder.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/GLDeviceFixture.h"

#include <array>
#include <cstdint>

namespace {
// The core device on Mesa inside a frame, with a call recorder on its entry points.
class GLRenderStateTest : public GLDeviceFixture
{
protected:
    void SetUp() override
    {
        GLDeviceFixture::SetUp();
        ASSERT_NE(CreateDevice(kGfxRendererOpenGLCore), nullptr);
        m_Device->BeginFrame();
        recorder = std::make_unique<GLCallRecorder>(gl());
    }

    void TearDown() override
    {
        recorder.reset();
        GLDeviceFixture::TearDown();
    }

    GLEntryPoints& gl() { return m_Device->GetApi().gl; }
    bool IsEnabled(GLenum capability) { return gl().glIsEnabled(capability) == GL_TRUE; }
    std::array<GLint, 4> ColorMask()
    {
        std::array<GLint, 4> mask{};
        gl().glGetIntegerv(GL_COLOR_WRITEMASK, mask.data());
        return mask;
    }

    const DeviceBlendState* Blend(uint32_t mask, uint8_t src, uint8_t dst, uint8_t op = kBlendOpAdd)
    {
        BlendStateDesc desc;
        desc.renderTargetWriteMask = mask;
        desc.srcBlend = desc.srcBlendAlpha = src;
        desc.dstBlend = desc.dstBlendAlpha = dst;
        desc.blendOp = desc.blendOpAlpha = op;
        return m_Device->CreateBlendState(desc);
    }
    const DeviceDepthState* Depth(uint8_t func, bool write)
    {
        DepthStateDesc desc;
        desc.depthFunc = func;
        desc.depthWrite = write ? 1 : 0;
        return m_Device->CreateDepthState(desc);
    }
    const DeviceRasterState* Raster(int cull, int bias, float slope)
    {
        RasterStateDesc desc;
        desc.cullMode = cull;
        desc.depthBias = bias;
        desc.slopeScaledDepthBias = slope;
        return m_Device->CreateRasterState(desc);
    }

    std::unique_ptr<GLCallRecorder> recorder;
};

TEST_F(GLRenderStateTest, SameDescriptionGivesOneObjectAndBindingItAgainSendsNothing)
{
    const DeviceBlendState* blend = Blend(15, kBlendSrcAlpha, kBlendOneMinusSrcAlpha);
    EXPECT_EQ(blend, Blend(15, kBlendSrcAlpha, kBlendOneMinusSrcAlpha));
    EXPECT_NE(blend, Blend(15, kBlendOne, kBlendOne));
    EXPECT_EQ(Depth(kFuncLEqual, true), Depth(kFuncLEqual, true));
    EXPECT_NE(Depth(kFuncLEqual, true), Depth(kFuncLEqual, false));
    StencilStateDesc stencilDesc;
    stencilDesc.stencilEnable = 1;
    stencilDesc.writeMask = 0x0F;
    const DeviceStencilState* stencil = m_Device->CreateStencilState(stencilDesc);
    EXPECT_EQ(stencil, m_Device->CreateStencilState(stencilDesc));
    EXPECT_EQ(Raster(kCullFront, 1, 2.0f), Raster(kCullFront, 1, 2.0f));

    m_Device->SetBlendState(blend);
    m_Device->SetDepthState(Depth(kFuncLEqual, true));
    m_Device->SetStencilState(stencil, 3);
    m_Device->SetRasterState(Raster(kCullFront, 1, 2.0f));
    EXPECT_TRUE(IsEnabled(GL_BLEND));
    EXPECT_TRUE(IsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(IsEnabled(GL_STENCIL_TEST));
    EXPECT_EQ(Integer(GL_CULL_FACE_MODE), GL_FRONT);
    EXPECT_EQ(Integer(GL_STENCIL_REF), 3);

    recorder->Clear();
    m_Device->SetBlendState(Blend(15, kBlendSrcAlpha, kBlendOneMinusSrcAlpha));
    m_Device->SetDepthState(Depth(kFuncLEqual, true));
    m_Device->SetStencilState(stencil, 3);
    m_Device->SetRasterState(Raster(kCullFront, 1, 2.0f));
    EXPECT_TRUE(recorder->Calls().empty()) << recorder->Names().front();

    // A new stencil reference alone is sent.
    m_Device->SetStencilState(stencil, 4);
    EXPECT_EQ(Integer(GL_STENCIL_REF), 4);
}

TEST_F(GLRenderStateTest, BlendSendsOnlyTheFieldsThatDiffer)
{
    m_Device->SetBlendState(Blend(15, kBlendOne, kBlendOne));
    recorder->Clear();
    // Same factors, other equation: only the equations go out.
    m_Device->SetBlendState(Blend(15, kBlendOne, kBlendOne, kBlendOpSub));
    EXPECT_EQ(recorder->Count("glBlendFuncSeparate"), 0u);
    EXPECT_EQ(recorder->Count("glBlendEquationSeparate", {GL_FUNC_SUBTRACT, GL_FUNC_SUBTRACT}), 1u);
    EXPECT_EQ(recorder->Count("glColorMask"), 0u);

    // Off, then on again with the same factors: blending comes back with its factors and equations.
    m_Device->SetBlendState(Blend(15, kBlendOne, kBlendZero));
    EXPECT_FALSE(IsEnabled(GL_BLEND));
    recorder->Clear();
    m_Device->SetBlendState(Blend(15, kBlendOne, kBlendOne, kBlendOpSub));
    EXPECT_TRUE(IsEnabled(GL_BLEND));
    EXPECT_EQ(recorder->Count("glBlendFuncSeparate", {GL_ONE, GL_ONE, GL_ONE, GL_ONE}), 1u);
    EXPECT_EQ(recorder->Count("glBlendEquationSeparate"), 1u);
}

TEST_F(GLRenderStateTest, MaskedBlendsShareOneConfigurationSoSwitchingSendsNothing)
{
    m_Device->SetBlendState(Blend(0, kBlendOne, kBlendOne));
    EXPECT_EQ(ColorMask(), (std::array<GLint, 4>{0, 0, 0, 0}));
    EXPECT_FALSE(IsEnabled(GL_BLEND));
    recorder->Clear();
    m_Device->SetBlendState(Blend(0, kBlendSrcAlpha, kBlendOneMinusSrcAlpha));
    m_Device->SetBlendState(Blend(0, kBlendDstColor, kBlendZero, kBlendOpSub));
    EXPECT_TRUE(recorder->Calls().empty()) << recorder->Names().front();
}

TEST_F(GLRenderStateTest, NeverUsedSurfacesMaskColourWritesAndTurnDepthTestingOff)
{
    RenderSurface* color = m_Device->GetBackBufferColorSurface();
    RenderSurface* depth = m_Device->GetBackBufferDepthSurface();
    ASSERT_NE(color, nullptr);
    ASSERT_NE(depth, nullptr);
    const DeviceBlendState* additive = Blend(15, kBlendOne, kBlendOne);
    const DeviceDepthState* lessWrite = Depth(kFuncLess, true);

    color->flags |= kSurfaceCreateNeverUsed;
    depth->flags |= kSurfaceCreateNeverUsed;
    m_Device->SetBlendState(additive);
    m_Device->SetDepthState(lessWrite);
    EXPECT_EQ(ColorMask(), (std::array<GLint, 4>{0, 0, 0, 0}));
    EXPECT_TRUE(IsEnabled(GL_BLEND));
    EXPECT_FALSE(IsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(Integer(GL_DEPTH_WRITEMASK), GL_FALSE);

    color->flags &= ~kSurfaceCreateNeverUsed;
    depth->flags &= ~kSurfaceCreateNeverUsed;
    m_Device->SetBlendState(additive);
    m_Device->SetDepthState(lessWrite);
    EXPECT_EQ(ColorMask(), (std::array<GLint, 4>{1, 1, 1, 1}));
    EXPECT_TRUE(IsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(Integer(GL_DEPTH_FUNC), GL_LESS);
    EXPECT_EQ(Integer(GL_DEPTH_WRITEMASK), GL_TRUE);
}

TEST_F(GLRenderStateTest, DepthBiasOverrideIsAddedToTheRasterBias)
{
    struct Case
    {
        float overrideBias, overrideSlope;
        int bias;
        float slope;
        GLint units, factor;
        bool offsetOn;
    };
    const Case cases[] = {
        {1.5f, 0.0f, 2, 0.0f, 3, 0, true},   // integer part of 3.5
        {-0.5f, 0.0f, 1, 0.0f, 0, 0, false}, // 0.5 truncates to 0: offset off, the values are left
        {0.0f, 0.5f, 0, 1.5f, 0, 2, true},
        {-2.5f, -1.0f, 0, 0.0f, -2, -1, true},
        {0.0f, 0.0f, 4, 0.0f, 4, 0, true},
    };
    for (const Case& c : cases) {
        m_Device->InvalidateState();
        m_Device->SetDepthBiasOverride(c.overrideBias, c.overrideSlope);
        m_Device->SetRasterState(Raster(kCullBack, c.bias, c.slope));
        EXPECT_EQ(IsEnabled(GL_POLYGON_OFFSET_FILL), c.offsetOn) << c.overrideBias << " " << c.bias;
        if (!c.offsetOn)
            continue;
        EXPECT_EQ(Integer(GL_POLYGON_OFFSET_UNITS), c.units) << c.overrideBias << " " << c.bias;
        EXPECT_EQ(Integer(GL_POLYGON_OFFSET_FACTOR), c.factor) << c.overrideSlope << " " << c.slope;
    }
    EXPECT_EQ(recorder->Count("glPolygonOffset", {0, 3}), 1u);
}

TEST_F(GLRenderStateTest, OverridesApplyToTheRequestedRasterStateNotToTheLastVariant)
{
    m_Device->SetRasterState(Raster(kCullBack, 2, 0.0f));
    // Takes effect on the bound state at once, and taking it away again restores the state's own bias.
    m_Device->SetDepthBiasOverride(1.0f, 0.0f);
    EXPECT_EQ(Integer(GL_POLYGON_OFFSET_UNITS), 3);
    m_Device->SetDepthBiasOverride(1.0f, 0.0f);
    EXPECT_EQ(Integer(GL_POLYGON_OFFSET_UNITS), 3);
    m_Device->SetDepthBiasOverride(0.0f, 0.0f);
    EXPECT_EQ(Integer(GL_POLYGON_OFFSET_UNITS), 2);

    m_Device->SetCullModeOverride(kCullOff);
    EXPECT_FALSE(IsEnabled(GL_CULL_FACE));
    m_Device->SetCullModeOverride(kCullUnknown);
    EXPECT_TRUE(IsEnabled(GL_CULL_FACE));
    EXPECT_EQ(Integer(GL_CULL_FACE_MODE), GL_BACK);
}

TEST_F(GLRenderStateTest, CullOverrideEqualToTheCurrentValueSendsNothing)
{
    m_Device->SetRasterState(Raster(kCullBack, 0, 0.0f));
    recorder->Clear();
    m_Device->SetCullModeOverride(kCullUnknown);
    // A different override value that leaves the cull mode as it is sends nothing either.
    m_Device->SetCullModeOverride(kCullBack);
    EXPECT_TRUE(recorder->Calls().empty()) << recorder->Names().front();

    m_Device->SetCullModeOverride(kCullFront);
    EXPECT_EQ(recorder->Count("glCullFace", {GL_FRONT}), 1u);
    recorder->Clear();
    m_Device->SetCullModeOverride(kCullFront);
    m_Device->SetRasterState(Raster(kCullOff, 0, 0.0f));
    EXPECT_TRUE(recorder->Calls().empty()) << recorder->Names().front();
    EXPECT_EQ(Integer(GL_CULL_FACE_MODE), GL_FRONT);
}

TEST_F(GLRenderStateTest, BackfaceFlipAndInvertedWindingChooseTheFrontFace)
{
    struct Case
    {
        bool flip, inverted;
        GLint front;
    };
    const Case cases[] = {
        {false, false, GL_CW},
        {true, false, GL_CCW},
        {false, true, GL_CCW},
        {true, true, GL_CW},
    };
    for (const Case& c : cases) {
        m_Device->SetBackfaceFlip(c.flip);
        m_Device->SetInvertedWinding(c.inverted);
        EXPECT_EQ(Integer(GL_FRONT_FACE), c.front) << c.flip << c.inverted;
    }
    // Setting what is already set sends nothing.
    recorder->Clear();
    m_Device->SetBackfaceFlip(true);
    m_Device->SetInvertedWinding(true);
    EXPECT_EQ(recorder->Count("glFrontFace"), 0u);
}

TEST_F(GLRenderStateTest, ScissorAndSRGBWriteFollowTheResetOfInvalidation)
{
    const RectInt rect{1, 2, 3, 4};
    m_Device->SetScissorRect(rect);
    EXPECT_TRUE(m_Device->IsScissorEnabled());
    EXPECT_TRUE(IsEnabled(GL_SCISSOR_TEST));
    RectInt stored;
    m_Device->GetScissorRect(&stored);
    EXPECT_EQ(stored.x, 1);
    EXPECT_EQ(stored.height, 4);
    m_Device->InvalidateState();
    EXPECT_FALSE(m_Device->IsScissorEnabled());
    m_Device->SetScissorRect(rect);
    EXPECT_TRUE(IsEnabled(GL_SCISSOR_TEST));
    m_Device->DisableScissor();
    EXPECT_FALSE(IsEnabled(GL_SCISSOR_TEST));

    GetGpuCaps().hasSRGBReadWrite = true;
    GetGpuCapsGLES().hasSRGBWriteControl = true;
    m_Device->SetSRGBWrite(true);
    EXPECT_TRUE(m_Device->GetSRGBWrite());
    EXPECT_TRUE(IsEnabled(GL_FRAMEBUFFER_SRGB));
    m_Device->InvalidateState();
    EXPECT_FALSE(IsEnabled(GL_FRAMEBUFFER_SRGB));
    m_Device->SetSRGBWrite(true);
    EXPECT_TRUE(IsEnabled(GL_FRAMEBUFFER_SRGB));
    m_Device->SetSRGBWrite(false);
    EXPECT_FALSE(IsEnabled(GL_FRAMEBUFFER_SRGB));

    // Without control the request is kept but GL is left alone.
    GetGpuCapsGLES().hasSRGBWriteControl = false;
    m_Device->SetSRGBWrite(true);
    EXPECT_FALSE(m_Device->GetSRGBWrite());
    EXPECT_FALSE(IsEnabled(GL_FRAMEBUFFER_SRGB));
}

TEST_F(GLRenderStateTest, ClearUnderMaskingStatesWritesEverythingAndTheVariantsStayCurrent)
{
    GLEntryPoints& g = gl();
    GLApi& api = m_Device->GetApi();
    GLuint texture = 0;
    GLuint framebuffer = 0;
    g.glGenTextures(1, &texture);
    g.glBindTexture(GL_TEXTURE_2D, texture);
    g.glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 4, 4);
    g.glGenFramebuffers(1, &framebuffer);
    api.BindFramebuffer(0, framebuffer);
    g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    ASSERT_EQ(g.glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    const float black[4] = {0, 0, 0, 0};
    m_Device->ClearBoundTarget(1, black, 1.0f, 0);

    const DeviceBlendState* noAlpha = Blend(14, kBlendOne, kBlendZero);
    m_Device->SetBlendState(noAlpha);
    m_Device->SetDepthState(Depth(kFuncLess, false));
    StencilStateDesc stencilDesc;
    stencilDesc.writeMask = 0x0F;
    m_Device->SetStencilState(m_Device->CreateStencilState(stencilDesc), 5);
    EXPECT_EQ(ColorMask(), (std::array<GLint, 4>{1, 1, 1, 0}));

    const float color[4] = {0.25f, 0.5f, 0.75f, 0.5f};
    m_Device->ClearBoundTarget(7, color, 1.0f, 0);
    uint8_t pixel[4] = {};
    api.BindFramebuffer(1, framebuffer);
    g.glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    const int expected[4] = {64, 128, 191, 128};
    for (int channel = 0; channel < 4; ++channel)
        EXPECT_NEAR(pixel[channel], expected[channel], 1) << channel;
    EXPECT_EQ(Integer(GL_DEPTH_WRITEMASK), GL_TRUE);
    EXPECT_EQ(Integer(GL_STENCIL_WRITEMASK), 0xFF);
    // The target has no stencil bits (GL answers the reference clamped to them): the device's record says.
    EXPECT_EQ(m_Device->GetDeviceState().stencilReference, 5);
    EXPECT_EQ(g.glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Later binds compare against the variants: the masked state goes out again.
    recorder->Clear();
    m_Device->SetBlendState(noAlpha);
    EXPECT_EQ(recorder->Count("glColorMask", {1, 1, 1, 0}), 1u);

    api.BindFramebuffer(0, 0);
    api.BindFramebuffer(1, 0);
    g.glDeleteFramebuffers(1, &framebuffer);
    g.glDeleteTextures(1, &texture);
}

TEST_F(GLRenderStateTest, InvalidationAndContextSwitchesBringTheCurrentObjectsBackToTheDefaults)
{
    DeviceStateGLES& state = m_Device->GetDeviceState();
    EXPECT_EQ(GetDeviceStateGLES(), &state);
    m_Device->SetBlendState(Blend(15, kBlendOne, kBlendOne));
    m_Device->SetDepthState(Depth(kFuncLess, true));
    m_Device->SetRasterState(Raster(kCullFront, 0, 0.0f));
    m_Device->SetInvertedWinding(true);
    m_Device->InvalidateState();
    EXPECT_EQ(state.depth, state.defaultDepth);
    EXPECT_EQ(state.blend, state.opaqueBlend);
    EXPECT_EQ(state.stencil, state.stencilOff);
    EXPECT_EQ(state.raster, state.backCullRaster);
    EXPECT_FALSE(state.invertedWinding);

    // GL agrees: binding the same states again sends them again.
    m_Device->SetBlendState(Blend(15, kBlendOne, kBlendOne));
    m_Device->SetDepthState(Depth(kFuncLess, true));
    EXPECT_TRUE(IsEnabled(GL_BLEND));
    EXPECT_TRUE(IsEnabled(GL_DEPTH_TEST));

    m_Device->MakeContextCurrent(GetMasterGraphicsContext().data);
    EXPECT_EQ(state.blend, state.opaqueBlend);
    EXPECT_EQ(state.depth, state.defaultDepth);
    EXPECT_FALSE(IsEnabled(GL_BLEND));
}
} // namespace
