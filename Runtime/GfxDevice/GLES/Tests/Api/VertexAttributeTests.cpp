#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/GLApiFixture.h"

namespace {
class GLVertexAttributeTest : public GLApiFixture
{
};

// The attribute pointer reads GL_ARRAY_BUFFER: its buffer goes there even while other buffer operations share
// the copy-write target.
TEST_F(GLVertexAttributeTest, AttributeBuffer_IsBoundToTheArrayTargetTheDriverReads)
{
    ASSERT_EQ(2, GetGpuCapsGLES().bufferCopyTarget);
    GLuint buffer = 0;
    api.gl.glGenBuffers(1, &buffer);
    api.SetVertexAttribute(0, buffer, 0, 4, 0, 16, 0);
    GLint attributeBuffer = -1;
    api.gl.glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &attributeBuffer);
    EXPECT_EQ(static_cast<GLint>(buffer), attributeBuffer);

    // A second attribute on the same buffer needs no new bind.
    GLCallRecorder recorder(api.gl);
    api.SetVertexAttribute(1, buffer, 0, 4, 0, 16, 0);
    EXPECT_EQ(0u, recorder.Count("glBindBuffer"));
    api.gl.glDeleteBuffers(1, &buffer);
}
} // namespace
