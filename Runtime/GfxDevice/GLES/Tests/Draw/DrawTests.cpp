#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/GLES/BufferPoolGLES.h"
#include "Runtime/GfxDevice/GLES/BuffersGLES.h"
#include "Runtime/GfxDevice/GLES/DataBufferGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/Draw/DrawTestProgram.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/GLCallRecorder.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/GLDeviceFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
const char kDrawVertexSource[] = "#version 450\n"
                                 "layout(location = 0) in vec3 in_POSITION0;\n"
                                 "uniform mat4 mvp;\n"
                                 "uniform mat4 mv;\n"
                                 "void main() { gl_Position = mvp * mv * vec4(in_POSITION0, 1.0); }\n";
const char kDrawFragmentSource[] = "#version 450\n"
                                   "out vec4 color;\n"
                                   "void main() { color = vec4(0.25, 0.5, 0.75, 1.0); }\n";

// A core device with a small program of its own bound (programs are not bound by the device yet), one float3
// position channel in stream 0, and a call recorder.
class GLDrawTest : public GLDeviceFixture
{
protected:
    void SetUp() override
    {
        GLDeviceFixture::SetUp();
        ASSERT_NE(CreateDevice(kGfxRendererOpenGLCore), nullptr);
        m_Program = UseTestProgram(m_Device->GetApi(), kDrawVertexSource, kDrawFragmentSource);
        ASSERT_NE(m_Program, 0u);
        VertexChannelsLayout layout = {};
        layout.channels[kShaderChannelVertex] = {0, 0, 0, 3};
        layout.channels[kShaderChannelTexCoord0] = {0, 0, 0, 2};
        m_Declaration = m_Device->GetVertexDeclaration(layout);
        m_Channels.Bind(kShaderChannelVertex, 0);
    }

    void TearDown() override
    {
        m_Recorder.reset();
        if (m_Device) {
            for (GfxBuffer* buffer : m_Buffers)
                m_Device->DeleteBuffer(buffer);
            m_Device->GetApi().DeleteProgram(m_Program);
        }
        GLDeviceFixture::TearDown();
    }

    GfxBuffer* NewBuffer(bool index, size_t size)
    {
        GfxBuffer* buffer = index ? m_Device->CreateIndexBuffer() : m_Device->CreateVertexBuffer();
        std::vector<uint8_t> zeros(size);
        m_Device->UpdateBuffer(buffer, kGfxBufferUsageStatic, 0, size, zeros.data(), 0);
        m_Buffers.push_back(buffer);
        return buffer;
    }

    GLCallRecorder& Record()
    {
        m_Recorder.reset(); // one recorder at a time: a second would wrap the first's wrappers
        m_Recorder = std::make_unique<GLCallRecorder>(m_Device->GetApi().gl);
        return *m_Recorder;
    }

    void Draw(GfxBuffer* indices, GfxBuffer* vertices, const std::vector<DrawBufferRange>& ranges)
    {
        const VertexStreamSource stream{vertices, 12};
        m_Device->DrawBufferRanges(indices, &stream, 1, ranges.data(), int(ranges.size()), m_Declaration, m_Channels);
    }

    size_t DrawCalls() const
    {
        size_t count = 0;
        for (const GLCall& call : m_Recorder->Calls())
            if (std::strncmp(call.name, "glDraw", 6) == 0)
                ++count;
        return count;
    }

    GLuint m_Program = 0;
    VertexDeclaration* m_Declaration = nullptr;
    ShaderChannelMap m_Channels;
    std::vector<GfxBuffer*> m_Buffers;
    std::unique_ptr<GLCallRecorder> m_Recorder;
};
} // namespace

TEST_F(GLDrawTest, PrimitiveCountsFollowTheTopology)
{
    GfxBuffer* indices = NewBuffer(true, 64 * 2);
    GfxBuffer* vertices = NewBuffer(false, 64 * 12);
    struct Case
    {
        int topology;
        bool indexed;
        uint32_t count;
        int64_t primitives;
    };
    const Case cases[] = {
        {kPrimitiveQuads, true, 12, 6},         {kPrimitiveLineStrip, false, 5, 4}, {kPrimitiveTriangles, true, 12, 4},
        {kPrimitiveTriangleStrip, false, 6, 4}, {kPrimitiveLines, true, 6, 3},      {kPrimitivePoints, false, 7, 7},
    };
    for (const Case& c : cases) {
        GfxDeviceStats& stats = m_Device->GetFrameStats();
        stats.ResetCounters();
        stats.recording = true;
        const DrawBufferRange range = {uint32_t(c.topology), 0, c.indexed ? c.count : 0, 0, 0, c.count, 0};
        Draw(c.indexed ? indices : nullptr, vertices, {range});
        EXPECT_EQ(stats.draws.primitives, c.primitives) << c.topology;
        EXPECT_EQ(stats.draws.calls, 1) << c.topology;
        EXPECT_EQ(stats.draws.vertices, int64_t(c.count)) << c.topology;
        stats.recording = false;
    }
}

TEST_F(GLDrawTest, RangesWithDifferentBaseVerticesBindAttributesOnceWithBaseVertexDrawsElseEachTime)
{
    GfxBuffer* indices = NewBuffer(true, 18 * 2);
    GfxBuffer* vertices = NewBuffer(false, 30 * 12);
    const std::vector<DrawBufferRange> ranges = {
        {kPrimitiveTriangles, 0, 6, 0, 0, 4, 0},
        {kPrimitiveTriangles, 12, 6, 8, 0, 4, 0},
        {kPrimitiveTriangles, 24, 6, 16, 0, 4, 0},
    };
    // Each pass ends on an offset the next one starts from another, so the wrapper's cache hides no call.
    for (bool baseVertexDraws : {false, true}) {
        GetGpuCapsGLES().hasDrawBaseVertex = baseVertexDraws;
        GLCallRecorder& recorder = Record();
        Draw(indices, vertices, ranges);
        EXPECT_EQ(recorder.Count("glVertexAttribPointer", {0}), baseVertexDraws ? 1u : 3u);
        EXPECT_EQ(recorder.Count("glDrawElementsBaseVertex"), baseVertexDraws ? 2u : 0u); // the first has base 0
        EXPECT_EQ(DrawCalls(), 3u);
        if (!baseVertexDraws) {
            // The stream offset advances by base vertex times stride.
            EXPECT_EQ(recorder.Count("glVertexAttribPointer", {0, 3, GL_FLOAT, GL_FALSE, 12, 16 * 12}), 1u);
        }
    }
}

TEST_F(GLDrawTest, InputsThatCannotBeBoundWarnAndLeaveTheirLocationsUntouched)
{
    GfxBuffer* vertices = NewBuffer(false, 4 * 12);
    m_Channels.Bind(kShaderChannelTexCoord0, 3); // the unspecified texture coordinate
    // Generic input 23 is location 11, past the attributes the wrapper can hold.
    m_Channels.Bind(kShaderChannelTexCoord0, 23);
    GLCallRecorder& recorder = Record();
    ReportCapture capture;
    Draw(nullptr, vertices, {{kPrimitiveTriangles, 0, 0, 0, 0, 3, 0}});
    const std::string log = capture.Finish();
    EXPECT_NE(log.find("Warning: unspecified texcoord bound\n"), std::string::npos);
    EXPECT_NE(log.find("Warning: Exceeds maximum vertex attributes.\n"), std::string::npos);
    EXPECT_EQ(recorder.Count("glVertexAttribPointer", {3}), 0u);
    EXPECT_EQ(recorder.Count("glEnableVertexAttribArray", {3}), 0u);
    EXPECT_EQ(recorder.Count("glVertexAttribPointer", {11}), 0u);
    EXPECT_EQ(recorder.Count("glVertexAttribPointer", {0}), 1u);
    // Every location from 1 not bound by this draw is switched off (the cache sends only changes).
    EXPECT_EQ(recorder.Count("glEnableVertexAttribArray"), recorder.Count("glEnableVertexAttribArray", {0}));
    EXPECT_EQ(DrawCalls(), 1u);
}

TEST_F(GLDrawTest, BadRangeIsSkippedAndReportedOnce)
{
    GfxBuffer* indices = NewBuffer(true, 6 * 2);
    GfxBuffer* vertices = NewBuffer(false, 4 * 12);
    const std::vector<DrawBufferRange> ranges = {
        {kPrimitiveTriangles, 0, 6, 0, 0, 4, 0},
        {kPrimitiveTriangles, 0, 12, 0, 0, 4, 0},          // past the index buffer
        {kPrimitiveTriangles, 0, 6, 0xFFFFFFF0u, 0, 4, 0}, // base vertex past the vertex buffer
        {kPrimitiveTriangles, 1, 2, 0, 0, 4, 0},           // unaligned first index
    };
    Record();
    ReportCapture capture;
    Draw(indices, vertices, ranges);
    Draw(indices, vertices, ranges);
    const std::string log = capture.Finish();
    const std::string line = "OPENGL: skipped a draw range outside its index or vertex buffers\n";
    ASSERT_NE(log.find(line), std::string::npos);
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos);
    EXPECT_EQ(DrawCalls(), 2u);
}

TEST_F(GLDrawTest, ShaderWriteMarksGetOneBarrierBeforeTheDrawThatNeedsIt)
{
    ASSERT_TRUE(GetGpuCaps().hasComputeShader);
    GfxBuffer* vertices = NewBuffer(false, 4 * 12);
    const std::vector<DrawBufferRange> ranges = {{kPrimitiveTriangles, 0, 0, 0, 0, 3, 0}};
    MemoryBarriersGLES& barriers = m_Device->GetMemoryBarriers();
    // The dispatch narrows the mask to its set before its own flush (nothing is pending yet).
    barriers.SetMask(kGLBarrierMaskCompute);
    barriers.FlushPending(m_Device->GetApi());
    // A texture written by the dispatch, then sampled.
    const uint64_t textureWrite = barriers.RecordWrite();
    barriers.SetPending(kGLBarrierTextureFetch, textureWrite);
    // Arguments written by a dispatch: a plain draw may not issue their barrier.
    const uint64_t argumentsWrite = barriers.RecordWrite();
    barriers.SetPending(kGLBarrierCommand, argumentsWrite);
    GLCallRecorder& recorder = Record();
    Draw(nullptr, vertices, ranges);
    EXPECT_EQ(recorder.Count("glMemoryBarrier"), 1u);
    EXPECT_EQ(recorder.Count("glMemoryBarrier", {GL_TEXTURE_FETCH_BARRIER_BIT}), 1u);
    recorder.Clear();
    Draw(nullptr, vertices, ranges);
    EXPECT_EQ(recorder.Count("glMemoryBarrier"), 0u);
    // The same write seen again needs nothing.
    barriers.SetPending(kGLBarrierTextureFetch, textureWrite);
    EXPECT_EQ(barriers.GetPending(), uint32_t(GL_COMMAND_BARRIER_BIT));

    // The indirect draw widens the mask to the command bit.
    DataBufferGLES* arguments = GetGLBufferPool().GetBuffer(16, 8, false);
    const uint32_t args[4] = {3, 1, 0, 0};
    arguments->Upload(0, sizeof(args), args);
    m_Device->GetComputeBufferMap()[7] = arguments;
    recorder.Clear();
    m_Device->DrawNullGeometryIndirect(kPrimitiveTriangles, 0, 0);
    m_Device->DrawNullGeometryIndirect(kPrimitiveTriangles, 8, 0);
    EXPECT_EQ(recorder.Calls().size(), 0u);
    m_Device->DrawNullGeometryIndirect(kPrimitiveTriangles, 7, 0);
    EXPECT_EQ(recorder.Count("glMemoryBarrier", {GL_COMMAND_BARRIER_BIT}), 1u);
    EXPECT_EQ(recorder.Count("glDrawArraysIndirect"), 1u);
    EXPECT_EQ(barriers.GetPending(), 0u);
    EXPECT_EQ(barriers.GetMask(), kGLBarrierMaskDraw);
    m_Device->GetComputeBufferMap().clear();
    arguments->Release();
}

TEST_F(GLDrawTest, BarrierNowIssuesOnlyForWritesAfterTheLastBarrier)
{
    MemoryBarriersGLES& barriers = m_Device->GetMemoryBarriers();
    const uint64_t write = barriers.RecordWrite();
    barriers.SetPending(kGLBarrierShaderStorage, write);
    GLCallRecorder& recorder = Record();
    barriers.BarrierNow(m_Device->GetApi(), kGLBarrierShaderStorage, write);
    barriers.BarrierNow(m_Device->GetApi(), kGLBarrierShaderStorage, write);
    EXPECT_EQ(recorder.Count("glMemoryBarrier", {GL_SHADER_STORAGE_BARRIER_BIT}), 1u);
    EXPECT_EQ(barriers.GetPending(), 0u);
    barriers.BarrierNow(m_Device->GetApi(), kGLBarrierShaderStorage, barriers.RecordWrite());
    EXPECT_EQ(recorder.Count("glMemoryBarrier"), 2u);
}

TEST_F(GLDrawTest, StaticVertexBufferKeepsItsDataBufferUnlessItGrows)
{
    GfxBuffer* buffer = NewBuffer(false, 256);
    auto* gles = static_cast<BufferGLES*>(buffer);
    const DataBufferGLES* first = gles->GetDataBuffer();
    ASSERT_NE(first, nullptr);
    std::vector<uint8_t> bytes(1024, 7);
    m_Device->UpdateBuffer(buffer, kGfxBufferUsageStatic, 5, 256, bytes.data(), 0);
    EXPECT_EQ(gles->GetDataBuffer(), first);
    m_Device->UpdateBuffer(buffer, kGfxBufferUsageStatic, 5, 128, bytes.data(), 0);
    EXPECT_EQ(gles->GetDataBuffer(), first);
    EXPECT_EQ(gles->GetValue(), 5u);
    m_Device->UpdateBuffer(buffer, kGfxBufferUsageStatic, 5, 1024, bytes.data(), 0);
    EXPECT_NE(gles->GetDataBuffer(), first);
    EXPECT_GE(gles->GetDataBuffer()->GetSize(), 1024u);
    EXPECT_EQ(gles->GetBufferSize(), 1024u);
}

TEST_F(GLDrawTest, BufferWritesStayInsideTheBuffer)
{
    GfxBuffer* buffer = NewBuffer(false, 64);
    EXPECT_EQ(m_Device->BeginBufferWrite(buffer, 65, 0), nullptr);
    EXPECT_EQ(m_Device->BeginBufferWrite(buffer, 32, 33), nullptr);
    // A static buffer cannot be mapped; without mapping the staging copy takes the write.
    GetGpuCapsGLES().hasMapBufferRange = true;
    EXPECT_EQ(m_Device->BeginBufferWrite(buffer, 0, 16), nullptr);
    GetGpuCapsGLES().hasMapBufferRange = false;
    auto* bytes = static_cast<uint8_t*>(m_Device->BeginBufferWrite(buffer, 16, 0));
    ASSERT_NE(bytes, nullptr);
    std::memset(bytes, 0xAB, 48);
    m_Device->EndBufferWrite(buffer, 48);
    const DataBufferGLES* data = static_cast<BufferGLES*>(buffer)->GetDataBuffer();
    uint8_t readBack[64] = {};
    m_Device->GetApi().gl.glGetNamedBufferSubData(data->GetGLName(), 0, 64, readBack);
    EXPECT_EQ(readBack[15], 0);
    EXPECT_EQ(readBack[16], 0xAB);
    EXPECT_EQ(readBack[63], 0xAB);
}

TEST_F(GLDrawTest, DefaultStreamsReachTheEndOfEveryRangeAndStayCapped)
{
    // No mesh stream at all: the position channel reads the default stream.
    Record();
    ReportCapture capture;
    const std::vector<DrawBufferRange> ranges = {
        {kPrimitiveTriangles, 0, 0, 0, 5, 3, 0},
        {kPrimitiveTriangles, 0, 0, 0, 0, 0xFFFFFF00u, 0}, // game data asking for a huge default stream
    };
    m_Device->DrawBufferRanges(nullptr, nullptr, 0, ranges.data(), int(ranges.size()), m_Declaration, m_Channels);
    EXPECT_EQ(DrawCalls(), 1u);
    EXPECT_NE(capture.Finish().find("skipped a draw range"), std::string::npos);
    uint32_t stride = 0;
    const GfxBuffer* stream = m_Device->GetDefaultVertexStream(kDefaultStreamWhiteColor, 0, stride);
    ASSERT_NE(stream, nullptr);
    EXPECT_GE(stream->GetBufferSize(), 8u * stride);
    EXPECT_LE(stream->GetBufferSize(), (1u << 20) * stride);
}
