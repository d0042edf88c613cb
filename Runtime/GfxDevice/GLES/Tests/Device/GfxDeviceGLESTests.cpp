#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/GLES/BufferPoolGLES.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/GLDeviceFixture.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/TestCommandLine.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/OpenGL/Tests/Support/NothingLeft.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using GfxDeviceGLESTest = GLDeviceFixture;

TEST_F(GfxDeviceGLESTest, OptionsAndKindsRequestLevelsAndReachedLevelsGiveKinds)
{
    struct Option
    {
        const char* option;
        int level;
    };
    const Option options[] = {
        {nullptr, 13},           {"-force-glcore", 13},   {"-force-glcore32", 6},  {"-force-glcore33", 7},
        {"-force-glcore40", 8},  {"-force-glcore41", 9},  {"-force-glcore42", 10}, {"-force-glcore43", 11},
        {"-force-glcore44", 12}, {"-force-glcore45", 13}, {"-force-gles20", 1},    {"-force-gles31aep", 4},
    };
    for (const Option& o : options) {
        UseCommandLine(o.option ? std::vector<const char*>{o.option} : std::vector<const char*>{});
        EXPECT_EQ(GetRequestedLevelGLES(kGfxRendererOpenGLCore, GetForcedGfxDeviceLevelGL()), o.level)
            << (o.option ? o.option : "none");
    }
    EXPECT_EQ(GetRequestedLevelGLES(kGfxRendererOpenGLES20, 0), 1);
    EXPECT_EQ(GetRequestedLevelGLES(kGfxRendererOpenGLES3x, 0), 4);
    EXPECT_EQ(GetRequestedLevelGLES(kGfxRendererD3D11, 0), 0);

    struct Reached
    {
        int level, kindBefore, kindAfter;
    };
    const Reached reached[] = {
        {1, 17, 8},   {2, 17, 11}, {4, 8, 11},
        {5, 17, 17},  {5, 8, 8},   {6, 8, 17}, // an ES 2 request that got a desktop context
        {13, 11, 17}, {0, 11, 11},
    };
    for (const Reached& r : reached)
        EXPECT_EQ(GetRendererKindForLevelGLES(r.level, r.kindBefore), r.kindAfter) << r.level << " " << r.kindBefore;
}

TEST_F(GfxDeviceGLESTest, CoreDeviceCreatesAt45AndLogsTheDriver)
{
    ReportCapture capture;
    ASSERT_NE(CreateDevice(kGfxRendererOpenGLCore), nullptr);
    const std::string log = capture.Finish();

    EXPECT_EQ(m_Device->GetRenderer(), kGfxRendererOpenGLCore);
    EXPECT_STREQ(GetGfxDeviceTypeName(m_Device->GetRenderer()), "OpenGL Core");
    EXPECT_EQ(m_Device->GetApiLevel(), 13);
    EXPECT_NE(log.find("OPENGL LOG: Creating OpenGL 4.5 graphics device\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Renderer: " + std::string(GetGpuCaps().rendererString.c_str()) + "\n"), std::string::npos);
    EXPECT_NE(log.find("Vendor:   " + std::string(GetGpuCaps().vendorString.c_str()) + "\n"), std::string::npos);
    EXPECT_NE(log.find("Version:  OpenGL 4.5"), std::string::npos) << log;
    EXPECT_NE(log.find("GLES:     0\n"), std::string::npos) << log;
    EXPECT_NE(log.find("GL_ARB_direct_state_access"), std::string::npos);
    EXPECT_EQ(platformNames, std::vector<std::string>{"glcore"});
    EXPECT_EQ(GetGpuCaps().shaderCaps, 50);
    EXPECT_TRUE(GetGpuCapsGLES().hasTextureStorage);
    EXPECT_TRUE(GetGpuCapsGLES().hasVertexArrayObject);
    EXPECT_EQ(GetGpuCaps().hasSparseTextures, 0); // llvmpipe has none
    EXPECT_EQ(m_Device->GetContextRegistry().GetCount(), 1u);
}

TEST_F(GfxDeviceGLESTest, ESKindGetsAnES32Context)
{
    ReportCapture capture;
    ASSERT_NE(CreateDevice(kGfxRendererOpenGLES3x), nullptr);
    const std::string log = capture.Finish();
    EXPECT_EQ(m_Device->GetRenderer(), kGfxRendererOpenGLES3x);
    EXPECT_EQ(m_Device->GetApiLevel(), 4);
    EXPECT_NE(log.find("OPENGL LOG: Creating OpenGL ES 3.2 graphics device\n"), std::string::npos) << log;
    EXPECT_NE(log.find("GLES:     3\n"), std::string::npos) << log;
    EXPECT_EQ(platformNames, std::vector<std::string>{"gles3"});
}

TEST_F(GfxDeviceGLESTest, ForcedLowerLevelIsKept)
{
    UseCommandLine({"-force-glcore32"});
    ASSERT_NE(CreateDevice(kGfxRendererOpenGLCore), nullptr);
    EXPECT_EQ(m_Device->GetApiLevel(), 6);
    EXPECT_EQ(m_Device->GetRenderer(), kGfxRendererOpenGLCore);
    EXPECT_EQ(GetGpuCaps().shaderCaps, 40);
    EXPECT_TRUE(GetGpuCapsGLES().hasTessellation);   // from the extension Mesa lists, not the level
    EXPECT_EQ(GetGpuCaps().glTextureSwizzleMode, 1); // level 6 uploads BGRA, no swizzle
}

TEST_F(GfxDeviceGLESTest, ClearedBackBufferReadsBackAndPresentingAndDestroyingLeavesNothing)
{
    ASSERT_NE(CreateDevice(kGfxRendererOpenGLCore), nullptr);
    GLApi& api = m_Device->GetApi();
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    m_Device->BeginFrame();
    m_Device->Clear(1, color, 1.0f, 0);
    uint8_t pixel[4] = {};
    api.gl.glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    const int expected[4] = {64, 128, 191, 255};
    for (int channel = 0; channel < 4; ++channel)
        EXPECT_NEAR(pixel[channel], expected[channel], 1) << channel;
    EXPECT_EQ(api.gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    m_Device->EndFrame();

    // As the installed device, each present moves the buffer pool on by a frame.
    SetGfxDevice(m_Device);
    SetRealGfxDevice(m_Device);
    const int64_t frame = GetGLBufferPool().GetCurrentFrame();
    m_Device->PresentFrame();
    m_Device->PresentFrame();
    EXPECT_EQ(GetGLBufferPool().GetCurrentFrame(), frame + 2);
    EXPECT_TRUE(m_Device->IsValidState());
    SetRealGfxDevice(nullptr);
    SetGfxDevice(nullptr);
    DestroyDevice();
    ExpectNoGLContextLeft();
}

TEST_F(GfxDeviceGLESTest, ContextsGetOneRecordEachAndKeyOneSelectsTheMaster)
{
    ASSERT_NE(CreateDevice(kGfxRendererOpenGLCore), nullptr);
    ContextRegistryGLES& registry = m_Device->GetContextRegistry();
    ContextRecordGLES* master = registry.GetMaster();
    ASSERT_NE(master, nullptr);
    EXPECT_NE(master->defaults.vertexArray, 0u);

    m_Device->MakeContextCurrent(GetMasterGraphicsContext().data);
    EXPECT_EQ(registry.GetCount(), 1u);
    EXPECT_EQ(registry.GetCurrent(), master);

    // Another key (standing for a second context) gets a record of its own once.
    int other = 0;
    ContextRecordGLES& second = registry.Activate(m_Device->GetApi(), &other);
    EXPECT_NE(&second, master);
    registry.Activate(m_Device->GetApi(), &other);
    EXPECT_EQ(registry.GetCount(), 2u);
    EXPECT_EQ(&registry.Activate(m_Device->GetApi(), reinterpret_cast<ContextRegistryGLES::Key>(1)), master);
    EXPECT_EQ(registry.GetCurrent(), master);
    EXPECT_EQ(registry.GetCount(), 2u);
}

TEST_F(GfxDeviceGLESTest, InvalidationSetsTheFrontFaceAndHDRDefaultFollowsTheCaps)
{
    ASSERT_NE(CreateDevice(kGfxRendererOpenGLCore), nullptr);
    m_Device->InvalidateState();
    EXPECT_EQ(Integer(GL_FRONT_FACE), GL_CW);
    m_Device->SetBackfaceFlip(true);
    m_Device->InvalidateState();
    EXPECT_EQ(Integer(GL_FRONT_FACE), GL_CCW);
    EXPECT_TRUE(m_Device->GetUserBackfaceMode());
    m_Device->SetBackfaceFlip(false);
    m_Device->InvalidateState();
    EXPECT_EQ(Integer(GL_FRONT_FACE), GL_CW);

    GetGpuCapsGLES().useHalfFloatHDRDefault = true;
    EXPECT_EQ(m_Device->GetDefaultHDRRTFormat(), 2);
    GetGpuCapsGLES().useHalfFloatHDRDefault = false;
    EXPECT_EQ(m_Device->GetDefaultHDRRTFormat(), m_Device->GetDefaultRTFormat());
}

TEST_F(GfxDeviceGLESTest, DirectModeOwnershipKeepsTheContextAndOnlyFlushes)
{
    ASSERT_NE(CreateDevice(kGfxRendererOpenGLCore), nullptr);
    GLRenderContextHandle before = wglGetCurrentContext();
    m_Device->AcquireThreadOwnership();
    EXPECT_EQ(wglGetCurrentContext(), before);
    m_Device->ReleaseThreadOwnership();
    EXPECT_EQ(wglGetCurrentContext(), before);
}
