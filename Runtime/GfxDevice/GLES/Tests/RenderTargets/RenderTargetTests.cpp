#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GLES/ContextStateGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/GLCallRecorder.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/GLTextureDeviceFixture.h"
#include "Runtime/GfxDevice/Image.h"
#include "Runtime/GfxDevice/TextureFormats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr int kRTFormatARGBFloat = 11;
constexpr int kRTFormatARGBInt = 17;
constexpr uint32_t kForceRebind = 16;
const float kRed[4] = {1.0f, 0.0f, 0.0f, 1.0f};

class RenderTargets : public GLTextureDeviceFixture
{
protected:
    void TearDown() override
    {
        if (device != nullptr) {
            device->SetRenderTargets(MakeSurfaceSetup(device->GetBackBufferColorSurface(),
                                                      device->GetBackBufferDepthSurface()));
            for (RenderSurface*& surface : m_Surfaces)
                device->DestroyRenderSurface(surface);
        }
        GLTextureDeviceFixture::TearDown();
    }

    // texture 0 makes a renderbuffer surface.
    RenderSurface* NewColor(int width, int height, int format, int samples = 1, uint32_t flags = 0, bool texture = true)
    {
        RenderSurface* surface = device->CreateRenderColorSurface(texture ? device->CreateTextureID() : 0, width,
                                                                  height, samples, 1, kTexDim2D, format, flags);
        m_Surfaces.push_back(surface);
        return surface;
    }

    void RenderInto(RenderSurface* color, const float rgba[4])
    {
        device->SetRenderTargets(MakeSurfaceSetup(color, nullptr));
        device->Clear(1, rgba, 1.0f, 0);
    }

    std::vector<uint8_t> TextureTexels(RenderSurface* surface)
    {
        std::vector<uint8_t> rgba(size_t(surface->width) * size_t(surface->height) * 4, 0xEE);
        gl().glGetTextureImage(device->FindGLTexture(surface->textureID)->texture, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                               GLsizei(rgba.size()), rgba.data());
        return rgba;
    }

    ContextStateGLES& State() { return *device->GetCurrentContextState(); }

    std::vector<RenderSurface*> m_Surfaces;
};

std::vector<uint8_t> Repeat(std::vector<uint8_t> texel, size_t count)
{
    std::vector<uint8_t> all;
    for (size_t i = 0; i < count; ++i)
        all.insert(all.end(), texel.begin(), texel.end());
    return all;
}

size_t Draws(const GLCallRecorder& recorder)
{
    return recorder.Count("glDrawElements") + recorder.Count("glDrawArrays") +
           recorder.Count("glDrawElementsBaseVertex");
}
} // namespace

TEST_F(RenderTargets, EqualSetupsSendNothingUnlessForced)
{
    RenderSurface* color = NewColor(4, 4, kRTFormatARGB32);
    device->GetFrameStats().recording = true;
    RenderTargetSetup setup = MakeSurfaceSetup(color, nullptr);
    device->SetRenderTargets(setup);
    device->BeforePluginRender(); // the pass begins
    EXPECT_EQ(device->GetFrameStats().renderTargetChanges, 1);

    GLCallRecorder recorder(gl());
    RenderTargetSetup otherLoads = setup;
    otherLoads.colorLoadAction[0] = 1;
    otherLoads.depthLoadAction = 1;
    for (const RenderTargetSetup& same : {setup, otherLoads})
        device->SetRenderTargets(same);
    device->BeforePluginRender();
    EXPECT_TRUE(recorder.Calls().empty()) << recorder.Names().front();
    EXPECT_EQ(device->GetFrameStats().renderTargetChanges, 1);

    EXPECT_FALSE(State().IsPassPending());
    setup.flags = kForceRebind;
    device->SetRenderTargets(setup);
    EXPECT_TRUE(State().IsPassPending()) << "bound again when the pass begins";
    EXPECT_EQ(device->GetFrameStats().renderTargetChanges, 2);
    EXPECT_EQ(device->GetActiveRenderColorSurface(0), color);
    EXPECT_EQ(device->GetActiveRenderTargetCount(), 1);
    EXPECT_EQ(device->GetActiveRenderDepthSurface(), nullptr);
}

TEST_F(RenderTargets, ReadbackReadsStraightOnlyIntoMatchingImages)
{
    RenderInto(NewColor(4, 4, kRTFormatARGB32), kRed);
    struct Case
    {
        int width;
        int format;
        bool straight;
        std::vector<uint8_t> texel;
    };
    const Case cases[] = {
        {4, kTexFormatRGBA32, true, {255, 0, 0, 255}},
        {8, kTexFormatRGBA32, false, {255, 0, 0, 255}},
        {4, kTexFormatARGB32, false, {255, 255, 0, 0}},
    };
    for (const Case& c : cases) {
        Image image(c.width, 4, c.format);
        image.ClearImage(PackedColor32{0, 0, 0, 0});
        GLCallRecorder recorder(gl());
        EXPECT_TRUE(device->ReadbackImage(image, 0, 0, 4, 4, 0, 0));
        ASSERT_EQ(recorder.Count("glReadPixels"), 1u);
        const bool intoImage = recorder.Count("glReadPixels", {0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE,
                                                               int64_t(reinterpret_cast<intptr_t>(image.GetImageData()))}) == 1;
        EXPECT_EQ(intoImage, c.straight) << c.width << " " << c.format;
        for (int y = 0; y < 4; ++y)
            EXPECT_EQ(std::vector<uint8_t>(image.GetRowPtr(y), image.GetRowPtr(y) + 16), Repeat(c.texel, 4))
                << c.width << " " << c.format;
    }
    // A rectangle reaching below the image is clipped, not written past it.
    Image low(4, 4, kTexFormatRGBA32);
    low.ClearImage(PackedColor32{0, 0, 0, 0});
    EXPECT_TRUE(device->ReadbackImage(low, 0, 0, 4, 4, 0, 2));
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(std::vector<uint8_t>(low.GetRowPtr(y), low.GetRowPtr(y) + 16),
                  Repeat(y < 2 ? std::vector<uint8_t>{0, 0, 0, 0} : std::vector<uint8_t>{255, 0, 0, 255}, 4))
            << y;

    // A format that cannot be read into reads nothing.
    Image dxt(4, 4, kTexFormatBGR24);
    GLCallRecorder recorder(gl());
    EXPECT_FALSE(device->ReadbackImage(dxt, 0, 0, 4, 4, 0, 0));
    EXPECT_EQ(recorder.Count("glReadPixels"), 0u);
}

TEST_F(RenderTargets, ScreenshotReadsTheBoundTargetAndLeavesTheReadBindingOnIt)
{
    RenderSurface* target = NewColor(2, 2, kRTFormatARGB32);
    RenderInto(target, kRed);
    std::vector<uint8_t> rgba(2 * 2 * 4, 0);
    EXPECT_TRUE(device->CaptureScreenshot(0, 0, 2, 2, rgba.data()));
    EXPECT_EQ(rgba, Repeat({255, 0, 0, 255}, 4));
    GLApi& api = device->GetApi();
    EXPECT_EQ(api.GetFramebufferBinding(kGLTargetReadFramebuffer), api.GetFramebufferBinding(kGLTargetDrawFramebuffer));
}

TEST_F(RenderTargets, HalfAndFloatImagesReadTheValuesWritten)
{
    const float values[4] = {0.25f, 2.5f, -1.5f, 1.0f};
    for (int targetFormat : {int(kRTFormatARGBHalf), kRTFormatARGBFloat}) {
        RenderInto(NewColor(4, 4, targetFormat), values);
        for (int format : {kTexFormatRGBAHalf, kTexFormatRGBAFloat}) {
            Image image(4, 4, format);
            ASSERT_TRUE(device->ReadbackImage(image, 0, 0, 4, 4, 0, 0));
            std::vector<float> read(16 * 4);
            ConvertPixelRow(image.GetImageData(), format, read.data(), kTexFormatRGBAFloat, 16);
            for (size_t i = 0; i < read.size(); ++i)
                EXPECT_EQ(read[i], values[i % 4]) << targetFormat << " " << format << " " << i;
        }
    }
}

TEST_F(RenderTargets, GrabOfAMultisampledTargetResolvesWholeOrThroughAResolveSurface)
{
    if (GetGpuCapsGLES().maxSamples < 4 || !GetGpuCaps().hasMultiSampledRenderTextures)
        GTEST_SKIP() << "no multisampling";
    RenderSurface* source = NewColor(4, 4, kRTFormatARGB32, 4, 0, false);
    ASSERT_NE(AsGLSurface(source)->renderbuffer, 0u);
    RenderInto(source, kRed);
    const std::vector<uint8_t> red = {255, 0, 0, 255};

    RenderSurface* whole = NewColor(4, 4, kRTFormatARGB32);
    {
        GLCallRecorder recorder(gl());
        device->GrabIntoRenderTexture(whole, nullptr, 0, 0, 4, 4);
        EXPECT_EQ(recorder.Count("glBlitFramebuffer") + recorder.Count("glBlitNamedFramebuffer"), 1u);
        EXPECT_EQ(recorder.Count("glGenTextures") + recorder.Count("glCreateTextures"), 0u) << "no resolve surface";
        EXPECT_EQ(Draws(recorder), 0u);
    }
    EXPECT_EQ(TextureTexels(whole), Repeat(red, 16));

    RenderSurface* half = NewColor(2, 2, kRTFormatARGB32);
    {
        GLCallRecorder recorder(gl());
        device->GrabIntoRenderTexture(half, nullptr, 0, 0, 2, 2);
        EXPECT_EQ(recorder.Count("glGenTextures") + recorder.Count("glCreateTextures"), 1u) << "a resolve surface";
        EXPECT_EQ(Draws(recorder), 1u) << "the shader blit from it";
    }
    EXPECT_EQ(TextureTexels(half), Repeat(red, 4));
    EXPECT_EQ(device->GetActiveRenderColorSurface(0), source);
}

TEST_F(RenderTargets, IntegerSourcesAreNeverDrawnWithTheBlitShader)
{
    RenderSurface* source = NewColor(4, 4, kRTFormatARGBInt);
    RenderSurface* grabbed = NewColor(4, 4, kRTFormatARGBInt);
    const GLint value[4] = {7, -3, 100000, 1};
    std::vector<GLint> written(16 * 4);
    for (size_t i = 0; i < written.size(); ++i)
        written[i] = value[i % 4];
    gl().glTextureSubImage2D(device->FindGLTexture(source->textureID)->texture, 0, 0, 0, 4, 4, GL_RGBA_INTEGER,
                             GL_INT, written.data());
    device->SetRenderTargets(MakeSurfaceSetup(source, nullptr));
    device->BeforePluginRender();

    GLCallRecorder recorder(gl());
    device->GrabIntoRenderTexture(grabbed, nullptr, 0, 0, 4, 4);
    EXPECT_EQ(Draws(recorder), 0u);
    EXPECT_EQ(recorder.Count("glCopyTexSubImage2D"), 1u);
    std::vector<GLint> texels(16 * 4);
    gl().glGetTextureImage(device->FindGLTexture(grabbed->textureID)->texture, 0, GL_RGBA_INTEGER, GL_INT,
                           GLsizei(texels.size() * sizeof(GLint)), texels.data());
    for (size_t i = 0; i < texels.size(); ++i)
        EXPECT_EQ(texels[i], value[i % 4]) << i;
    EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RenderTargets, AutomaticMipsAreGeneratedOnceAfterRendering)
{
    const uint32_t autoMips = kSurfaceCreateMipmap | kSurfaceCreateAutoGenMips;
    RenderSurface* target = NewColor(8, 8, kRTFormatARGB32, 1, autoMips);
    GLCallRecorder recorder(gl());
    auto generated = [&] { return recorder.Count("glGenerateMipmap") + recorder.Count("glGenerateTextureMipmap"); };
    RenderInto(target, kRed);
    EXPECT_EQ(generated(), 0u);
    EXPECT_EQ(device->GetPendingMipCount(), 1u);

    // Leaving the pass for the back buffer generates them; further passes do not again.
    const float black[4] = {0, 0, 0, 1};
    RenderInto(device->GetBackBufferColorSurface(), black);
    EXPECT_EQ(generated(), 1u);
    RenderInto(device->GetBackBufferColorSurface(), black);
    EXPECT_EQ(generated(), 1u);
    std::vector<uint8_t> smallest(4);
    gl().glGetTextureImage(device->FindGLTexture(target->textureID)->texture, 3, GL_RGBA, GL_UNSIGNED_BYTE, 4,
                           smallest.data());
    EXPECT_EQ(smallest, std::vector<uint8_t>({255, 0, 0, 255}));

    // Switching context generates them too; a destroyed surface is forgotten.
    RenderInto(target, kRed);
    device->MakeContextCurrent(GetMasterGraphicsContext().data);
    EXPECT_EQ(generated(), 2u);
    RenderInto(target, kRed);
    device->SetRenderTargets(MakeSurfaceSetup(device->GetBackBufferColorSurface(), nullptr));
    device->DestroyRenderSurface(m_Surfaces.back());
    EXPECT_EQ(device->GetPendingMipCount(), 0u);
}

TEST_F(RenderTargets, ResolvingWithoutStorageWarnsAndSendsNothing)
{
    RenderSurface* single = NewColor(4, 4, kRTFormatARGB32);
    RenderSurface* destination = NewColor(4, 4, kRTFormatARGB32);
    RenderSurface* depth = device->CreateRenderDepthSurface(device->CreateTextureID(), 4, 4, 1, kTexDim2D, 2, 0);
    m_Surfaces.push_back(depth);
    GLCallRecorder recorder(gl());
    ReportCapture capture;
    device->ResolveColorSurface(single, destination);
    device->ResolveColorSurface(depth, destination);
    const std::string& text = capture.Finish();
    EXPECT_NE(text.find("RenderTexture: Resolving NULL buffers."), std::string::npos) << text;
    EXPECT_NE(text.find("RenderTexture: Resolving non-color surfaces."), std::string::npos) << text;
    EXPECT_TRUE(recorder.Calls().empty());
}

TEST_F(RenderTargets, DepthTexturesAreDrawnThroughTheirDepthSurfaceAndOnlyShadowMapsCompare)
{
    constexpr int kDepthFormat16 = 1;
    for (const int format : {kRTFormatDepth, kRTFormatShadowMap}) {
        const uint32_t flags = format == kRTFormatShadowMap ? uint32_t(kSurfaceCreateShadowmap) : 0u;
        GLCallRecorder recorder(gl());
        RenderSurface* color = NewColor(8, 8, format, 1, flags, false);
        EXPECT_TRUE(recorder.Calls().empty()) << format << ": " << recorder.Names().front();
        EXPECT_TRUE(IsPlaceholderSurface(color)) << format;
        RenderSurface* depth =
            device->CreateRenderDepthSurface(device->CreateTextureID(), 8, 8, 1, kTexDim2D, kDepthFormat16, flags);
        m_Surfaces.push_back(depth);
        const GLuint texture = device->FindGLTexture(depth->textureID)->texture;
        ASSERT_NE(texture, 0u) << format;

        // A sampler without comparison reads raw depth; a shadow sampler needs the comparison on.
        GLint mode = -1, function = -1;
        gl().glGetTextureParameteriv(texture, GL_TEXTURE_COMPARE_MODE, &mode);
        gl().glGetTextureParameteriv(texture, GL_TEXTURE_COMPARE_FUNC, &function);
        EXPECT_EQ(mode, GLint(format == kRTFormatShadowMap ? GL_COMPARE_REF_TO_TEXTURE : GL_NONE)) << format;
        if (format == kRTFormatShadowMap) {
            EXPECT_EQ(function, GLint(GL_LEQUAL));
        }

        // The depth written lands in the texture.
        device->SetRenderTargets(MakeSurfaceSetup(color, depth));
        device->Clear(2, kRed, 0.25f, 0);
        std::vector<float> texels(64, -1.0f);
        gl().glGetTextureImage(texture, 0, GL_DEPTH_COMPONENT, GL_FLOAT, GLsizei(texels.size() * sizeof(float)),
                               texels.data());
        for (float value : texels)
            EXPECT_NEAR(value, 0.25f, 1e-3f) << format;
        EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR)) << format;
    }
}

// A render texture without depth still asks for a depth surface, of format 0: it must stay unattached, so that
// the colour alone makes a complete framebuffer that takes clears and draws.
TEST_F(RenderTargets, AColourTargetWithoutDepthTakesWhatIsDrawnIntoIt)
{
    RenderSurface* color = NewColor(4, 4, kRTFormatARGB32);
    RenderSurface* depth = device->CreateRenderDepthSurface(device->CreateTextureID(), 4, 4, 1, kTexDim2D, 0, 0);
    m_Surfaces.push_back(depth);
    EXPECT_TRUE(IsPlaceholderSurface(depth));
    EXPECT_EQ(device->FindGLTexture(depth->textureID), nullptr) << "no texture to attach";

    device->SetRenderTargets(MakeSurfaceSetup(color, depth));
    device->Clear(1, kRed, 1.0f, 0);
    EXPECT_EQ(gl().glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    EXPECT_EQ(TextureTexels(color), Repeat({255, 0, 0, 255}, 16));
    EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
}

// A cube target's depth is a cube texture too: each face must take its own face of it as depth, or whatever is
// drawn last wins and a point light's shadow map never holds its casters.
TEST_F(RenderTargets, EachCubeFaceDrawsWithTheSameFaceOfItsDepthCube)
{
    constexpr int kDepthFormat24 = 2;
    constexpr int kSize = 4;
    RenderSurface* color = device->CreateRenderColorSurface(device->CreateTextureID(), kSize, kSize, 1, 1, kTexDimCube,
                                                            kRTFormatARGB32, 0);
    m_Surfaces.push_back(color);
    RenderSurface* depth =
        device->CreateRenderDepthSurface(device->CreateTextureID(), kSize, kSize, 1, kTexDimCube, kDepthFormat24, 0);
    m_Surfaces.push_back(depth);
    const GLuint depthTexture = device->FindGLTexture(depth->textureID)->texture;
    ASSERT_NE(depthTexture, 0u);

    for (int face = 0; face < 6; ++face) {
        device->SetRenderTargets(MakeSurfaceSetup(color, depth, face));
        device->Clear(3, kRed, 0.1f * float(face + 1), 0);
        EXPECT_EQ(gl().glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE)) << face;
        GLint type = GL_NONE;
        gl().glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                                   GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
        EXPECT_EQ(type, GLint(GL_TEXTURE)) << face << ": the depth cube is attached";
    }
    // The whole cube reads back face after face.
    std::vector<float> texels(6 * kSize * kSize, -1.0f);
    gl().glGetTextureImage(depthTexture, 0, GL_DEPTH_COMPONENT, GL_FLOAT, GLsizei(texels.size() * sizeof(float)),
                           texels.data());
    for (size_t i = 0; i < texels.size(); ++i)
        EXPECT_NEAR(texels[i], 0.1f * float(i / (kSize * kSize) + 1), 1e-3f)
            << "face " << i / (kSize * kSize) << " texel " << i;
    EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RenderTargets, DestroyingABoundPlaceholderSwitchesToTheBackBufferOnce)
{
    // A depth texture's colour surface has no GL object; the setup holding it must still let go of it.
    RenderSurface* color = NewColor(8, 8, kRTFormatShadowMap, 1, 0, false);
    RenderSurface* depth = device->CreateRenderDepthSurface(device->CreateTextureID(), 8, 8, 1, kTexDim2D, 1, 0);
    m_Surfaces.push_back(depth);
    device->SetRenderTargets(MakeSurfaceSetup(color, depth));
    device->BeforePluginRender(); // the pass begins
    ReportCapture capture;
    device->DestroyRenderSurface(m_Surfaces[m_Surfaces.size() - 2]);
    EXPECT_EQ(device->GetActiveRenderColorSurface(0), device->GetBackBufferColorSurface());
    EXPECT_EQ(device->GetActiveRenderDepthSurface(), device->GetBackBufferDepthSurface());
    device->DestroyRenderSurface(m_Surfaces.back());
    const std::string& text = capture.Finish();
    const std::string warning = "RenderTexture warning: Destroying active render texture. Switching to main context.";
    const size_t first = text.find(warning);
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(warning, first + 1), std::string::npos) << text;
}

TEST(CanCopyTexSubImage, ChannelsDecideAtESLevels)
{
    const GLFormatDesc rgba{GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 0, 0, 4};
    const GLFormatDesc rg{GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 0, 0, 2};
    const GLFormatDesc alpha{GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 0, 0, 1};
    const GLFormatDesc rgInt{GL_RG32I, GL_RG_INTEGER, GL_INT, kGLFormatInteger, 0, 8};
    const GLFormatDesc rgHalf{GL_RG16F, GL_RG, GL_HALF_FLOAT, kGLFormatFloat16, 0, 4};
    struct Case
    {
        const GLFormatDesc& source;
        const GLFormatDesc& destination;
        int level;
        bool allowed;
    };
    const Case cases[] = {
        {rgba, rg, kGfxLevelES3, true},       {rg, alpha, kGfxLevelES3, false},
        {rg, alpha, kGfxLevelCore45, true},   {rgba, rgInt, kGfxLevelCore45, false},
        {rgba, rgHalf, kGfxLevelES3, false},  {rgHalf, rgHalf, kGfxLevelES3, true},
        {alpha, rgba, kGfxLevelES3, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CanCopyTexSubImage(c.source, c.destination, c.level), c.allowed)
            << c.source.internalFormat << " " << c.destination.internalFormat << " " << c.level;
}

TEST_F(RenderTargets, TexturesAShaderWroteGetTheirBarriersOncePerWrite)
{
    RenderSurface* source = NewColor(4, 4, kRTFormatARGB32);
    RenderInto(source, kRed);
    RenderSurface* grabbed = NewColor(4, 4, kRTFormatARGB32);
    MemoryBarriersGLES& barriers = device->GetMemoryBarriers();
    TextureGLES* record = device->FindGLTexture(grabbed->textureID);
    ASSERT_NE(record, nullptr);

    // A grab into a texture written since the last texture-update barrier issues that barrier, once.
    record->lastShaderWriteTime = barriers.RecordWrite();
    {
        GLCallRecorder recorder(gl());
        device->GrabIntoRenderTexture(grabbed, nullptr, 0, 0, 4, 4);
        device->GrabIntoRenderTexture(grabbed, nullptr, 0, 0, 4, 4);
        EXPECT_EQ(recorder.Count("glMemoryBarrier"), 1u);
        EXPECT_EQ(recorder.Count("glMemoryBarrier", {GL_TEXTURE_UPDATE_BARRIER_BIT}), 1u);
    }

    // Binding it for sampling after a new write leaves the texture-fetch barrier pending for the next draw, and
    // binding it again adds nothing.
    record->lastShaderWriteTime = barriers.RecordWrite();
    const GfxTextureBinding binding{0, 0, grabbed->textureID};
    device->SetTextures(2, 1, &binding);
    EXPECT_EQ(barriers.GetPending(), uint32_t(GL_TEXTURE_FETCH_BARRIER_BIT));
    device->ApplyStateBeforeDraw();
    EXPECT_EQ(barriers.GetPending(), 0u);
    device->SetTextures(2, 1, &binding);
    EXPECT_EQ(barriers.GetPending(), 0u);
}
