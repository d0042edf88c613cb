#include "Runtime/GfxDevice/GLES/ConstantBuffersGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/Buffers/BuffersFixture.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"

namespace {
// A buffer of the size that was used in the current frame and handed back.
DataBufferGLES* UseAndRelease(GLBufferPool& pool, size_t size, int usage)
{
    DataBufferGLES* buffer = pool.GetBuffer(size, usage, false);
    buffer->Reallocate(size);
    buffer->RecordUse();
    buffer->Release();
    return buffer;
}

void Advance(GLBufferPool& pool, int frames)
{
    for (int frame = 0; frame < frames; ++frame)
        pool.AdvanceFrame();
}

TEST_F(GLBuffersTest, ARequestReusesAnIdleBufferOnlyWithinHalfAgainItsSize)
{
    struct Case
    {
        size_t idle;
        int idleUsage;
        size_t request;
        bool reused;
    };
    const Case cases[] = {
        {1499, 1, 1000, true}, {1500, 1, 1000, false}, {1000, 1, 1000, true}, {999, 1, 1000, false},
        {2, 1, 2, true},       {1499, 2, 1000, false}, {1, 1, 1, false}, // half again of one byte is one byte in whole
                                                                         // numbers
    };
    for (const Case& c : cases) {
        DataBufferGLES* idle = pool.GetBuffer(c.idle, c.idleUsage, false);
        idle->Release(); // never used: idle at once
        ASSERT_EQ(1u, pool.GetFreeCount());
        DataBufferGLES* got = pool.GetBuffer(c.request, 1, false);
        EXPECT_EQ(c.reused, got == idle) << c.idle << " for " << c.request;
        EXPECT_GE(got->GetSize(), c.request);
        got->Release();
        pool.Clear();
    }
}

TEST_F(GLBuffersTest, AReusedBufferAskedToBeClearedIsZeroed)
{
    DataBufferGLES* buffer = pool.GetBuffer(64, 7, false);
    const std::vector<uint8_t> bytes(64, 0xAB);
    buffer->Upload(0, 64, bytes.data());
    buffer->Release();
    ASSERT_EQ(buffer, pool.GetBuffer(60, 7, true));
    EXPECT_EQ(std::vector<uint8_t>(64, 0), ReadBack(*buffer));
    buffer->Release();

    // One that never had storage gets it, zeroed, rather than a clear of no buffer.
    DataBufferGLES* empty = pool.GetBuffer(32, 9, false);
    empty->Release();
    ASSERT_EQ(empty, pool.GetBuffer(32, 9, true));
    EXPECT_TRUE(empty->IsAllocated());
    EXPECT_EQ(std::vector<uint8_t>(32, 0), ReadBack(*empty));
    empty->Release();
}

TEST_F(GLBuffersTest, WithoutFencesABufferUsedInAFrameIsReusedFourFramesLater)
{
    DataBufferGLES* used = UseAndRelease(pool, 256, 1);
    EXPECT_EQ(1u, pool.GetPendingCount());
    for (int frame = 1; frame <= 4; ++frame) {
        pool.AdvanceFrame();
        EXPECT_EQ(frame == 4, !used->IsInFlight()) << frame;
        EXPECT_EQ(frame == 4 ? 1u : 0u, pool.GetFreeCount()) << frame;
    }
    EXPECT_EQ(used, pool.GetBuffer(256, 1, false));
    used->Release();
}

TEST_F(GLBuffersTest, WithFencesABufferIsReusedOnceTheGPUHasPassedItsFrame)
{
    GetGpuCapsGLES().hasFenceSync = true;
    DataBufferGLES* used = UseAndRelease(pool, 256, 1);
    GLCallRecorder recorder(api.gl);
    pool.AdvanceFrame(); // fences the frame of the use
    EXPECT_TRUE(used->IsInFlight());
    api.gl.glFinish();
    pool.AdvanceFrame(); // finds it signalled
    EXPECT_FALSE(used->IsInFlight());
    EXPECT_EQ(1u, pool.GetFreeCount());
    EXPECT_EQ(2u, recorder.Count("glFenceSync"));
    EXPECT_EQ(1u, recorder.Count("glDeleteSync"));
    EXPECT_EQ(1u, pool.GetFenceCount());
    // Without finishing, later fences are waited on and kept (none of them is dropped twice).
    Advance(pool, 3);
    EXPECT_LE(pool.GetFenceCount(), 4u);
}

TEST_F(GLBuffersTest, IdleBuffersAreTrimmedByAgeAndSize)
{
    // Both used at frame 4. The large one (size penalty 50) goes at the first tenth frame with 9 idle frames,
    // the small one once its idle frames alone near 59.
    DataBufferGLES* large = UseAndRelease(pool, 300000, 0);
    DataBufferGLES* small = UseAndRelease(pool, 1000, 0);
    struct Step
    {
        int64_t frame;
        size_t free;
    };
    const Step steps[] = {{10, 2}, {20, 1}, {60, 1}, {70, 0}};
    GLCallRecorder recorder(api.gl);
    for (const Step& step : steps) {
        while (pool.GetCurrentFrame() < step.frame)
            pool.AdvanceFrame();
        EXPECT_EQ(step.free, pool.GetFreeCount()) << step.frame;
    }
    EXPECT_EQ(2u, recorder.Count("glDeleteBuffers"));
    (void)large;
    (void)small;
}

TEST_F(GLBuffersTest, ForgetAllDropsBuffersWithoutGLCalls)
{
    DataBufferGLES* buffer = pool.GetBuffer(64, 1, true);
    const GLuint name = buffer->GetGLName();
    buffer->Release();
    GLCallRecorder recorder(api.gl);
    pool.ForgetAll();
    EXPECT_EQ(0u, pool.GetFreeCount());
    EXPECT_TRUE(recorder.Calls().empty());
    GLuint leftover = name;
    api.gl.glDeleteBuffers(1, &leftover);
}

TEST_F(GLBuffersTest, PresentsAdvanceThePoolOnlyUnderACoreOrESDevice)
{
    const std::pair<GfxRendererKind, int64_t> cases[] = {
        {kGfxRendererOpenGLCore, 1}, {kGfxRendererOpenGLES20, 1}, {kGfxRendererOpenGLES3x, 1},
        {kGfxRendererOpenGL, 0},     {kGfxRendererD3D11, 0},
    };
    RecordingGfxDevice device;
    SetRealGfxDevice(&device);
    for (const auto& [kind, advance] : cases) {
        device.SetRendererKind(kind);
        const int64_t before = GetGLBufferPool().GetCurrentFrame();
        AdvanceGLBufferPoolAfterPresent();
        EXPECT_EQ(before + advance, GetGLBufferPool().GetCurrentFrame()) << kind;
    }
    SetRealGfxDevice(nullptr);
}

class GLConstantBuffersTest : public GLBuffersTest
{
protected:
    void TearDown() override
    {
        list.Clear();
        GLBuffersTest::TearDown();
    }
    GLConstantBufferList list;
};

TEST_F(GLConstantBuffersTest, OneNameWithTwoSizesIsTwoEntries)
{
    list.AddBuffer(12, 64);
    list.AddBuffer(12, 128);
    list.AddBuffer(12, 64);
    EXPECT_EQ(2, list.GetCount());
    EXPECT_EQ(0, list.FindBuffer(12, -1, 64));
    EXPECT_EQ(1, list.FindBuffer(12, 3, 128));
    EXPECT_EQ(3, list.GetBinding(1));
    EXPECT_EQ(-1, list.GetBinding(0));
    EXPECT_EQ(-1, list.FindBuffer(13, 0, 64));
}

TEST_F(GLConstantBuffersTest, KeysThatWouldCollideAreRefused)
{
    // 0x10000 | 64 << 16 would equal name 0 with size 65.
    list.AddBuffer(0x10000, 64);
    list.AddBuffer(1, 0x10000);
    list.AddBuffer(1, 0);
    EXPECT_EQ(0, list.GetCount());
    list.AddBuffer(0, 65);
    EXPECT_EQ(-1, list.FindBuffer(0x10000, -1, 64));
}

TEST_F(GLConstantBuffersTest, OnlyChangedBytesMarkDirtyAndOnlyDirtyEntriesUpload)
{
    list.AddBuffer(5, 64);
    const int entry = list.FindBuffer(5, 2, 64);
    list.UpdateAndBind();
    EXPECT_FALSE(list.IsDirty(entry));
    const float zero[4] = {};
    list.SetData(entry, 16, zero, sizeof(zero));
    EXPECT_FALSE(list.IsDirty(entry));
    {
        GLCallRecorder recorder(api.gl);
        list.UpdateAndBind();
        EXPECT_EQ(0u, recorder.Count("glBufferData") + recorder.Count("glBufferSubData"));
    }
    const float value[4] = {1, 2, 3, 4};
    list.SetData(entry, 16, value, sizeof(value));
    list.SetData(entry, 60, value, sizeof(value)); // past the end: ignored
    EXPECT_TRUE(list.IsDirty(entry));
    GLCallRecorder recorder(api.gl);
    list.UpdateAndBind();
    EXPECT_EQ(1u, recorder.Count("glBufferSubData") + recorder.Count("glBufferData"));
    EXPECT_FALSE(list.IsDirty(entry));
    const std::vector<uint8_t> read = ReadBack(*list.GetBuffer(entry));
    EXPECT_EQ(0, std::memcmp(read.data() + 16, value, sizeof(value)));
    GLint bound = -1;
    api.gl.glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 2, &bound);
    EXPECT_EQ(GLint(list.GetBuffer(entry)->GetGLName()), bound);
}

TEST_F(GLConstantBuffersTest, ADirtyEntryWhoseBufferTheGPUMayReadGetsAnotherBuffer)
{
    list.AddBuffer(5, 64);
    const int entry = list.FindBuffer(5, 0, 64);
    list.UpdateAndBind();
    list.MarkUsed();
    const DataBufferGLES* first = list.GetBuffer(entry);
    ASSERT_TRUE(first->IsInFlight());
    const int value = 7;
    list.SetData(entry, 0, &value, sizeof(value));
    list.UpdateAndBind();
    EXPECT_NE(first, list.GetBuffer(entry));
    EXPECT_EQ(1u, GetGLBufferPool().GetPendingCount());
}
} // namespace
