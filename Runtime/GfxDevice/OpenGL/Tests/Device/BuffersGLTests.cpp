#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/OpenGL/BufferGL.h"
#include "Runtime/GfxDevice/OpenGL/GLSLProgramGL.h"
#include "Runtime/GfxDevice/OpenGL/Tests/Support/LegacyDeviceFixture.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/GfxDeviceD3D11/Tests/Support/NameLookup.h"

#include <cstring>
#include <vector>

namespace {
const char kVertexColorProgram[] = "#version 120\n"
                                   "varying vec4 color;\n"
                                   "#ifdef VERTEX\n"
                                   "void main() { color = gl_Color; gl_Position = gl_Vertex; }\n"
                                   "#endif\n"
                                   "#ifdef FRAGMENT\n"
                                   "void main() { gl_FragColor = color; }\n"
                                   "#endif\n";

// Two triangles covering the 32 x 32 master window in clip space, positions only.
const float kQuad[] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
const uint16_t kQuadIndices[] = {0, 1, 2, 0, 2, 3};

class LegacyBufferTest : public LegacyDeviceTest
{
protected:
    void SetUp() override
    {
        LegacyDeviceTest::SetUp();
        SetRealGfxDevice(m_Device);
    }
    void TearDown() override
    {
        SetRealGfxDevice(nullptr);
        for (GfxBuffer* buffer : m_Buffers)
            m_Device->DeleteBuffer(buffer);
        if (m_Program)
            m_Device->DeleteGpuProgram(m_Program);
        LegacyDeviceTest::TearDown();
    }

    BufferGL* Make(bool index, int usage, const void* data, size_t size)
    {
        GfxBuffer* buffer = index ? m_Device->CreateIndexBuffer() : m_Device->CreateVertexBuffer();
        m_Buffers.push_back(buffer);
        m_Device->UpdateBuffer(buffer, usage, 0, size, data, 0);
        return static_cast<BufferGL*>(buffer);
    }

    VertexDeclaration* PositionOnly()
    {
        VertexChannelsLayout layout{};
        layout.channels[kShaderChannelVertex] = {0, 0, 0, 3};
        return m_Device->GetVertexDeclaration(layout);
    }

    void BindColorProgram()
    {
        m_Program = m_Device->CreateGpuProgram(kGpuProgramLegacyGL, kVertexColorProgram,
                                               std::strlen(kVertexColorProgram), m_ProgramInfo);
        ASSERT_TRUE(m_Program && m_Program->IsSupported());
        static const int32_t empty[2] = {-1, 0};
        GpuProgram* programs[kShaderStageCount] = {nullptr, m_Program};
        const GpuProgramParamLayout* layouts[kShaderStageCount] = {nullptr, m_ProgramInfo.GetParamLayout()};
        const uint8_t* buffers[kShaderStageCount] = {nullptr, reinterpret_cast<const uint8_t*>(empty)};
        size_t sizes[kShaderStageCount] = {0, sizeof(empty)};
        m_Device->SetShadersWithParams(programs, layouts, buffers, sizes);
    }

    static ShaderChannelMap PositionAndColor()
    {
        ShaderChannelMap channels;
        channels.Bind(kShaderChannelVertex, 0);
        channels.Bind(kShaderChannelColor, 1);
        return channels;
    }

    ScopedNameLookup m_Names;
    std::vector<GfxBuffer*> m_Buffers;
    // The device reads the bound program's layout at each draw: it lives as long as the fixture.
    GpuProgramInfo m_ProgramInfo;
    GpuProgram* m_Program = nullptr;
};
} // namespace

TEST_F(LegacyBufferTest, RangesCountDrawsBatchesAndPrimitives)
{
    BufferGL* vertices = Make(false, 0, kQuad, sizeof(kQuad));
    BufferGL* indices = Make(true, 0, kQuadIndices, sizeof(kQuadIndices));
    const VertexStreamSource stream{vertices, 12};
    ShaderChannelMap channels;
    channels.Bind(kShaderChannelVertex, 0);
    struct Case
    {
        uint32_t topology, count;
        int64_t primitives;
    };
    const Case cases[] = {{0, 6, 2}, {1, 10, 8}, {2, 8, 2}, {3, 6, 3}, {4, 5, 4}, {5, 4, 4}};
    for (const Case& c : cases) {
        m_Device->ResetFrameStats();
        m_Device->BeginFrameStats();
        // Without indices the counts are vertex counts; the vertex buffer holds four.
        const DrawBufferRange range{c.topology, 0, 0, 0, 0, 4, 0};
        const DrawBufferRange ranges[2] = {range, range};
        m_Device->DrawBufferRanges(nullptr, &stream, 1, ranges, 2, PositionOnly(), channels);
        const GfxDeviceStats& stats = m_Device->GetFrameStats();
        EXPECT_EQ(stats.draws.calls, 2) << c.topology;
        EXPECT_EQ(stats.draws.ranges, 1) << c.topology;
    }
    // A strip of 10 indices is 8 triangles.
    const uint16_t strip[10] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1};
    BufferGL* stripIndices = Make(true, 0, strip, sizeof(strip));
    for (const Case& c : cases) {
        m_Device->ResetFrameStats();
        m_Device->BeginFrameStats();
        const DrawBufferRange range{c.topology, 0, c.count, 0, 0, 4, 0};
        Journal().Clear();
        m_Device->DrawBufferRanges(stripIndices, &stream, 1, &range, 1, PositionOnly(), channels);
        EXPECT_EQ(Journal().Count("glDrawElements"), 1u) << c.topology;
        EXPECT_EQ(m_Device->GetFrameStats().draws.primitives, c.primitives) << c.topology;
        EXPECT_EQ(m_Device->GetFrameStats().draws.vertices, 4) << c.topology;
    }
    // A range past its index buffer is skipped instead of reading beyond it.
    const DrawBufferRange outside{0, 0, 600, 0, 0, 4, 0};
    Journal().Clear();
    m_Device->DrawBufferRanges(indices, &stream, 1, &outside, 1, PositionOnly(), channels);
    EXPECT_EQ(Journal().Count("glDrawElements"), 0u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(LegacyBufferTest, AMeshWithoutColoursDrawsWhiteThroughGlColor)
{
    BindColorProgram();
    BufferGL* vertices = Make(false, 0, kQuad, sizeof(kQuad));
    BufferGL* indices = Make(true, 0, kQuadIndices, sizeof(kQuadIndices));
    const VertexStreamSource stream{vertices, 12};
    const float black[4] = {0, 0, 0, 1};
    m_Device->Clear(1, black, 1.0f, 0);
    glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
    const DrawBufferRange range{0, 0, 6, 0, 0, 4, 0};
    Journal().Clear();
    m_Device->DrawBufferRanges(indices, &stream, 1, &range, 1, PositionOnly(), PositionAndColor());
    EXPECT_EQ(Journal().Count("glColor4f"), 1u);
    uint8_t pixel[4] = {};
    glReadPixels(16, 16, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 255);
    EXPECT_EQ(pixel[2], 255);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(LegacyBufferTest, UpdatesMapInPlaceAndMemoryBuffersDrawFromAddresses)
{
    BufferGL* vertices = Make(false, 1, kQuad, sizeof(kQuad));
    const uint32_t name = vertices->name;
    ASSERT_NE(name, 0u);
    Journal().Clear();
    m_Device->UpdateBuffer(vertices, 1, 0, sizeof(kQuad), kQuad, 0);
    EXPECT_EQ(vertices->name, name);
    EXPECT_EQ(Journal().Count("glGenBuffersARB"), 0u);
    EXPECT_EQ(Journal().Count("glBufferDataARB"), 0u);
    EXPECT_EQ(Journal().Count("glMapBufferRange") + Journal().Count("glMapBufferARB"), 1u);
    EXPECT_EQ(Journal().Count("glUnmapBufferARB"), 1u);
    float back[12] = {};
    glBindBufferARB(GL_ARRAY_BUFFER, name);
    glGetBufferSubDataARB(GL_ARRAY_BUFFER, 0, sizeof(back), back);
    EXPECT_EQ(std::memcmp(back, kQuad, sizeof(kQuad)), 0);
    m_Device->InvalidateState();

    // Usage 4 keeps the bytes in memory: the array and element calls get their addresses.
    BufferGL* memory = Make(false, BufferGL::kMemoryUsage, kQuad, sizeof(kQuad));
    BufferGL* memoryIndices = Make(true, BufferGL::kMemoryUsage, kQuadIndices, sizeof(kQuadIndices));
    EXPECT_EQ(memory->name, 0u);
    const VertexStreamSource stream{memory, 12};
    ShaderChannelMap channels;
    channels.Bind(kShaderChannelVertex, 0);
    const DrawBufferRange range{0, 2, 3, 0, 0, 4, 0};
    Journal().Clear();
    m_Device->DrawBufferRanges(memoryIndices, &stream, 1, &range, 1, PositionOnly(), channels);
    ASSERT_EQ(Journal().Count("glVertexPointer"), 1u);
    ASSERT_EQ(Journal().Count("glDrawElements"), 1u);
    for (const GLCall& call : Journal().Calls()) {
        if (std::strcmp(call.name, "glVertexPointer") == 0) {
            EXPECT_EQ(call.args[3], int64_t(reinterpret_cast<intptr_t>(memory->GetBaseAddress())));
        }
        if (std::strcmp(call.name, "glDrawElements") == 0) {
            EXPECT_EQ(call.args[3], int64_t(reinterpret_cast<intptr_t>(memoryIndices->GetBaseAddress() + 2)));
        }
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(LegacyBufferTest, MapsFlushExplicitlyWithTheDiscardFlagAndInvalidateOtherwise)
{
    GpuCapsGL& caps = GetGpuCapsGL();
    ASSERT_TRUE(caps.hasMapBufferRange);
    struct Case
    {
        bool invalidateSubdata;
        bool withData;   // no data on a dynamic usage sets the discard flag
        size_t offset, size;
        GLbitfield access;
        size_t invalidateSubCalls, flushes;
    };
    const Case cases[] = {
        {true, false, 16, 32, GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT, 1, 1},
        {false, false, 16, 32, GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT, 0, 1},
        {true, true, 0, 0, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT, 0, 0},
        {true, true, 16, 32, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT, 0, 0},
    };
    std::vector<uint8_t> bytes(256, 7);
    for (const Case& c : cases) {
        caps.hasInvalidateSubdata = c.invalidateSubdata;
        BufferGL* buffer = Make(false, 1, c.withData ? bytes.data() : nullptr, bytes.size());
        Journal().Clear();
        uint8_t* pointer = static_cast<uint8_t*>(m_Device->BeginBufferWrite(buffer, c.offset, c.size));
        ASSERT_NE(pointer, nullptr);
        std::memset(pointer, 9, c.size ? c.size : bytes.size());
        m_Device->EndBufferWrite(buffer, c.size);
        EXPECT_EQ(Journal().Count("glMapBufferRange", {GL_ARRAY_BUFFER, int64_t(c.offset),
                                                        int64_t(c.size ? c.size : bytes.size()), c.access}),
                  1u)
            << c.offset << " " << c.withData;
        EXPECT_EQ(Journal().Count("glInvalidateBufferSubData"), c.invalidateSubCalls);
        EXPECT_EQ(Journal().Count("glInvalidateBufferData"), 0u);
        // Flush offsets count from the start of the mapping.
        EXPECT_EQ(Journal().Count("glFlushMappedBufferRange", {GL_ARRAY_BUFFER, 0, int64_t(c.size)}), c.flushes);
        uint8_t probe = 0;
        glBindBufferARB(GL_ARRAY_BUFFER, buffer->name);
        glGetBufferSubDataARB(GL_ARRAY_BUFFER, GLintptr(c.offset + 1), 1, &probe);
        EXPECT_EQ(probe, 9);
        m_Device->InvalidateState();
    }
    // A range outside the buffer gives nothing to write through.
    BufferGL* buffer = Make(false, 1, bytes.data(), bytes.size());
    EXPECT_EQ(m_Device->BeginBufferWrite(buffer, 200, 100), nullptr);
    ReportCapture capture;
    BufferGL* empty = static_cast<BufferGL*>(m_Device->CreateVertexBuffer());
    m_Buffers.push_back(empty);
    EXPECT_EQ(m_Device->BeginBufferWrite(empty, 0, 0), nullptr);
    EXPECT_TRUE(capture.Contains("GL: attempt to use null buffer")) << capture.Finish();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(LegacyBufferTest, AReusedNameOfADeletedBufferIsBoundBeforeItsArrays)
{
    const VertexDeclaration* declaration = PositionOnly();
    ShaderChannelMap channels;
    channels.Bind(kShaderChannelVertex, 0);
    const DrawBufferRange range{0, 0, 0, 0, 0, 3, 0};
    GfxBuffer* first = m_Device->CreateVertexBuffer();
    m_Device->UpdateBuffer(first, 0, 0, sizeof(kQuad), kQuad, 0);
    const uint32_t name = static_cast<BufferGL*>(first)->name;
    const VertexStreamSource firstStream{first, 12};
    m_Device->DrawBufferRanges(nullptr, &firstStream, 1, &range, 1, const_cast<VertexDeclaration*>(declaration),
                               channels);
    ASSERT_EQ(m_Device->GetStateCache().arrayBuffer, int(name));
    m_Device->DeleteBuffer(first);
    // Mesa never hands a name out again, so the cache is checked for it: a driver that does must see a bind.
    EXPECT_NE(m_Device->GetStateCache().arrayBuffer, int(name));
    EXPECT_NE(m_Device->GetStateCache().arrays[0].buffer, int(name));
    BufferGL* second = Make(false, 0, kQuad, sizeof(kQuad));
    glBindBufferARB(GL_ARRAY_BUFFER, 0);
    m_Device->ForgetBufferBindings();
    const VertexStreamSource stream{second, 12};
    Journal().Clear();
    m_Device->DrawBufferRanges(nullptr, &stream, 1, &range, 1, const_cast<VertexDeclaration*>(declaration), channels);
    bool bound = false, boundBeforeArrays = false;
    for (const GLCall& call : Journal().Calls()) {
        if (std::strcmp(call.name, "glBindBufferARB") == 0)
            bound = call.args[0] == GL_ARRAY_BUFFER && call.args[1] == int64_t(second->name);
        if (std::strcmp(call.name, "glVertexPointer") == 0)
            boundBeforeArrays = bound;
    }
    EXPECT_TRUE(boundBeforeArrays);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
