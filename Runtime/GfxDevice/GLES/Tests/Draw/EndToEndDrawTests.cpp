#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GLES/Tests/Draw/DrawTestProgram.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/GLCallRecorder.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/GLDeviceFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
// The same with the built-in matrices, for the uploads.
const char kMatrixVertexSource[] = "#version 450\n"
                                   "layout(location = 0) in vec3 in_POSITION0;\n"
                                   "uniform mat4 mvp;\n"
                                   "uniform mat4 objectToWorld;\n"
                                   "void main() { gl_Position = mvp * objectToWorld * vec4(in_POSITION0, 1.0); }\n";

const char kPlainFragmentSource[] = "#version 450\n"
                                    "out vec4 result;\n"
                                    "void main() { result = vec4(1.0); }\n";

struct Vertex
{
    float position[3];
    uint8_t colour[4];
};

class GLDrawEndToEndTest : public GLDeviceFixture
{
protected:
    void SetUp() override
    {
        GLDeviceFixture::SetUp();
        ASSERT_NE(CreateDevice(kGfxRendererOpenGLCore), nullptr);
    }
    void TearDown() override
    {
        if (m_Device)
            m_Device->GetApi().DeleteProgram(m_Program);
        GLDeviceFixture::TearDown();
    }

    std::vector<uint8_t> Pixel(int x, int y) { return ReadPixel(m_Device->GetApi(), x, y); }

    GLuint m_Program = 0;
};
} // namespace

TEST_F(GLDrawEndToEndTest, MeshBuffersAndDynamicQuadBatchDrawTheirColours)
{
    m_Program = UseTestProgram(m_Device->GetApi(), kColourVertexSource, kColourFragmentSource);
    ASSERT_NE(m_Program, 0u);
    GLint viewport[4] = {};
    m_Device->GetApi().gl.glGetIntegerv(GL_VIEWPORT, viewport);
    const int width = viewport[2];
    const int height = viewport[3];
    ASSERT_GT(width, 8);
    ASSERT_GT(height, 8);

    VertexChannelsLayout layout = {};
    layout.channels[kShaderChannelVertex] = {0, 0, 0, 3};
    layout.channels[kShaderChannelColor] = {0, 12, 2, 4};
    VertexDeclaration* declaration = m_Device->GetVertexDeclaration(layout);
    EXPECT_EQ(m_Device->GetVertexDeclaration(layout), declaration);
    ShaderChannelMap channels;
    channels.Bind(kShaderChannelVertex, 0);
    channels.Bind(kShaderChannelColor, 1);
    const float black[4] = {0, 0, 0, 1};
    m_Device->BeginFrame();
    m_Device->Clear(1, black, 1.0f, 0);
    // Render state is not the draw path's: no culling whichever way the device winds.
    m_Device->GetApi().SetCullMode(0);

    // A mesh: two triangles over the right half in red.
    const Vertex mesh[4] = {{{0, -1, 0}, {255, 0, 0, 255}},
                            {{1, -1, 0}, {255, 0, 0, 255}},
                            {{1, 1, 0}, {255, 0, 0, 255}},
                            {{0, 1, 0}, {255, 0, 0, 255}}};
    const uint16_t meshIndices[6] = {0, 1, 2, 0, 2, 3};
    GfxBuffer* vertices = m_Device->CreateVertexBuffer();
    GfxBuffer* indices = m_Device->CreateIndexBuffer();
    m_Device->UpdateBuffer(vertices, kGfxBufferUsageStatic, 0, sizeof(mesh), mesh, 0);
    m_Device->UpdateBuffer(indices, kGfxBufferUsageStatic, 0, sizeof(meshIndices), meshIndices, 0);
    const VertexStreamSource stream{vertices, sizeof(Vertex)};
    const DrawBufferRange range = {kPrimitiveTriangles, 0, 6, 0, 0, 4, 0};
    m_Device->DrawBufferRanges(indices, &stream, 1, &range, 1, declaration, channels);

    // A quad batch through the device's dynamic geometry: the left half in a colour of four levels.
    DynamicGeometryBuffer* dynamic = m_Device->GetDynamicGeometryBuffer();
    ASSERT_NE(dynamic, nullptr);
    DynamicGeometryChunkHandle chunk;
    ASSERT_TRUE(dynamic->GetChunk(sizeof(Vertex), 4, 4, kPrimitiveQuads, chunk));
    const Vertex quad[4] = {{{-1, -1, 0}, {64, 128, 191, 255}},
                            {{0, -1, 0}, {64, 128, 191, 255}},
                            {{0, 1, 0}, {64, 128, 191, 255}},
                            {{-1, 1, 0}, {64, 128, 191, 255}}};
    std::memcpy(chunk.vertexData, quad, sizeof(quad));
    const uint16_t quadIndices[4] = {0, 1, 2, 3};
    std::memcpy(chunk.indexData, quadIndices, sizeof(quadIndices));
    dynamic->ReleaseChunk(chunk, 4, 4);
    dynamic->DrawChunk(chunk, channels, 1u << kShaderChannelVertex | 1u << kShaderChannelColor, declaration, nullptr,
                       0);

    EXPECT_EQ(m_Device->GetApi().gl.glGetError(), GLenum(GL_NO_ERROR));
    ExpectColour(Pixel(width / 4, height / 2), {64, 128, 191, 255});
    ExpectColour(Pixel(width * 3 / 4, height / 2), {255, 0, 0, 255});
    m_Device->EndFrame();
    m_Device->DeleteBuffer(vertices);
    m_Device->DeleteBuffer(indices);
}

TEST_F(GLDrawEndToEndTest, BuiltinMatricesGoOutUnderTheirDirtyBits)
{
    m_Program = UseTestProgram(m_Device->GetApi(), kMatrixVertexSource, kPlainFragmentSource);
    ASSERT_NE(m_Program, 0u);
    GLApi& api = m_Device->GetApi();
    GfxDeviceGLES::DrawProgramInfoGLES info;
    info.matrices[0].location = api.gl.glGetUniformLocation(m_Program, "mvp");
    info.matrices[2].location = api.gl.glGetUniformLocation(m_Program, "objectToWorld");
    ASSERT_GE(info.matrices[0].location, 0);
    ASSERT_GE(info.matrices[2].location, 0);
    m_Device->SetDrawProgramInfo(&info);
    m_Device->InvalidateState();
    {
        GLCallRecorder recorder(api.gl);
        m_Device->ApplyStateBeforeDraw();
        EXPECT_EQ(recorder.Count("glUniformMatrix4fv"), 2u);
        EXPECT_EQ(recorder.Count("glUniformMatrix4fv", {info.matrices[0].location, 1, GL_FALSE}), 1u);
        recorder.Clear();
        // World and view are clean now; projection stays dirty until it is set again, so only the product goes.
        m_Device->ApplyStateBeforeDraw();
        EXPECT_EQ(recorder.Count("glUniformMatrix4fv"), 1u);
        EXPECT_EQ(recorder.Count("glUniformMatrix4fv", {info.matrices[0].location}), 1u);
    }
    m_Device->SetDrawProgramInfo(nullptr);
}
