#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/ComputeBuffer.h"
#include "Runtime/GfxDevice/GLES/FramebufferGLES.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/ProgramBinding/ParamBufferBuilder.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/GLCallRecorder.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/GLShaderLayerFixture.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/Tests/Support/GLComputeShaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace {
constexpr const char* kDoubler = R"(#version 430
layout(local_size_x = 16) in;
layout(std430, binding = 0) buffer _Values { float values[]; };
uniform float _Scale;
uniform mat4 _Matrix;
void main() {
    uint i = gl_GlobalInvocationID.x;
    values[i] = values[i] * _Scale + _Matrix[3][3] - 1.0;
}
)";

// Compiles, but the called function is never defined: linking fails.
constexpr const char* kUnlinkable = R"(#version 430
layout(local_size_x = 1) in;
layout(std430, binding = 0) buffer _Values { float values[]; };
float Missing(float value);
void main() { values[0] = Missing(values[0]); }
)";

class GlslCompute : public GLShaderLayerFixture
{
protected:
    void SetUp() override
    {
        GLShaderLayerFixture::SetUp();
        if (!GetGpuCaps().hasComputeShader)
            GTEST_SKIP() << "no compute on this context";
        m_Shaders.emplace();
    }
    void TearDown() override
    {
        if (m_Device)
            DestroySurfaces();
        m_CountOut.reset();
        m_Shaders.reset();
        GLShaderLayerFixture::TearDown();
    }

    ComputeShader* Make(const char* code) { return m_Shaders->Make(code); }
    GLEntryPoints& gl() { return m_Device->GetApi().gl; }
    // The count a buffer's counter holds, copied out as a script would.
    uint32_t CountOf(ComputeBuffer& buffer)
    {
        if (!m_CountOut)
            m_CountOut = std::make_unique<ComputeBuffer>(1, 4, 0);
        ComputeBuffer::CopyCount(&buffer, m_CountOut.get(), 0);
        uint32_t count = 0xEEEEEEEEu;
        m_CountOut->GetData(&count, sizeof(count));
        return count;
    }
    RenderSurface* NewRandomWriteTexture(int format)
    {
        RenderSurface* surface = m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), 4, 4, 1, 1, kTexDim2D,
                                                                    format, kSurfaceCreateRandomWrite);
        m_Surfaces.push_back(surface);
        return surface;
    }
    std::vector<uint8_t> Texels(RenderSurface* surface)
    {
        std::vector<uint8_t> rgba(4 * 4 * 4, 0xEE);
        gl().glGetTextureImage(m_Device->FindGLTexture(surface->textureID)->texture, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                               GLsizei(rgba.size()), rgba.data());
        return rgba;
    }
    void DestroySurfaces()
    {
        for (RenderSurface*& surface : m_Surfaces)
            m_Device->DestroyRenderSurface(surface);
        m_Surfaces.clear();
    }

    std::optional<GLComputeShaders> m_Shaders;
    std::unique_ptr<ComputeBuffer> m_CountOut;
    std::vector<RenderSurface*> m_Surfaces;
};

// One append buffer whose counter sits at the given offset.
std::string OneAppend(int offset)
{
    return "#version 430\n"
           "layout(local_size_x = 1) in;\n"
           "layout(std430, binding = 0) buffer _A { uint a[]; };\n"
           "layout(binding = 0, offset = " +
           std::to_string(offset) +
           ") uniform atomic_uint _A_counter;\n"
           "void main() { a[atomicCounterIncrement(_A_counter) % 8u] = 7u; }\n";
}

// A triangle over the whole target; each fragment appends a 1 to the random-write buffer at index 1.
constexpr const char* kCountingDraw = R"(#version 430
#ifdef VERTEX
void main() {
    vec2 corner = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
layout(std430, binding = 1) buffer _Hits { uint hits[]; };
layout(binding = 0, offset = 0) uniform atomic_uint _Hits_counter;
out vec4 SV_Target0;
void main() {
    hits[atomicCounterIncrement(_Hits_counter) % 32u] = 1u;
    SV_Target0 = vec4(1.0);
}
#endif
)";

FastPropertyName Named(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}
} // namespace

TEST_F(GlslCompute, ADispatchDoublesTheBufferAndValuesOfTheWrongSizeAreRefused)
{
    ComputeShader* shader = Make(kDoubler);
    ASSERT_EQ(shader->GetKernelCount(), 1);
    ASSERT_NE(shader->GetKernelState(0)->program, nullptr);
    EXPECT_EQ(shader->FindKernel(Named("CSMain")), 0);

    ComputeBuffer buffer(16, 4, 0);
    std::vector<float> values(16);
    std::iota(values.begin(), values.end(), 0.0f);
    buffer.SetData(values.data(), values.size() * sizeof(float));
    const float scale = 2.0f;
    shader->SetValueParam(Named("_Scale"), sizeof(scale), &scale);
    float identity[16] = {};
    for (int i = 0; i < 4; ++i)
        identity[i * 5] = 1.0f;
    shader->SetValueParam(Named("_Matrix"), sizeof(identity), identity);
    {
        // 48 bytes are 12 of the 16 floats: refused, the identity stays.
        ReportCapture capture;
        float wrong[12] = {};
        shader->SetValueParam(Named("_Matrix"), sizeof(wrong), wrong);
        EXPECT_TRUE(capture.Contains("ComputeShader: Trying to set uniform with 12 elements whereas 16 were expected. "
                                     "Could not set uniform.\n"))
            << capture.Finish();
    }
    shader->SetBufferParam(0, Named("_Values"), buffer.GetBufferHandle());
    shader->Dispatch(0, 1, 1, 1);

    std::vector<float> back(20, -1.0f);
    buffer.GetData(back.data(), back.size() * sizeof(float));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(back[size_t(i)], 2.0f * float(i)) << i;
    EXPECT_EQ(back[16], -1.0f) << "the tail past the buffer is kept";
}

TEST_F(GlslCompute, AProgramThatFailsToLinkLeavesAnInvalidKernel)
{
    ReportCapture capture;
    ComputeShader* shader = Make(kUnlinkable);
    ASSERT_EQ(shader->GetKernelCount(), 1);
    shader->Dispatch(0, 1, 1, 1);
    EXPECT_TRUE(capture.Contains("ERROR: Unable to link compute shader!")) << capture.Finish();
    EXPECT_TRUE(capture.Contains("Kernel at index (0) is invalid"));
}

TEST_F(GlslCompute, BuffersBeyondTheLimitGetNoStorageAndCountersStayInsideTheDestination)
{
    const uint64_t limit = m_Device->GetMaxComputeBufferSize();
    ReportCapture capture;
    ComputeBuffer huge(uint32_t(limit / 4 + 1), 4, 0);
    EXPECT_TRUE(capture.Contains("is larger than this device allows")) << capture.Finish();
    EXPECT_EQ(m_Device->GetComputeBufferMap().count(huge.GetBufferHandle()), 0u);
    std::vector<uint8_t> bytes(16, 7);
    huge.SetData(bytes.data(), bytes.size()); // moves nothing, no crash
    huge.GetData(bytes.data(), bytes.size());
    EXPECT_EQ(bytes[0], 7);

    ComputeBuffer counter(4, 4, kComputeBufferCounter);
    ComputeBuffer destination(2, 4, 0);
    const uint32_t marker[2] = {0xAAAAAAAAu, 0xBBBBBBBBu};
    destination.SetData(marker, sizeof(marker));
    for (uint32_t offset : {4u, 8u, 0xFFFFFFFCu})
        ComputeBuffer::CopyCount(&counter, &destination, offset);
    uint32_t back[2] = {};
    destination.GetData(back, sizeof(back));
    EXPECT_EQ(back[0], 0xAAAAAAAAu);
    EXPECT_EQ(back[1], 0u) << "the zeroed counter lands at 4; 8 and past the end are refused";
}

TEST_F(GlslCompute, CountersMoveBetweenTheSharedSlotsAndTheirOwnBuffers)
{
    ComputeShader* both = Make(kTwoAppendsKernel);
    const std::string firstOnly = OneAppend(0);
    ComputeShader* first = Make(firstOnly.c_str());
    const std::string atEight = OneAppend(8);
    ComputeShader* moved = Make(atEight.c_str());
    for (ComputeShader* shader : {both, first, moved})
        ASSERT_NE(shader->GetKernelState(0)->program, nullptr);
    const ComputeShaderKernel& kernel = both->GetVariants()[0].kernels[0];
    ASSERT_EQ(kernel.outBuffers.size(), 2u);
    for (const ComputeShaderResource& buffer : kernel.outBuffers) {
        SCOPED_TRACE(buffer.name.GetName());
        EXPECT_EQ(buffer.counter.bindpoint, 0);
        EXPECT_EQ(buffer.counter.offset, buffer.name == Named("_B") ? 4 : 0) << "each block has its own counter";
    }

    ComputeBuffer a(8, 4, kComputeBufferAppend), b(8, 4, kComputeBufferAppend), c(8, 4, kComputeBufferAppend);
    both->SetBufferParam(0, Named("_A"), a.GetBufferHandle());
    both->SetBufferParam(0, Named("_B"), b.GetBufferHandle());
    both->Dispatch(0, 3, 1, 1);
    EXPECT_EQ(m_Device->GetCounterSlot(a.GetBufferHandle()), 0);
    EXPECT_EQ(m_Device->GetCounterSlot(b.GetBufferHandle()), 1);
    EXPECT_EQ(m_Device->ReadCounterSlot(0), 3u);
    EXPECT_EQ(m_Device->ReadCounterSlot(1), 6u);
    EXPECT_EQ(CountOf(a), 3u);
    uint32_t appended[3] = {};
    a.GetData(appended, sizeof(appended));
    EXPECT_EQ(appended[0] + appended[1] + appended[2], 100u + 101u + 102u);

    // A third buffer at offset 0: the first one's count goes back into its own buffer.
    first->SetBufferParam(0, Named("_A"), c.GetBufferHandle());
    first->Dispatch(0, 2, 1, 1);
    EXPECT_EQ(m_Device->GetCounterSlotOwner(0), c.GetBufferHandle());
    EXPECT_EQ(m_Device->GetCounterSlot(a.GetBufferHandle()), -1);
    EXPECT_EQ(CountOf(a), 3u);
    EXPECT_EQ(CountOf(c), 2u);
    EXPECT_EQ(CountOf(b), 6u);

    // Bound again, the first one goes on from its own count, and the third's is kept.
    both->Dispatch(0, 1, 1, 1);
    EXPECT_EQ(CountOf(a), 4u);
    EXPECT_EQ(CountOf(c), 2u);
    EXPECT_EQ(CountOf(b), 8u);

    // At offset 8 the counter moves from slot 0 to slot 2 and slot 0 is free.
    moved->SetBufferParam(0, Named("_A"), a.GetBufferHandle());
    moved->Dispatch(0, 1, 1, 1);
    EXPECT_EQ(m_Device->GetCounterSlot(a.GetBufferHandle()), 2);
    EXPECT_EQ(m_Device->GetCounterSlotOwner(0), 0u);
    EXPECT_EQ(m_Device->ReadCounterSlot(2), 5u);
    EXPECT_EQ(CountOf(a), 5u);

    // A buffer destroyed while bound frees its slot.
    {
        ComputeBuffer gone(8, 4, kComputeBufferCounter);
        both->SetBufferParam(0, Named("_B"), gone.GetBufferHandle());
        both->Dispatch(0, 1, 1, 1);
        EXPECT_EQ(m_Device->GetCounterSlotOwner(1), gone.GetBufferHandle());
    }
    EXPECT_EQ(m_Device->GetCounterSlotOwner(1), 0u);
}

TEST_F(GlslCompute, ACounterOffsetPastTheSharedBufferIsRefused)
{
    const std::string past = OneAppend(1024);
    ComputeShader* shader = Make(past.c_str());
    ASSERT_NE(shader->GetKernelState(0)->program, nullptr);
    ComputeBuffer buffer(8, 4, kComputeBufferAppend);
    shader->SetBufferParam(0, Named("_A"), buffer.GetBufferHandle());
    ReportCapture capture;
    GLCallRecorder recorder(gl());
    shader->Dispatch(0, 1, 1, 1);
    EXPECT_TRUE(capture.Contains("ComputeBuffer counter at offset 1024 is past the 256 counters")) << capture.Finish();
    EXPECT_EQ(recorder.Count("glBindBufferBase", {GL_ATOMIC_COUNTER_BUFFER}), 0u);
    EXPECT_EQ(recorder.Count("glDispatchCompute"), 0u) << "the kernel would count into whatever is bound";
    EXPECT_EQ(m_Device->GetCounterSlot(buffer.GetBufferHandle()), -1);
}

TEST_F(GlslCompute, RandomWriteTargetIndicesAreCheckedAndClearingEmptiesThem)
{
    ComputeBuffer buffer(4, 4, 0);
    struct Case
    {
        int index;
        bool warns;
        int highest;
    };
    const Case cases[] = {{1, false, 1}, {8, true, 1}, {-1, true, 1}, {3, false, 3}, {2, false, 3}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.index);
        ReportCapture capture;
        if (test.index == 3)
            m_Device->SetRandomWriteTargetBuffer(test.index, buffer.GetBufferHandle());
        else
            m_Device->SetRandomWriteTargetTexture(test.index, 5);
        EXPECT_EQ(capture.Contains("Random write target index out of bounds"), test.warns) << capture.Finish();
        EXPECT_EQ(m_Device->GetRandomWriteHighestIndex(), test.highest);
    }
    EXPECT_TRUE(m_Device->HasRandomWriteTargets());
    m_Device->ClearRandomWriteTargets();
    EXPECT_EQ(m_Device->GetRandomWriteHighestIndex(), -1);
    EXPECT_FALSE(m_Device->HasRandomWriteTargets());
}

TEST_F(GlslCompute, AKernelPaintsARandomWriteTextureOnlyInAnImageFormat)
{
    ComputeShader* paint = Make(kPaintKernel);
    ASSERT_NE(paint->GetKernelState(0)->program, nullptr);
    RenderSurface* target = NewRandomWriteTexture(kRTFormatARGB32);
    paint->SetTextureParam(0, Named("_Result"), target->textureID, kTexDim2D);
    paint->Dispatch(0, 1, 1, 1);
    const std::vector<uint8_t> texel = {51, 102, 204, 255};
    std::vector<uint8_t> expected;
    for (int i = 0; i < 16; ++i)
        expected.insert(expected.end(), texel.begin(), texel.end());
    EXPECT_EQ(Texels(target), expected);

    // The caps say the format is no image format: a warning and nothing bound.
    GetGpuCapsGLES().randomWriteFormats[kRTFormatARGB32] = false;
    ReportCapture capture;
    GLCallRecorder recorder(gl());
    paint->Dispatch(0, 1, 1, 1);
    EXPECT_TRUE(capture.Contains("Bad render texture format for random writes: Not supported as GL image unit format."))
        << capture.Finish();
    EXPECT_EQ(recorder.Count("glBindImageTexture"), 0u);
}

TEST_F(GlslCompute, BarriersFollowTheWritesOfKernelsAndDraws)
{
    ComputeShader* paint = Make(kPaintKernel);
    RenderSurface* target = NewRandomWriteTexture(kRTFormatARGB32);
    paint->SetTextureParam(0, Named("_Result"), target->textureID, kTexDim2D);
    MemoryBarriersGLES& barriers = m_Device->GetMemoryBarriers();
    GLCallRecorder recorder(gl());
    // Each dispatch after the first waits for the one before it to finish writing the image.
    for (int i = 0; i < 3; ++i)
        paint->Dispatch(0, 1, 1, 1);
    EXPECT_EQ(recorder.Count("glMemoryBarrier", {GL_SHADER_IMAGE_ACCESS_BARRIER_BIT}), 2u);

    // Sampled twice: one texture-fetch barrier.
    recorder.Clear();
    const GfxTextureBinding binding{0, 0, target->textureID};
    for (int i = 0; i < 2; ++i) {
        m_Device->SetTextures(2, 1, &binding);
        m_Device->ApplyStateBeforeDraw();
    }
    EXPECT_EQ(recorder.Count("glMemoryBarrier", {GL_TEXTURE_FETCH_BARRIER_BIT}), 1u);
    EXPECT_EQ(recorder.Count("glMemoryBarrier"), 1u);

    // Vertex, index and framebuffer barriers wait for the next draw, also after a dispatch that had nothing to
    // issue.
    ComputeShader* doubler = Make(kDoubler);
    ComputeBuffer values(16, 4, 0);
    doubler->SetBufferParam(0, Named("_Values"), values.GetBufferHandle());
    const int64_t drawOnly =
        GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT | GL_ELEMENT_ARRAY_BARRIER_BIT | GL_FRAMEBUFFER_BARRIER_BIT;
    const auto pendDrawOnly = [&] {
        const uint64_t write = barriers.RecordWrite();
        for (int type : {kGLBarrierVertexAttribArray, kGLBarrierElementArray, kGLBarrierFramebuffer})
            barriers.SetPending(type, write);
    };
    for (bool pendingAtDispatch : {false, true}) {
        SCOPED_TRACE(pendingAtDispatch);
        if (pendingAtDispatch)
            pendDrawOnly();
        recorder.Clear();
        doubler->Dispatch(0, 1, 1, 1);
        EXPECT_EQ(recorder.Count("glDispatchCompute"), 1u);
        for (const GLCall& call : recorder.Calls()) {
            if (std::string(call.name) == "glMemoryBarrier") {
                EXPECT_EQ(call.args[0] & drawOnly, 0) << call.args[0];
            }
        }
        if (!pendingAtDispatch)
            pendDrawOnly();
        recorder.Clear();
        m_Device->ApplyStateBeforeDraw();
        ASSERT_EQ(recorder.Count("glMemoryBarrier"), 1u);
        EXPECT_EQ(recorder.Calls().back().args[0] & drawOnly, drawOnly);
    }
}

TEST_F(GlslCompute, ADrawFillsItsRandomWriteBufferWithACounterResetPerDraw)
{
    GpuProgramInfo info;
    GlslGpuProgramGLES program(kCountingDraw, info, "Test/CountingDraw");
    ASSERT_TRUE(program.IsSupported());
    GpuProgramParamLayout* layout = info.GetParamLayout();
    ParamBufferBuilder values;
    values.EndLayout(*layout);
    GpuProgram* programs[kShaderStageCount] = {};
    GpuProgramParamLayout* layouts[kShaderStageCount] = {};
    const uint8_t* buffers[kShaderStageCount] = {};
    size_t sizes[kShaderStageCount] = {};
    programs[1] = &program;
    layouts[1] = layout;
    buffers[1] = values.bytes.data();
    sizes[1] = values.bytes.size();

    RenderSurface* color =
        m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), 4, 4, 1, 1, kTexDim2D, kRTFormatARGB32, 0);
    m_Surfaces.push_back(color);
    m_Device->SetRenderTargets(MakeSurfaceSetup(color, nullptr));
    RectInt viewport = {0, 0, 4, 4};
    m_Device->SetViewport(viewport);
    RasterStateDesc bothSides;
    bothSides.cullMode = kCullOff;
    m_Device->SetRasterState(m_Device->CreateRasterState(bothSides));
    ComputeBuffer hits(32, 4, kComputeBufferAppend);
    m_Device->SetRandomWriteTargetBuffer(1, hits.GetBufferHandle());
    for (int draw = 0; draw < 2; ++draw) {
        SCOPED_TRACE(draw);
        m_Device->SetShadersThreadable(programs, layouts, buffers, sizes);
        m_Device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
        EXPECT_EQ(CountOf(hits), 16u) << "the counter starts at 0 for each draw";
    }
    std::vector<uint32_t> back(32, 9);
    hits.GetData(back.data(), back.size() * 4);
    EXPECT_EQ(std::count(back.begin(), back.end(), 1u), 16);
    EXPECT_EQ(std::count(back.begin(), back.end(), 0u), 16);
    m_Device->ClearRandomWriteTargets();
    programs[1] = nullptr;
    m_Device->SetShadersThreadable(programs, layouts, buffers, sizes);
}
