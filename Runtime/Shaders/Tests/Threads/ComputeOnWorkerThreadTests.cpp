// Compute through the threaded device client: buffers, programs, values and dispatches are recorded on this thread
// and replayed by the worker thread on the OpenGL core device (Mesa's llvmpipe, headless), and read-backs wait for
// the worker's answer.
#include "Platform/Win32/GLContextHooks.h"
#include "Runtime/GfxDevice/ComputeBuffer.h"
#include "Runtime/GfxDevice/GLES/FramebufferGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/GLDeviceFixture.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/Image.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/Shaders/CompiledSubProgram.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/Tests/Support/GLComputeShaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <numeric>
#include <optional>
#include <vector>

namespace {
constexpr const char* kDoubler = R"(#version 430
layout(local_size_x = 16) in;
layout(std430, binding = 0) buffer _Values { float values[]; };
uniform float _Scale;
void main() {
    uint i = gl_GlobalInvocationID.x;
    values[i] = values[i] * _Scale;
}
)";

FastPropertyName Named(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}

class ComputeOnWorker : public GLDeviceFixture
{
protected:
    void SetUp() override
    {
        GLDeviceFixture::SetUp();
        RegisterGfxDeviceGLESCreators(&SetDevicePlatformNames);
        // As the player makes it: the threading mode tells the back-end to hand its context to the worker.
        m_Client = static_cast<GfxDeviceClient*>(CreateGfxDeviceClient(kGfxRendererOpenGLCore, kGfxCreateThreaded));
        ASSERT_NE(m_Client, nullptr);
        ASSERT_TRUE(m_Client->IsThreadedClient());
        ASSERT_TRUE(m_Client->GetWorker().HasThread());
        SetGfxDevice(m_Client);
        if (!GetGpuCaps().hasComputeShader)
            GTEST_SKIP() << "no compute on this context";
        InitializeFastPropertyNames();
        ShaderTag::Initialize();
        m_Shaders.emplace();
    }
    void TearDown() override
    {
        if (m_Shaders) {
            m_Shaders.reset();
            CleanupFastPropertyNames();
        }
        SetGfxDevice(nullptr);
        if (m_Client)
            DeleteWithLabel(m_Client, kMemGfxDevice);
        SetRealGfxDevice(nullptr);
        SetGfxThreadingMode(kGfxThreadingDirect);
        SetDevicePlatformNames({});
        GLDeviceFixture::TearDown();
    }

    ComputeShader* Make(const char* code) { return m_Shaders->Make(code); }

    GfxDeviceClient* m_Client = nullptr;
    std::optional<GLComputeShaders> m_Shaders;
};

// Each value doubled, as the bytes of the floats.
std::vector<uint8_t> DoubledBytes(const std::vector<float>& values)
{
    std::vector<float> doubled(values);
    for (float& value : doubled)
        value *= 2.0f;
    std::vector<uint8_t> bytes(doubled.size() * sizeof(float));
    std::memcpy(bytes.data(), doubled.data(), bytes.size());
    return bytes;
}
} // namespace

// Bytes that are no numbers (every value from 0 to 255, NaN patterns among them) cross to the device and back
// unchanged; the read-back of a longer array keeps the array's tail.
TEST_F(ComputeOnWorker, BufferBytesCrossToTheDeviceAndBackUnchanged)
{
    ComputeBuffer buffer(64, 4, 0);
    std::vector<uint8_t> bytes(256);
    for (size_t index = 0; index < bytes.size(); ++index)
        bytes[index] = uint8_t(index * 151 + 17);
    buffer.SetData(bytes.data(), bytes.size());
    const std::vector<uint8_t> sent = bytes;
    std::fill(bytes.begin(), bytes.end(), uint8_t(0)); // the client copied them when the call was made

    std::vector<uint8_t> back(sent.size() + 8, 0xEE);
    buffer.GetData(back.data(), back.size());
    EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + long(sent.size())), sent);
    EXPECT_EQ(std::vector<uint8_t>(back.begin() + long(sent.size()), back.end()), std::vector<uint8_t>(8, 0xEE));
}

// The kernel doubles the buffer on the worker's context: a small one (the sample's 16 values) and one of 256 KiB,
// whose upload and read-back cross the command stream in many pieces.
TEST_F(ComputeOnWorker, ADispatchDoublesTheBufferReadBackThroughTheClient)
{
    ComputeShader* shader = Make(kDoubler);
    ASSERT_EQ(shader->GetKernelCount(), 1);
    ASSERT_NE(shader->GetKernelState(0)->program, nullptr);
    ASSERT_EQ(shader->FindKernel(Named("CSMain")), 0);
    for (uint32_t count : {16u, 65536u}) {
        SCOPED_TRACE(count);
        ComputeBuffer buffer(count, 4, 0);
        std::vector<float> values(count);
        std::iota(values.begin(), values.end(), 0.0f);
        buffer.SetData(values.data(), values.size() * sizeof(float));
        const float scale = 2.0f;
        shader->SetValueParam(Named("_Scale"), sizeof(scale), &scale);
        shader->SetBufferParam(0, Named("_Values"), buffer.GetBufferHandle());
        shader->Dispatch(0, int(count / 16), 1, 1);

        std::vector<uint8_t> back(values.size() * sizeof(float), 0xEE);
        buffer.GetData(back.data(), back.size());
        const std::vector<uint8_t> expected = DoubledBytes(values);
        const auto differs = std::mismatch(back.begin(), back.end(), expected.begin());
        EXPECT_TRUE(differs.first == back.end()) << "first difference at byte " << (differs.first - back.begin());
        float last = 0.0f;
        std::memcpy(&last, back.data() + back.size() - sizeof(float), sizeof(float));
        EXPECT_EQ(last, 2.0f * float(count - 1));
    }
}

// Counters and images through the worker: the two counters keep their own counts across dispatches, and the
// painted render texture reads back its texels.
TEST_F(ComputeOnWorker, CountersAndPaintedTexelsComeBackThroughTheClient)
{
    ComputeShader* appends = Make(kTwoAppendsKernel);
    ComputeShader* paint = Make(kPaintKernel);
    ASSERT_NE(appends->GetKernelState(0)->program, nullptr);
    ASSERT_NE(paint->GetKernelState(0)->program, nullptr);
    ComputeBuffer a(8, 4, kComputeBufferAppend), b(8, 4, kComputeBufferAppend), out(2, 4, 0);
    appends->SetBufferParam(0, Named("_A"), a.GetBufferHandle());
    appends->SetBufferParam(0, Named("_B"), b.GetBufferHandle());
    appends->Dispatch(0, 3, 1, 1);
    appends->Dispatch(0, 2, 1, 1);
    ComputeBuffer::CopyCount(&a, &out, 0);
    ComputeBuffer::CopyCount(&b, &out, 4);
    uint32_t counts[2] = {};
    out.GetData(counts, sizeof(counts));
    EXPECT_EQ(counts[0], 5u);
    EXPECT_EQ(counts[1], 10u);
    uint32_t appended[5] = {};
    a.GetData(appended, sizeof(appended));
    std::sort(std::begin(appended), std::end(appended));
    EXPECT_EQ(appended[0], 100u);
    EXPECT_EQ(appended[4], 104u);

    RenderSurface* target = m_Client->CreateRenderColorSurface(m_Client->CreateTextureID(), 4, 4, 1, 1, kTexDim2D, 0,
                                                               kSurfaceCreateRandomWrite);
    ASSERT_NE(target, nullptr);
    paint->SetTextureParam(0, Named("_Result"), target->textureID, kTexDim2D);
    paint->Dispatch(0, 1, 1, 1);
    m_Client->SetRenderTargets(MakeSurfaceSetup(target, nullptr));
    std::vector<uint8_t> texels(4 * 4 * 4, 0);
    ImageBuffer image(4, 4, 16, kTexFormatRGBA32, texels.data());
    EXPECT_TRUE(m_Client->ReadbackImage(image, 0, 0, 4, 4, 0, 0));
    size_t painted = 0;
    for (size_t i = 0; i < texels.size(); i += 4)
        painted += texels[i] == 51 && texels[i + 1] == 102 && texels[i + 2] == 204 && texels[i + 3] == 255;
    EXPECT_EQ(painted, 16u);
    m_Client->SetRenderTargets(
        MakeSurfaceSetup(m_Client->GetBackBufferColorSurface(), m_Client->GetBackBufferDepthSurface()));
    m_Client->DestroyRenderSurface(target);
}
