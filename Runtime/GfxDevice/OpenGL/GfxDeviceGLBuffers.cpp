#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/OpenGL/BufferGL.h"
#include "Runtime/GfxDevice/OpenGL/GLCaps.h"
#include "Runtime/GfxDevice/OpenGL/GfxDeviceGL.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {
constexpr int kTargetPosition = 0;
constexpr int kTargetColor = 1;
constexpr int kTargetNormal = 2;
constexpr int kTargetUnspecifiedTexCoord = 3;
constexpr int kTargetFirstTexCoord = 4;
constexpr int kTargetFirstAttribute = 12;

constexpr GLenum kVertexFormats[] = {GL_FLOAT, GL_HALF_FLOAT, GL_UNSIGNED_BYTE, GL_BYTE, GL_UNSIGNED_INT};
constexpr GLenum kTopologies[] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_QUADS, GL_LINES, GL_LINE_STRIP, GL_POINTS};

struct VertexDeclarationGL
{
    explicit VertexDeclarationGL(const VertexChannelsLayout& channels) : layout(channels) {}
    VertexChannelsLayout layout;
};

VertexDeclaration* CreateVertexDeclarationGL(void*, const VertexChannelsLayout& layout)
{
    return reinterpret_cast<VertexDeclaration*>(NewWithLabel<VertexDeclarationGL>(kMemGfxDevice, layout));
}

void DestroyVertexDeclarationGL(void*, VertexDeclaration* declaration)
{
    auto* gl = reinterpret_cast<VertexDeclarationGL*>(declaration);
    DeleteWithLabel(gl, kMemGfxDevice);
}

BufferGL* AsBufferGL(GfxBuffer* buffer)
{
    return static_cast<BufferGL*>(buffer);
}

// Vertices every stream of the draw holds; ranges from game data must stay inside them, as GL or (for memory
// copies) the process reads what they address.
uint64_t VertexCapacity(const VertexStreamSource* streams, int streamCount)
{
    uint64_t capacity = std::numeric_limits<uint64_t>::max();
    for (int i = 0; i < streamCount; ++i)
        if (streams[i].buffer && streams[i].stride != 0)
            capacity = std::min<uint64_t>(capacity, AsBufferGL(streams[i].buffer)->size / streams[i].stride);
    return capacity;
}
} // namespace

unsigned BufferGL::GetTarget() const
{
    return GetKind() == kGfxBufferIndex ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
}

struct GfxDeviceGL::VertexDeclarations
{
    VertexDeclarationCache cache{nullptr, &CreateVertexDeclarationGL, &DestroyVertexDeclarationGL};
};

void GfxDeviceGL::DestroyBufferStorage()
{
    DeleteWithLabel(m_VertexDeclarations, kMemGfxDevice);
    m_VertexDeclarations = nullptr;
}

GfxBuffer* GfxDeviceGL::CreateIndexBuffer()
{
    BufferGL* buffer = NewWithLabel<BufferGL>(kMemGfxDevice, kGfxBufferIndex);
    AddBufferToList(*buffer);
    return buffer;
}

GfxBuffer* GfxDeviceGL::CreateVertexBuffer()
{
    BufferGL* buffer = NewWithLabel<BufferGL>(kMemGfxDevice, kGfxBufferVertex);
    AddBufferToList(*buffer);
    return buffer;
}

void GfxDeviceGL::ForgetBufferBindings()
{
    m_State.arrayBuffer = m_State.elementBuffer = kGLUnset;
}

void GfxDeviceGL::BindBufferGL(const BufferGL& buffer)
{
    ForgetBufferBindings();
    m_GL.BindBufferARB(buffer.GetTarget(), buffer.name);
    (buffer.GetKind() == kGfxBufferIndex ? m_State.elementBuffer : m_State.arrayBuffer) = int(buffer.name);
}

void GfxDeviceGL::UpdateBuffer(GfxBuffer* gfxBuffer, int usage, int mode, size_t size, const void* data, uint32_t)
{
    BufferGL* buffer = AsBufferGL(gfxBuffer);
    if (!buffer)
        return;
    if (buffer->mappedSize != 0)
        EndBufferWrite(buffer, 0);
    buffer->value = uint32_t(mode);
    // Sizes are kept in 32 bits by the device layer, and GL takes a signed size.
    if (size > std::numeric_limits<int32_t>::max())
        size = 0;
    if (buffer->HasStorage() && usage == buffer->GetUsage() && size == buffer->size) {
        if (data && size != 0) {
            if (void* pointer = BeginBufferWrite(buffer, 0, size)) {
                std::memcpy(pointer, data, size);
                EndBufferWrite(buffer, size);
            }
        }
        return;
    }
    const size_t oldSize = buffer->m_InMemory ? buffer->m_Memory.size() : 0;
    buffer->SetUsage(usage);
    buffer->SetBufferSize(uint32_t(size));
    buffer->size = size;
    if (usage == BufferGL::kMemoryUsage) {
        if (buffer->name != 0)
            DeleteBufferName(*buffer);
        if (buffer->m_Memory.size() < size)
            buffer->m_Memory.resize_uninitialized(size);
        buffer->m_InMemory = true;
        if (data && size != 0)
            std::memcpy(buffer->m_Memory.data(), data, size);
        else if (size > oldSize)
            std::memset(buffer->m_Memory.data() + oldSize, 0, size - oldSize);
        buffer->discard = false;
        return;
    }
    buffer->m_Memory.clear_dealloc();
    buffer->m_InMemory = false;
    if (buffer->name != 0)
        DeleteBufferName(*buffer);
    GLuint name = 0;
    m_GL.GenBuffersARB(1, &name);
    buffer->name = name;
    BindBufferGL(*buffer);
    const bool dynamic = usage != kGfxBufferUsageStatic;
    m_GL.BufferDataARB(buffer->GetTarget(), GLsizeiptr(size), data, dynamic ? GL_STREAM_DRAW : GL_STATIC_DRAW);
    buffer->discard = dynamic && !data;
    m_Stats.AddUpload(buffer->GetKind(), int64_t(size));
}

void* GfxDeviceGL::BeginBufferWrite(GfxBuffer* gfxBuffer, size_t offset, size_t size)
{
    BufferGL* buffer = AsBufferGL(gfxBuffer);
    if (!buffer || !buffer->HasStorage()) {
        PrintToLog("GL: attempt to use null buffer\n");
        return nullptr;
    }
    if (buffer->mappedSize != 0)
        EndBufferWrite(buffer, 0);
    if (size == 0)
        size = buffer->size > offset ? buffer->size - offset : 0;
    // The caller writes through the pointer: the range must lie inside the buffer.
    if (offset > buffer->size || size == 0 || size > buffer->size - offset)
        return nullptr;
    buffer->mappedOffset = offset;
    buffer->mappedSize = size;
    if (buffer->m_InMemory)
        return buffer->m_Memory.data() + offset;
    BindBufferGL(*buffer);
    const GpuCapsGL& caps = GetGpuCapsGL();
    const bool whole = offset == 0 && size == buffer->size;
    if (caps.hasInvalidateSubdata && buffer->discard && m_GL.InvalidateBufferData && m_GL.InvalidateBufferSubData) {
        if (whole)
            m_GL.InvalidateBufferData(buffer->name);
        else
            m_GL.InvalidateBufferSubData(buffer->name, GLintptr(offset), GLsizeiptr(size));
    }
    void* pointer;
    if (caps.hasMapBufferRange && m_GL.MapBufferRange) {
        const GLbitfield extra = buffer->discard ? GL_MAP_FLUSH_EXPLICIT_BIT
                                 : whole         ? GL_MAP_INVALIDATE_BUFFER_BIT
                                                 : GL_MAP_INVALIDATE_RANGE_BIT;
        pointer = m_GL.MapBufferRange(buffer->GetTarget(), GLintptr(offset), GLsizeiptr(size), GL_MAP_WRITE_BIT | extra);
    } else {
        uint8_t* whole = static_cast<uint8_t*>(m_GL.MapBufferARB(buffer->GetTarget(), GL_WRITE_ONLY));
        pointer = whole ? whole + offset : nullptr;
    }
    if (!pointer) {
        // A failed map is closed again so that the next write does not unmap what was never mapped.
        m_GL.UnmapBufferARB(buffer->GetTarget());
        buffer->mappedSize = 0;
    }
    return pointer;
}

void GfxDeviceGL::EndBufferWrite(GfxBuffer* gfxBuffer, size_t)
{
    BufferGL* buffer = AsBufferGL(gfxBuffer);
    if (!buffer || !buffer->HasStorage()) {
        PrintToLog("OPENGL: attempt to use null buffer\n");
        return;
    }
    if (buffer->mappedSize == 0)
        return;
    if (!buffer->m_InMemory) {
        BindBufferGL(*buffer);
        if (buffer->discard && GetGpuCapsGL().hasMapBufferRange && m_GL.FlushMappedBufferRange)
            m_GL.FlushMappedBufferRange(buffer->GetTarget(), 0, GLsizeiptr(buffer->mappedSize));
        m_GL.UnmapBufferARB(buffer->GetTarget());
    }
    buffer->mappedOffset = buffer->mappedSize = 0;
}

void GfxDeviceGL::DeleteBufferName(BufferGL& buffer)
{
    // No cached binding may keep a deleted name: GL hands it out again, and the new buffer must be bound.
    if (m_State.arrayBuffer == int(buffer.name))
        m_State.arrayBuffer = kGLUnset;
    if (m_State.elementBuffer == int(buffer.name))
        m_State.elementBuffer = kGLUnset;
    for (GLVertexArrayRecord& record : m_State.arrays)
        if (record.buffer == int(buffer.name))
            record.buffer = kGLUnset;
    GLuint name = buffer.name;
    m_GL.DeleteBuffersARB(1, &name);
    buffer.name = 0;
}

void GfxDeviceGL::DeleteBuffer(GfxBuffer* gfxBuffer)
{
    BufferGL* buffer = AsBufferGL(gfxBuffer);
    if (!buffer)
        return;
    if (buffer->IsInList())
        RemoveBufferFromList(*buffer);
    if (buffer->mappedSize != 0)
        EndBufferWrite(buffer, 0);
    if (buffer->name != 0)
        DeleteBufferName(*buffer);
    DeleteWithLabel(buffer, kMemGfxDevice);
}

VertexDeclaration* GfxDeviceGL::GetVertexDeclaration(const VertexChannelsLayout& layout)
{
    if (!m_VertexDeclarations)
        m_VertexDeclarations = NewWithLabel<VertexDeclarations>(kMemGfxDevice);
    return m_VertexDeclarations->cache.GetVertexDecl(layout);
}

void GfxDeviceGL::ResetBufferBindings()
{
    GpuProgram* const programs[kShaderStageCount] = {};
    const GpuProgramParamLayout* const layouts[kShaderStageCount] = {};
    const uint8_t* const buffers[kShaderStageCount] = {};
    const size_t sizes[kShaderStageCount] = {};
    SetShadersWithParams(programs, layouts, buffers, sizes);
    ForgetBufferBindings();
    m_GL.BindBufferARB(GL_ARRAY_BUFFER, 0);
    m_GL.BindBufferARB(GL_ELEMENT_ARRAY_BUFFER, 0);
    ForgetBufferBindings();
}

DynamicGeometryBuffer* GfxDeviceGL::CreateDynamicGeometryBuffer()
{
    return NewWithLabel<DeviceDynamicGeometryBuffer>(kMemGfxDevice, *this, kDynamicBufferExactSize, 0u, 0u);
}

void GfxDeviceGL::SetVertexArray(int name, int components, int type, int stride, const void* pointer, int target)
{
    GLVertexArrayRecord& cached = m_State.arrays[target];
    const GLVertexArrayRecord record{name, components, type, stride, pointer};
    if (std::memcmp(&cached, &record, sizeof(record)) == 0 && m_State.arrayEnabled[target] == 1)
        return;
    cached = record;
    if (m_State.arrayBuffer != name) {
        m_GL.BindBufferARB(GL_ARRAY_BUFFER, GLuint(name));
        m_State.arrayBuffer = name;
    }
    auto enableClient = [&](GLenum array) {
        if (m_State.arrayEnabled[target] != 1)
            m_GL.EnableClientState(array);
        m_State.arrayEnabled[target] = 1;
    };
    switch (target) {
    case kTargetPosition:
        m_GL.VertexPointer(components, GLenum(type), stride, pointer);
        enableClient(GL_VERTEX_ARRAY);
        break;
    case kTargetColor:
        m_GL.ColorPointer(components, GLenum(type), stride, pointer);
        enableClient(GL_COLOR_ARRAY);
        break;
    case kTargetNormal:
        m_GL.NormalPointer(GLenum(type), stride, pointer);
        enableClient(GL_NORMAL_ARRAY);
        break;
    case kTargetUnspecifiedTexCoord:
        PrintToLog("Warning: unspecified texcoord bound\n");
        break;
    default:
        if (target < kTargetFirstAttribute) {
            m_GL.ClientActiveTextureARB(GLenum(GL_TEXTURE0 + target - kTargetFirstTexCoord));
            m_GL.TexCoordPointer(components, GLenum(type), stride, pointer);
            enableClient(GL_TEXTURE_COORD_ARRAY);
        } else {
            const GLuint attribute = GLuint(target - kTargetFirstAttribute);
            m_GL.VertexAttribPointerARB(attribute, components, GLenum(type), GL_TRUE, stride, pointer);
            if (m_State.arrayEnabled[target] != 1)
                m_GL.EnableVertexAttribArrayARB(attribute);
            m_State.arrayEnabled[target] = 1;
        }
        break;
    }
}

void GfxDeviceGL::SetupVertexArrays(const ShaderChannelMap& channels, const VertexChannelsLayout& layout,
                                    const VertexStreamSource* streams, int baseVertex, int streamCount)
{
    uint32_t used = 0;
    for (int target = 0; target < kGLMaxVertexInputs && (channels.targetMap >> target) != 0; ++target) {
        if (!(channels.targetMap & (1u << target)))
            continue;
        const int channel = channels.channels[target];
        if (channel < 0 || channel >= kShaderChannelCount)
            continue;
        const ChannelInfo& info = layout.channels[channel];
        if (info.dimension == 0) {
            // The mesh lacks the channel: a program reading the colour gets white.
            if (target == kTargetColor)
                m_GL.Color4f(1.0f, 1.0f, 1.0f, 1.0f);
            continue;
        }
        if (info.stream >= streamCount || !streams[info.stream].buffer)
            continue;
        const BufferGL& buffer = *AsBufferGL(streams[info.stream].buffer);
        if (!buffer.HasStorage() || info.format >= std::size(kVertexFormats))
            continue;
        const uint32_t stride = streams[info.stream].stride;
        const uintptr_t offset = uintptr_t(stride) * uintptr_t(baseVertex) + info.offset;
        used |= 1u << target;
        SetVertexArray(int(buffer.name), info.dimension, int(kVertexFormats[info.format]), int(stride),
                       reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(buffer.GetBaseAddress()) + offset),
                       target);
    }
    DisableUnusedVertexArrays(used);
}

void GfxDeviceGL::DisableUnusedVertexArrays(uint32_t used)
{
    auto unused = [&](int target) { return !(used & (1u << target)) && m_State.arrayEnabled[target] != 0; };
    static constexpr GLenum kFixedArrays[] = {GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_NORMAL_ARRAY};
    for (int target = 0; target < 3; ++target) {
        if (unused(target)) {
            m_GL.DisableClientState(kFixedArrays[target]);
            m_State.arrayEnabled[target] = 0;
            std::memset(&m_State.arrays[target], 0, sizeof(GLVertexArrayRecord));
        }
    }
    const int texCoords = std::clamp(m_Caps.maxTexCoords, 0, 8);
    for (int set = 0; set < texCoords; ++set) {
        const int target = kTargetFirstTexCoord + set;
        if (unused(target)) {
            m_GL.ClientActiveTextureARB(GLenum(GL_TEXTURE0 + set));
            m_GL.DisableClientState(GL_TEXTURE_COORD_ARRAY);
            m_State.arrayEnabled[target] = 0;
            std::memset(&m_State.arrays[target], 0, sizeof(GLVertexArrayRecord));
        }
    }
    const int attributes = std::clamp(GetGpuCapsGL().maxVertexAttribs, 0, 16);
    for (int attribute = 0; attribute < attributes; ++attribute) {
        const int target = kTargetFirstAttribute + attribute;
        if (unused(target)) {
            m_GL.DisableVertexAttribArrayARB(GLuint(attribute));
            m_State.arrayEnabled[target] = 0;
            std::memset(&m_State.arrays[target], 0, sizeof(GLVertexArrayRecord));
        }
    }
}

void GfxDeviceGL::DrawBufferRanges(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                                   const DrawBufferRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                   const ShaderChannelMap& channels)
{
    if (!ranges || rangeCount <= 0)
        return;
    streamCount = streams ? std::clamp(streamCount, 0, 255) : 0;
    if (declaration)
        SetupVertexArrays(channels, reinterpret_cast<VertexDeclarationGL*>(declaration)->layout, streams,
                          int(ranges[0].baseVertex), streamCount);
    ApplyStateBeforeDraw();
    const BufferGL* indices = AsBufferGL(indexBuffer);
    if (indices && !indices->HasStorage())
        return;
    if (indices && m_State.elementBuffer != int(indices->name)) {
        m_GL.BindBufferARB(GL_ELEMENT_ARRAY_BUFFER, indices->name);
        m_State.elementBuffer = int(indices->name);
    }
    const uint64_t vertexCapacity = VertexCapacity(streams, streamCount);
    for (int i = 0; i < rangeCount; ++i) {
        const DrawBufferRange& range = ranges[i];
        if (range.topology >= std::size(kTopologies) ||
            !DrawRangeFitsBuffers(range, indices != nullptr, indices ? indices->size : 0, vertexCapacity)) {
            if (!m_ReportedBadRange)
                PrintToLog("OPENGL: skipped a draw range outside its index or vertex buffers\n");
            m_ReportedBadRange = true;
            continue;
        }
        const GLenum topology = kTopologies[range.topology];
        int count;
        if (indices) {
            m_GL.DrawElements(topology, GLsizei(range.indexCount), GL_UNSIGNED_SHORT,
                              indices->GetBaseAddress() + range.firstIndexByte);
            count = int(range.indexCount);
        } else {
            m_GL.DrawArrays(topology, GLint(range.firstVertex), GLsizei(range.vertexCount));
            count = int(range.vertexCount);
        }
        // Quads count as quads here, not as the triangles they split into elsewhere.
        const int primitives =
            range.topology == kPrimitiveQuads ? count / 4 : GetPrimitiveCount(count, int(range.topology));
        m_Stats.AddDraw(i == 0 ? 1 : 0, primitives, primitives, range.vertexCount);
    }
}
