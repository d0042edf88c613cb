#include "Runtime/GfxDevice/GLES/GLApi.h"

#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"
#include "Runtime/GfxDevice/GpuCaps.h"

#include <algorithm>

namespace {
constexpr GLuint kDeletedBufferName = static_cast<GLuint>(-1);

bool UsesNamedBufferCalls()
{
    return GetGpuCapsGLES().hasDirectStateAccess;
}

// Binding points of one indexed target that hold the buffer get 0.
void UnbindIndexedBuffer(GLApi& api, GLuint* cache, int count, GLenum target, GLuint buffer)
{
    for (int index = 0; index < count; ++index) {
        if (cache[index] != buffer)
            continue;
        api.gl.glBindBufferBase(target, index, 0);
        cache[index] = 0;
    }
}
} // namespace

std::optional<GLenum> GLApi::BindBufferForEdit(GLuint buffer, int targetIndex)
{
    const int index = FixedBufferTargetIndex(targetIndex);
    if (index < 0)
        return std::nullopt;
    const std::optional<GLenum> target = m_Tables->GetBufferTarget(index);
    if (!IsSendable(target))
        return std::nullopt;
    BindBuffer(buffer, targetIndex);
    return target;
}

GLuint GLApi::CreateBuffer(int targetIndex, GLsizeiptr size, const void* data, GLenum usage)
{
    GLuint buffer = 0;
    if (UsesNamedBufferCalls()) {
        gl.glCreateBuffers(1, &buffer);
        gl.glNamedBufferData(buffer, size, data, usage);
        return buffer;
    }
    gl.glGenBuffers(1, &buffer);
    if (const std::optional<GLenum> target = BindBufferForEdit(buffer, targetIndex))
        gl.glBufferData(*target, size, data, usage);
    return buffer;
}

void GLApi::BufferData(GLuint buffer, int targetIndex, GLsizeiptr size, const void* data, GLenum usage)
{
    if (UsesNamedBufferCalls())
        gl.glNamedBufferData(buffer, size, data, usage);
    else if (const std::optional<GLenum> target = BindBufferForEdit(buffer, targetIndex))
        gl.glBufferData(*target, size, data, usage);
}

void GLApi::BufferSubData(GLuint buffer, int targetIndex, GLintptr offset, GLsizeiptr size, const void* data)
{
    if (UsesNamedBufferCalls())
        gl.glNamedBufferSubData(buffer, offset, size, data);
    else if (const std::optional<GLenum> target = BindBufferForEdit(buffer, targetIndex))
        gl.glBufferSubData(*target, offset, size, data);
}

void* GLApi::MapBufferRange(GLuint buffer, int targetIndex, GLintptr offset, GLsizeiptr length, GLbitfield access)
{
    if (UsesNamedBufferCalls())
        return gl.glMapNamedBufferRange(buffer, offset, length, access);
    if (const std::optional<GLenum> target = BindBufferForEdit(buffer, targetIndex))
        return gl.glMapBufferRange(*target, offset, length, access);
    return nullptr;
}

void GLApi::UnmapBuffer(GLuint buffer, int targetIndex)
{
    if (UsesNamedBufferCalls())
        gl.glUnmapNamedBuffer(buffer);
    else if (const std::optional<GLenum> target = BindBufferForEdit(buffer, targetIndex))
        gl.glUnmapBuffer(*target);
}

void GLApi::FlushMappedBufferRange(GLuint buffer, int targetIndex, GLintptr offset, GLsizeiptr length)
{
    if (UsesNamedBufferCalls())
        gl.glFlushMappedNamedBufferRange(buffer, offset, length);
    else if (const std::optional<GLenum> target = BindBufferForEdit(buffer, targetIndex))
        gl.glFlushMappedBufferRange(*target, offset, length);
}

void GLApi::ClearBuffer(GLuint buffer, int targetIndex)
{
    const GLuint zero = 0;
    if (UsesNamedBufferCalls())
        gl.glClearNamedBufferData(buffer, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, &zero);
    else if (const std::optional<GLenum> target = BindBufferForEdit(buffer, targetIndex))
        gl.glClearBufferData(*target, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, &zero);
}

void GLApi::ClearBufferRange(GLuint buffer, int targetIndex, GLintptr offset, GLsizeiptr size)
{
    const GLuint zero = 0;
    const GpuCapsGLES& caps = GetGpuCapsGLES();
    if (caps.hasDirectStateAccess) {
        gl.glClearNamedBufferSubData(buffer, GL_R32UI, offset, size, GL_RED_INTEGER, GL_UNSIGNED_INT, &zero);
        return;
    }
    if (!caps.hasClearBuffer && !caps.hasMapBufferRange)
        return;
    const std::optional<GLenum> target = BindBufferForEdit(buffer, targetIndex);
    if (!target)
        return;
    if (caps.hasClearBuffer) {
        gl.glClearBufferSubData(*target, GL_R32UI, offset, size, GL_RED_INTEGER, GL_UNSIGNED_INT, &zero);
        return;
    }
    void* mapped = gl.glMapBufferRange(*target, offset, size, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
    if (mapped == nullptr)
        return;
    std::fill_n(static_cast<uint32_t*>(mapped), size / 4, 0u);
    gl.glUnmapBuffer(*target);
}

void GLApi::CopyBufferSubData(GLuint source, GLuint destination, GLintptr sourceOffset, GLintptr destinationOffset,
                              GLsizeiptr size)
{
    // The fixed-target rule puts the destination on copy write for Mali and on the buffer-copy target otherwise.
    BindBuffer(destination, kGLBufferCopyWrite);
    if (!m_CacheValid || m_Buffers[kGLBufferCopyRead] != source) {
        gl.glBindBuffer(GL_COPY_READ_BUFFER, source);
        m_Buffers[kGLBufferCopyRead] = source;
    }
    gl.glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, sourceOffset, destinationOffset, size);
}

void GLApi::DeleteBuffer(GLuint& buffer)
{
    if (buffer == 0 || buffer == kDeletedBufferName)
        return;
    const GpuCapsGLES& caps = GetGpuCapsGLES();
    const auto unbindTarget = [&](int index, GLenum target, bool available) {
        if (!available || m_Buffers[index] != buffer)
            return;
        gl.glBindBuffer(target, 0);
        m_Buffers[index] = 0;
    };
    unbindTarget(kGLBufferArray, GL_ARRAY_BUFFER, true);
    if (m_Buffers[kGLBufferElementArray] == buffer)
        BindElementArrayBuffer(0);
    unbindTarget(kGLBufferQuery, GL_QUERY_BUFFER, caps.hasQueryBuffer);
    unbindTarget(kGLBufferParameter, GL_PARAMETER_BUFFER_ARB, caps.hasIndirectParameters);
    unbindTarget(kGLBufferCopyRead, GL_COPY_READ_BUFFER, caps.hasBufferCopy);
    unbindTarget(kGLBufferCopyWrite, GL_COPY_WRITE_BUFFER, caps.hasBufferCopy);
    unbindTarget(kGLBufferDispatchIndirect, GL_DISPATCH_INDIRECT_BUFFER, GetGpuCaps().hasComputeShader);
    unbindTarget(kGLBufferDrawIndirect, GL_DRAW_INDIRECT_BUFFER, caps.hasDrawIndirect);
    if (caps.hasUniformBuffer)
        UnbindIndexedBuffer(*this, m_UniformBuffers, kGLMaxUniformBufferBindings, GL_UNIFORM_BUFFER, buffer);
    if (caps.hasTransformFeedback)
        UnbindIndexedBuffer(*this, m_TransformFeedbackBuffers, kGLMaxTransformFeedbackBindings,
                            GL_TRANSFORM_FEEDBACK_BUFFER, buffer);
    if (GetGpuCaps().hasComputeShader) {
        UnbindIndexedBuffer(*this, m_ShaderStorageBuffers, kGLMaxShaderStorageBindings, GL_SHADER_STORAGE_BUFFER,
                            buffer);
        UnbindIndexedBuffer(*this, m_AtomicCounterBuffers, kGLMaxAtomicCounterBindings, GL_ATOMIC_COUNTER_BUFFER,
                            buffer);
    }
    gl.glDeleteBuffers(1, &buffer);
    buffer = kDeletedBufferName;
}
