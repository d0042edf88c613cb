#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/ComputeKernelTypes.h"
#include "Runtime/GfxDevice/GLES/BufferPoolGLES.h"
#include "Runtime/GfxDevice/GLES/GLTranslationTables.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GpuCaps.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {
constexpr int kComputeBufferUsage = 9;
constexpr int kCounterSlotsUsage = 10;
constexpr size_t kCounterBytes = 4;
constexpr uint32_t kOutputIsTexture = 0x80000000u;
constexpr uint32_t kCounterFlags = 2 | 4;
constexpr uint32_t kIndirectArgsFlag = 256;

// A storage block's counter as the program's reflection placed it.
struct ProgramCounterGLES
{
    int storageBinding;
    int counterBinding;
    int counterOffset;
};

struct ComputeProgramGLES
{
    GLuint program = 0;
    std::vector<ProgramCounterGLES> counters;
};

GLuint ProgramName(void* handle)
{
    return handle ? static_cast<ComputeProgramGLES*>(handle)->program : 0;
}

bool IsImageType(GLenum type)
{
    static const GLenum kImageTypes[] = {
        GL_IMAGE_2D,
        GL_IMAGE_3D,
        GL_IMAGE_CUBE,
        GL_IMAGE_2D_ARRAY,
        GL_INT_IMAGE_2D,
        GL_INT_IMAGE_3D,
        GL_INT_IMAGE_CUBE,
        GL_INT_IMAGE_2D_ARRAY,
        GL_UNSIGNED_INT_IMAGE_2D,
        GL_UNSIGNED_INT_IMAGE_3D,
        GL_UNSIGNED_INT_IMAGE_CUBE,
        GL_UNSIGNED_INT_IMAGE_2D_ARRAY,
    };
    return std::find(std::begin(kImageTypes), std::end(kImageTypes), type) != std::end(kImageTypes);
}

constexpr std::string_view kComputeCounterSuffix = "_counter";

// Handles of compute constant buffers are the IDs they are kept under.
void* ConstantHandle(ComputeBufferID id)
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(id));
}
ComputeBufferID ConstantID(void* handle)
{
    return static_cast<ComputeBufferID>(reinterpret_cast<uintptr_t>(handle));
}

bool HasCompute()
{
    return GetGpuCaps().hasComputeShader;
}

// Base type, rows and columns of a GL uniform type (rows x columns as the matrix setters name them); false for
// the types values are not set for (samplers, images, counters).
bool DescribeUniformType(GLenum type, int& base, int& rows, int& columns)
{
    struct Row
    {
        GLenum type;
        int base, rows, columns;
    };
    static const Row kRows[] = {
        {GL_FLOAT, kComputeParamFloat, 1, 1},
        {GL_FLOAT_VEC2, kComputeParamFloat, 1, 2},
        {GL_FLOAT_VEC3, kComputeParamFloat, 1, 3},
        {GL_FLOAT_VEC4, kComputeParamFloat, 1, 4},
        {GL_INT, kComputeParamInt, 1, 1},
        {GL_INT_VEC2, kComputeParamInt, 1, 2},
        {GL_INT_VEC3, kComputeParamInt, 1, 3},
        {GL_INT_VEC4, kComputeParamInt, 1, 4},
        {GL_UNSIGNED_INT, kComputeParamUInt, 1, 1},
        {GL_UNSIGNED_INT_VEC2, kComputeParamUInt, 1, 2},
        {GL_UNSIGNED_INT_VEC3, kComputeParamUInt, 1, 3},
        {GL_UNSIGNED_INT_VEC4, kComputeParamUInt, 1, 4},
        {GL_FLOAT_MAT2, kComputeParamFloat, 2, 2},
        {GL_FLOAT_MAT2x3, kComputeParamFloat, 2, 3},
        {GL_FLOAT_MAT2x4, kComputeParamFloat, 2, 4},
        {GL_FLOAT_MAT3x2, kComputeParamFloat, 3, 2},
        {GL_FLOAT_MAT3, kComputeParamFloat, 3, 3},
        {GL_FLOAT_MAT3x4, kComputeParamFloat, 3, 4},
        {GL_FLOAT_MAT4x2, kComputeParamFloat, 4, 2},
        {GL_FLOAT_MAT4x3, kComputeParamFloat, 4, 3},
        {GL_FLOAT_MAT4, kComputeParamFloat, 4, 4},
    };
    for (const Row& row : kRows)
        if (row.type == type) {
            base = row.base;
            rows = row.rows;
            columns = row.columns;
            return true;
        }
    return false;
}

// A resource's name without the "[0]" GL gives arrays.
std::string ResourceName(GLApi& api, GLuint program, GLenum interface, GLuint index)
{
    char name[256] = {};
    GLsizei length = 0;
    api.gl.glGetProgramResourceName(program, interface, index, sizeof(name), &length, name);
    std::string text(name, size_t(std::clamp<GLsizei>(length, 0, sizeof(name) - 1)));
    if (text.size() > 3 && text.compare(text.size() - 3, 3, "[0]") == 0)
        text.resize(text.size() - 3);
    return text;
}

FastPropertyName PropertyName(const std::string& text)
{
    FastPropertyName name;
    name.Init(text.c_str());
    return name;
}

GLint ResourceValue(GLApi& api, GLuint program, GLenum interface, GLuint index, GLenum property)
{
    GLint value = -1;
    api.gl.glGetProgramResourceiv(program, interface, index, 1, &property, 1, nullptr, &value);
    return value;
}

GLint ActiveResources(GLApi& api, GLuint program, GLenum interface)
{
    GLint count = 0;
    api.gl.glGetProgramInterfaceiv(program, interface, GL_ACTIVE_RESOURCES, &count);
    return std::max(count, 0);
}

template <typename List> auto* Named(List& list, FastPropertyName name)
{
    decltype(&list[0]) found = nullptr;
    for (auto& entry : list)
        if (!found && entry.name == name)
            found = &entry;
    return found;
}
} // namespace

uint64_t GfxDeviceGLES::GetMaxComputeBufferSize()
{
    if (m_MaxComputeBufferSize == 0) {
        GLint limit = 0;
        m_Api.gl.glGetIntegerv(GL_MAX_SHADER_STORAGE_BLOCK_SIZE, &limit);
        m_MaxComputeBufferSize = limit > 0 ? uint64_t(limit) : uint64_t(INT_MAX);
    }
    return m_MaxComputeBufferSize;
}

void* GfxDeviceGLES::CreateComputeProgram(const uint8_t* code, size_t codeSize)
{
    if (!HasCompute() || !code || codeSize == 0 || codeSize > size_t(INT_MAX))
        return nullptr;
    GLuint shader = m_Api.CreateShader(kGLShaderStageCompute, reinterpret_cast<const char*>(code), codeSize);
    if (shader == 0 || !m_Api.CheckShader(shader))
        return nullptr;
    GLuint program = m_Api.CreateComputeProgram(shader);
    m_Api.DeleteShader(shader);
    if (!m_Api.CheckProgram(program)) {
        ReportMessage("ERROR: Unable to link compute shader!", 0, "", __LINE__, kReportError);
        m_Api.DeleteProgram(program);
        return nullptr;
    }
    ComputeProgramGLES* handle = NewWithLabel<ComputeProgramGLES>(kMemGfxDevice);
    handle->program = program;
    return handle;
}

void GfxDeviceGLES::DestroyComputeProgram(void*& program)
{
    if (!program)
        return;
    ComputeProgramGLES* handle = static_cast<ComputeProgramGLES*>(program);
    m_Api.DeleteProgram(handle->program);
    DeleteWithLabel(handle, kMemGfxDevice);
    program = nullptr;
}

void GfxDeviceGLES::ResolveComputeProgramResources(void* program, ComputeShaderKernel& kernel,
                                                   std::vector<ComputeShaderCB>& constantBuffers,
                                                   std::vector<ComputeResolvedParam>& params, bool resourcesResolved)
{
    const GLuint name = ProgramName(program);
    if (name == 0)
        return;
    ComputeProgramGLES& handle = *static_cast<ComputeProgramGLES*>(program);
    handle.counters.clear();
    if (!resourcesResolved) {
        kernel.textures.clear();
        kernel.builtinSamplers.clear();
        kernel.inBuffers.clear();
        kernel.outBuffers.clear();
    }
    kernel.cbs.clear();

    // Uniform blocks: the kernel's constant-buffer bindings, and buffers the shader lacks with their members.
    const GLint blocks = ActiveResources(m_Api, name, GL_UNIFORM_BLOCK);
    for (GLint block = 0; block < blocks; ++block) {
        ComputeShaderResource binding;
        binding.name = PropertyName(ResourceName(m_Api, name, GL_UNIFORM_BLOCK, GLuint(block)));
        binding.bindPoint = ResourceValue(m_Api, name, GL_UNIFORM_BLOCK, GLuint(block), GL_BUFFER_BINDING);
        kernel.cbs.push_back(binding);
        const bool known = std::any_of(constantBuffers.begin(), constantBuffers.end(),
                                       [&](const ComputeShaderCB& cb) { return cb.name == binding.name; });
        if (!known) {
            ComputeShaderCB cb;
            cb.name = binding.name;
            cb.byteSize = ResourceValue(m_Api, name, GL_UNIFORM_BLOCK, GLuint(block), GL_BUFFER_DATA_SIZE);
            constantBuffers.push_back(cb);
        }
    }

    // Loose values become per-program parameters; block members the entries of their buffer. Counters named
    // "<block>_counter" wait for their storage block; images are random-write textures on their unit.
    const GLint uniforms = ActiveResources(m_Api, name, GL_UNIFORM);
    const GLint counterBuffers = ActiveResources(m_Api, name, GL_ATOMIC_COUNTER_BUFFER);
    std::vector<std::pair<std::string, ComputeBufferCounter>> counters;
    std::vector<ComputeShaderResource> images;
    for (GLint index = 0; index < uniforms; ++index) {
        int base = 0, rows = 1, columns = 1;
        const GLenum type = GLenum(ResourceValue(m_Api, name, GL_UNIFORM, GLuint(index), GL_TYPE));
        if (type == GL_UNSIGNED_INT_ATOMIC_COUNTER) {
            std::string text = ResourceName(m_Api, name, GL_UNIFORM, GLuint(index));
            const GLint buffer = ResourceValue(m_Api, name, GL_UNIFORM, GLuint(index), GL_ATOMIC_COUNTER_BUFFER_INDEX);
            // The buffer index comes from the driver; one it did not list has no binding.
            if (text.size() <= kComputeCounterSuffix.size() || !text.ends_with(kComputeCounterSuffix) || buffer < 0 ||
                buffer >= counterBuffers)
                continue;
            ComputeBufferCounter counter;
            counter.bindpoint = ResourceValue(m_Api, name, GL_ATOMIC_COUNTER_BUFFER, GLuint(buffer), GL_BUFFER_BINDING);
            counter.offset = ResourceValue(m_Api, name, GL_UNIFORM, GLuint(index), GL_OFFSET);
            text.resize(text.size() - kComputeCounterSuffix.size());
            counters.emplace_back(std::move(text), counter);
            continue;
        }
        if (IsImageType(type)) {
            ComputeShaderResource image;
            image.name = PropertyName(ResourceName(m_Api, name, GL_UNIFORM, GLuint(index)));
            GLint unit = -1;
            m_Api.gl.glGetUniformiv(name, ResourceValue(m_Api, name, GL_UNIFORM, GLuint(index), GL_LOCATION), &unit);
            image.bindPoint = unit;
            images.push_back(image);
            continue;
        }
        if (!DescribeUniformType(type, base, rows, columns))
            continue;
        const std::string text = ResourceName(m_Api, name, GL_UNIFORM, GLuint(index));
        const GLint block = ResourceValue(m_Api, name, GL_UNIFORM, GLuint(index), GL_BLOCK_INDEX);
        if (block >= 0) {
            if (block >= blocks)
                continue;
            const FastPropertyName blockName = kernel.cbs[size_t(block)].name;
            for (ComputeShaderCB& cb : constantBuffers)
                if (cb.name == blockName && !Named(cb.params, PropertyName(text))) {
                    ComputeShaderParam param;
                    param.name = PropertyName(text);
                    param.type = base;
                    param.offset = ResourceValue(m_Api, name, GL_UNIFORM, GLuint(index), GL_OFFSET);
                    param.arraySize = ResourceValue(m_Api, name, GL_UNIFORM, GLuint(index), GL_ARRAY_SIZE);
                    param.rowCount = rows;
                    param.colCount = columns;
                    cb.params.push_back(param);
                    break;
                }
            continue;
        }
        ComputeResolvedParam param;
        param.name = PropertyName(text);
        param.location = ResourceValue(m_Api, name, GL_UNIFORM, GLuint(index), GL_LOCATION);
        param.arraySize = std::max(1, ResourceValue(m_Api, name, GL_UNIFORM, GLuint(index), GL_ARRAY_SIZE));
        param.type = base;
        param.rowCount = rows;
        param.colCount = columns;
        params.push_back(param);
    }

    // Storage blocks are read and written: outputs, bound by their binding.
    const GLint storage = ActiveResources(m_Api, name, GL_SHADER_STORAGE_BLOCK);
    std::vector<FastPropertyName> reported;
    for (GLint block = 0; block < storage; ++block) {
        ComputeShaderResource resource;
        const std::string text = ResourceName(m_Api, name, GL_SHADER_STORAGE_BLOCK, GLuint(block));
        resource.name = PropertyName(text);
        resource.bindPoint = ResourceValue(m_Api, name, GL_SHADER_STORAGE_BLOCK, GLuint(block), GL_BUFFER_BINDING);
        const auto counter =
            std::find_if(counters.begin(), counters.end(), [&](const auto& entry) { return entry.first == text; });
        if (counter != counters.end()) {
            resource.counter = counter->second;
            handle.counters.push_back({resource.bindPoint, counter->second.bindpoint, counter->second.offset});
        }
        reported.push_back(resource.name);
        ComputeShaderResource* existing = resourcesResolved ? Named(kernel.outBuffers, resource.name) : nullptr;
        if (!existing)
            existing = resourcesResolved ? Named(kernel.inBuffers, resource.name) : nullptr;
        if (existing) {
            existing->bindPoint = resource.bindPoint;
            existing->counter = resource.counter;
        } else {
            kernel.outBuffers.push_back(resource);
        }
    }
    for (const ComputeShaderResource& image : images) {
        reported.push_back(image.name);
        if (ComputeShaderResource* existing = resourcesResolved ? Named(kernel.outBuffers, image.name) : nullptr)
            existing->bindPoint = image.bindPoint;
        else
            kernel.outBuffers.push_back(image);
    }
    if (resourcesResolved) {
        for (auto* list : {&kernel.inBuffers, &kernel.outBuffers})
            list->erase(std::remove_if(list->begin(), list->end(),
                                       [&](const ComputeShaderResource& entry) {
                                           return std::find(reported.begin(), reported.end(), entry.name) ==
                                                  reported.end();
                                       }),
                        list->end());
    }
}

void GfxDeviceGLES::CreateComputeConstantBuffers(int count, const uint32_t* sizes, void** buffers)
{
    for (int index = 0; index < count; ++index) {
        buffers[index] = nullptr;
        if (!HasCompute())
            continue;
        const ComputeBufferID id = CreateComputeBufferID();
        m_ComputeConstantBuffers[id] =
            GetGLBufferPool().GetBuffer(std::max<uint32_t>(sizes[index], 4), kConstantBufferUsage, true);
        buffers[index] = ConstantHandle(id);
    }
}

void GfxDeviceGLES::DestroyComputeConstantBuffers(int count, void** buffers)
{
    for (int index = 0; index < count; ++index) {
        const auto found = m_ComputeConstantBuffers.find(ConstantID(buffers[index]));
        if (buffers[index] && found != m_ComputeConstantBuffers.end()) {
            found->second->Release();
            m_ComputeConstantBuffers.erase(found);
        }
        buffers[index] = nullptr;
    }
}

void GfxDeviceGLES::UpdateComputeConstantBuffers(int count, void** buffers, uint32_t dirtyMask, size_t dataSize,
                                                 const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                                 const int* bindPoints)
{
    for (int index = 0; index < count && index < 32; ++index) {
        const auto found = m_ComputeConstantBuffers.find(ConstantID(buffers[index]));
        if (bindPoints[index] < 0 || found == m_ComputeConstantBuffers.end())
            continue;
        DataBufferGLES*& buffer = found->second;
        const bool fits = data && uint64_t(offsets[index]) + sizes[index] <= dataSize;
        if ((dirtyMask & (1u << index)) && fits && sizes[index] > 0) {
            if (buffer->IsInFlight() || buffer->GetSize() < sizes[index]) {
                buffer->Release();
                buffer = GetGLBufferPool().GetBuffer(sizes[index], kConstantBufferUsage, false);
            }
            buffer->Upload(0, sizes[index], data + offsets[index]);
        }
        m_Api.BindUniformBufferBase(bindPoints[index], buffer->GetGLName());
        buffer->RecordUse();
    }
}

void GfxDeviceGLES::CreateComputeBuffer(ComputeBufferID buffer, size_t count, size_t stride, uint32_t flags)
{
    if (!HasCompute() || buffer == 0)
        return;
    DestroyComputeBuffer(buffer);
    const uint64_t size = uint64_t(count) * uint64_t(stride);
    if (size == 0 || (stride != 0 && size / stride != count) || size > GetMaxComputeBufferSize()) {
        char message[160];
        std::snprintf(message, sizeof(message),
                      "ComputeBuffer of %zu x %zu bytes is larger than this device allows (%llu bytes): it gets no "
                      "storage",
                      count, stride, static_cast<unsigned long long>(GetMaxComputeBufferSize()));
        ReportMessage(message, 0, "", __LINE__, kReportError);
        return;
    }
    ComputeBufferGLES record;
    record.size = size;
    record.flags = flags;
    record.data = GetGLBufferPool().GetBuffer(size_t(size), kComputeBufferUsage, false);
    record.data->EnsureSize(size_t(size));
    if (void* mapped = record.data->Map(0, size_t(size), GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT)) {
        std::memset(mapped, 0, size_t(size));
        record.data->Unmap();
    }
    if (flags & kCounterFlags)
        record.counter = GetGLBufferPool().GetBuffer(4, kComputeBufferUsage, true);
    m_ComputeBuffers[buffer] = record.data;
    m_ComputeRecords[buffer] = record;
}

void GfxDeviceGLES::DestroyComputeBuffer(ComputeBufferID buffer)
{
    const auto found = m_ComputeRecords.find(buffer);
    if (buffer == 0 || found == m_ComputeRecords.end())
        return;
    FreeCounterSlot(buffer, found->second);
    found->second.data->Release();
    if (found->second.counter)
        found->second.counter->Release();
    m_ComputeRecords.erase(found);
    m_ComputeBuffers.erase(buffer);
}

void GfxDeviceGLES::SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size)
{
    const auto found = m_ComputeRecords.find(buffer);
    if (buffer == 0 || found == m_ComputeRecords.end() || !data || size == 0)
        return;
    ComputeBufferGLES& record = found->second;
    size = size_t(std::min<uint64_t>(size, record.size));
    // A buffer the GPU may still read is swapped for a fresh one only when the upload replaces all of it: a
    // partial upload into a fresh buffer would lose the rest of the contents.
    if (record.data->IsInFlight() && size == record.size) {
        record.data->Release();
        record.data = GetGLBufferPool().GetBuffer(size_t(record.size), kComputeBufferUsage, false);
        record.data->EnsureSize(size_t(record.size));
        m_ComputeBuffers[buffer] = record.data;
    } else {
        m_Barriers.BarrierNow(m_Api, kGLBarrierBufferUpdate, record.lastShaderWrite);
    }
    record.data->Upload(0, size, data);
}

void GfxDeviceGLES::GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size)
{
    const auto found = m_ComputeRecords.find(buffer);
    if (buffer == 0 || found == m_ComputeRecords.end() || !destination || size == 0)
        return;
    ComputeBufferGLES& record = found->second;
    size = size_t(std::min<uint64_t>(size, record.size));
    m_Barriers.BarrierNow(m_Api, kGLBarrierBufferUpdate, record.lastShaderWrite);
    if (const void* mapped = record.data->Map(0, size, GL_MAP_READ_BIT)) {
        std::memcpy(destination, mapped, size);
        record.data->Unmap();
    }
}

void GfxDeviceGLES::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t byteOffset)
{
    const auto from = m_ComputeRecords.find(source);
    const auto to = m_ComputeRecords.find(destination);
    if (from == m_ComputeRecords.end() || to == m_ComputeRecords.end() || !from->second.counter)
        return;
    // The 4 counter bytes must lie inside the destination.
    if (uint64_t(byteOffset) + kCounterBytes > to->second.size)
        return;
    const ComputeBufferGLES& record = from->second;
    m_Barriers.BarrierNow(m_Api, kGLBarrierBufferUpdate, record.lastShaderWrite);
    m_Barriers.BarrierNow(m_Api, kGLBarrierAtomicCounter, record.lastCounterWrite);
    m_Barriers.BarrierNow(m_Api, kGLBarrierBufferUpdate, to->second.lastShaderWrite);
    // While bound the counter lives in the shared buffer's slot, otherwise in its own buffer.
    if (record.counterSlot >= 0 && m_CounterSlots && m_CounterOwners[size_t(record.counterSlot)] == source)
        to->second.data->CopyFrom(*m_CounterSlots, size_t(record.counterSlot) * kCounterBytes, byteOffset,
                                  kCounterBytes);
    else
        to->second.data->CopyFrom(*record.counter, 0, byteOffset, kCounterBytes);
}

void GfxDeviceGLES::SetComputeProgramUniform(void* program, const ComputeResolvedParam& param, size_t size,
                                             const void* data)
{
    const GLuint name = ProgramName(program);
    if (name == 0 || !data || param.location < 0)
        return;
    const int expected = param.colCount * param.rowCount * param.arraySize;
    const int given = static_cast<int>(std::min<size_t>(size / 4, INT_MAX));
    char message[200];
    if (given < expected) {
        std::snprintf(message, sizeof(message),
                      "ComputeShader: Trying to set uniform with %i elements whereas %i were expected. Could not set "
                      "uniform.",
                      given, expected);
        ReportMessage(message, 0, "", __LINE__, kReportError);
        return;
    }
    if (given > expected) {
        std::snprintf(message, sizeof(message),
                      "ComputeShader: Trying to set uniform with %i elements whereas only %i were expected. The "
                      "excess data is being discarded.",
                      given, expected);
        ReportMessage(message, 0, "", __LINE__, kReportWarning);
    }
    const GLint location = param.location;
    const GLsizei count = param.arraySize;
    const auto* f = static_cast<const GLfloat*>(data);
    const auto* i = static_cast<const GLint*>(data);
    const auto* u = static_cast<const GLuint*>(data);
    auto& gl = m_Api.gl;
    if (param.type == kComputeParamInt) {
        switch (param.colCount) {
        case 1:
            gl.glProgramUniform1iv(name, location, count, i);
            break;
        case 2:
            gl.glProgramUniform2iv(name, location, count, i);
            break;
        case 3:
            gl.glProgramUniform3iv(name, location, count, i);
            break;
        case 4:
            gl.glProgramUniform4iv(name, location, count, i);
            break;
        default:
            break;
        }
        return;
    }
    if (param.type != kComputeParamFloat) {
        switch (param.colCount) {
        case 1:
            gl.glProgramUniform1uiv(name, location, count, u);
            break;
        case 2:
            gl.glProgramUniform2uiv(name, location, count, u);
            break;
        case 3:
            gl.glProgramUniform3uiv(name, location, count, u);
            break;
        case 4:
            gl.glProgramUniform4uiv(name, location, count, u);
            break;
        default:
            break;
        }
        return;
    }
    switch (param.colCount + 4 * param.rowCount) {
    case 1 + 4:
        gl.glProgramUniform1fv(name, location, count, f);
        break;
    case 2 + 4:
        gl.glProgramUniform2fv(name, location, count, f);
        break;
    case 3 + 4:
        gl.glProgramUniform3fv(name, location, count, f);
        break;
    case 4 + 4:
        gl.glProgramUniform4fv(name, location, count, f);
        break;
    case 2 + 8:
        gl.glProgramUniformMatrix2fv(name, location, count, GL_FALSE, f);
        break;
    case 3 + 8:
        gl.glProgramUniformMatrix2x3fv(name, location, count, GL_FALSE, f);
        break;
    case 4 + 8:
        gl.glProgramUniformMatrix2x4fv(name, location, count, GL_FALSE, f);
        break;
    case 2 + 12:
        gl.glProgramUniformMatrix3x2fv(name, location, count, GL_FALSE, f);
        break;
    case 3 + 12:
        gl.glProgramUniformMatrix3fv(name, location, count, GL_FALSE, f);
        break;
    case 4 + 12:
        gl.glProgramUniformMatrix3x4fv(name, location, count, GL_FALSE, f);
        break;
    case 2 + 16:
        gl.glProgramUniformMatrix4x2fv(name, location, count, GL_FALSE, f);
        break;
    case 3 + 16:
        gl.glProgramUniformMatrix4x3fv(name, location, count, GL_FALSE, f);
        break;
    case 4 + 16:
        gl.glProgramUniformMatrix4fv(name, location, count, GL_FALSE, f);
        break;
    default:
        break;
    }
}

void GfxDeviceGLES::BindComputeBuffer(ComputeBufferID buffer, const ComputeBufferBindGLES& bind)
{
    const auto found = buffer != 0 ? m_ComputeRecords.find(buffer) : m_ComputeRecords.end();
    if (found == m_ComputeRecords.end())
        return;
    ComputeBufferGLES& record = found->second;
    if (bind.storageBinding != INT_MAX && bind.storageBinding >= 0)
        m_Api.BindShaderStorageBufferBase(bind.storageBinding, record.data->GetGLName());
    if (bind.recordUse)
        record.data->RecordUse();
    m_Barriers.SetPending(kGLBarrierShaderStorage, record.lastShaderWrite);
    if (record.flags & kIndirectArgsFlag)
        m_Barriers.SetPending(kGLBarrierCommand, record.lastShaderWrite);
    if (bind.recordWrite) {
        record.lastShaderWrite = m_Barriers.NextWrite();
        record.data->RecordUse();
    }
    if (bind.counterBinding < 0 || bind.counterOffset < 0 || !record.counter)
        return;
    if (BindComputeBufferCounter(buffer, record, bind))
        m_Api.BindAtomicCounterBufferBase(bind.counterBinding, m_CounterSlots->GetGLName());
}

bool GfxDeviceGLES::BindComputeBufferCounter(ComputeBufferID id, ComputeBufferGLES& record,
                                             const ComputeBufferBindGLES& bind)
{
    // The offset comes from the driver's reflection: one past the shared buffer has no slot.
    const int slot = bind.counterOffset / int(kCounterBytes);
    if (slot >= kCounterSlotCount) {
        char message[160];
        std::snprintf(message, sizeof(message),
                      "ComputeBuffer counter at offset %d is past the %d counters of the shared counter buffer: it "
                      "is not bound",
                      bind.counterOffset, kCounterSlotCount);
        ReportMessage(message, 0, "", __LINE__, kReportError);
        return false;
    }
    record.counterBinding = bind.counterBinding;
    record.counterOffset = bind.counterOffset;
    if (!m_CounterSlots)
        m_CounterSlots =
            GetGLBufferPool().GetBuffer(size_t(kCounterSlotCount) * kCounterBytes, kCounterSlotsUsage, true);
    const size_t slotOffset = size_t(slot) * kCounterBytes;
    const ComputeBufferID owner = m_CounterOwners[size_t(slot)];
    if (owner != 0 && owner != id) {
        // The slot's owner keeps its count in its own buffer until it is bound again.
        const auto previous = m_ComputeRecords.find(owner);
        if (previous != m_ComputeRecords.end()) {
            m_Barriers.BarrierNow(m_Api, kGLBarrierAtomicCounter, previous->second.lastCounterWrite);
            previous->second.counter->CopyFrom(*m_CounterSlots, slotOffset, 0, kCounterBytes);
            previous->second.counterSlot = -1;
        }
        m_CounterOwners[size_t(slot)] = 0;
    }
    if (m_CounterOwners[size_t(slot)] == id) {
        m_Barriers.SetPending(kGLBarrierAtomicCounter, record.lastCounterWrite);
    } else {
        m_Barriers.BarrierNow(m_Api, kGLBarrierAtomicCounter, record.lastCounterWrite);
        if (record.counterSlot >= 0)
            m_CounterSlots->CopyFrom(*m_CounterSlots, size_t(record.counterSlot) * kCounterBytes, slotOffset,
                                     kCounterBytes);
        else
            m_CounterSlots->CopyFrom(*record.counter, 0, slotOffset, kCounterBytes);
    }
    if (bind.resetCounter) {
        const uint32_t zero = 0;
        record.counter->Upload(0, kCounterBytes, &zero);
        m_CounterSlots->Upload(slotOffset, kCounterBytes, &zero);
    }
    record.lastCounterWrite = m_Barriers.NextWrite();
    if (record.counterSlot >= 0 && record.counterSlot != slot)
        m_CounterOwners[size_t(record.counterSlot)] = 0;
    m_CounterOwners[size_t(slot)] = id;
    record.counterSlot = slot;
    return true;
}

void GfxDeviceGLES::FreeCounterSlot(ComputeBufferID id, ComputeBufferGLES& record)
{
    if (record.counterSlot >= 0 && m_CounterOwners[size_t(record.counterSlot)] == id)
        m_CounterOwners[size_t(record.counterSlot)] = 0;
    record.counterSlot = -1;
}

int GfxDeviceGLES::GetCounterSlot(ComputeBufferID buffer) const
{
    const auto found = m_ComputeRecords.find(buffer);
    return found != m_ComputeRecords.end() ? found->second.counterSlot : -1;
}

uint32_t GfxDeviceGLES::ReadCounterSlot(int slot)
{
    uint32_t value = 0;
    if (!m_CounterSlots || slot < 0 || slot >= kCounterSlotCount)
        return value;
    const auto owner = m_ComputeRecords.find(m_CounterOwners[size_t(slot)]);
    if (owner != m_ComputeRecords.end())
        m_Barriers.BarrierNow(m_Api, kGLBarrierBufferUpdate, owner->second.lastCounterWrite);
    if (const void* mapped = m_CounterSlots->Map(size_t(slot) * kCounterBytes, kCounterBytes, GL_MAP_READ_BIT)) {
        std::memcpy(&value, mapped, kCounterBytes);
        m_CounterSlots->Unmap();
    }
    return value;
}

void GfxDeviceGLES::UpdateComputeResources(int textureCount, const uint32_t* textureBindings, const TextureID* textures,
                                           int, const uint32_t*, int bufferCount, const int* bufferBindings,
                                           const ComputeBufferID* buffers, int targetCount,
                                           const uint32_t* targetBindings, const int* targets)
{
    for (int index = 0; index < textureCount; ++index) {
        const TextureGLES* record = FindGLTexture(textures[index]);
        if (!record)
            continue;
        m_Barriers.SetPending(kGLBarrierTextureFetch, record->lastShaderWriteTime);
        m_Api.BindTextureToUnit(int(textureBindings[index]), record->texture, record->dimension);
    }
    // Counters are bound by the dispatch, which knows the program that places them.
    m_DispatchCounterBinds.clear();
    const auto bindBuffer = [&](ComputeBufferID buffer, int binding, bool write) {
        ComputeBufferBindGLES bind;
        bind.storageBinding = binding;
        bind.recordUse = !write;
        bind.recordWrite = write;
        BindComputeBuffer(buffer, bind);
        m_DispatchCounterBinds.emplace_back(buffer, bind);
    };
    for (int index = 0; index < bufferCount; ++index)
        bindBuffer(buffers[index], bufferBindings[index], false);
    for (int index = 0; index < targetCount; ++index) {
        if (targetBindings[index] & kOutputIsTexture)
            BindImageTexture(TextureID(targets[index]), int(targetBindings[index] & ~kOutputIsTexture));
        else
            bindBuffer(ComputeBufferID(targets[index]), int(targetBindings[index]), true);
    }
}

void GfxDeviceGLES::DispatchComputeProgram(void* program, int threadGroupsX, int threadGroupsY, int threadGroupsZ)
{
    const GLuint name = ProgramName(program);
    if (name == 0)
        return;
    m_Api.UseProgram(name, false);
    // A kernel whose counter could not be bound would count into whatever buffer is bound there: it does not run.
    bool counted = true;
    for (const auto& [buffer, storageBind] : m_DispatchCounterBinds)
        for (const ProgramCounterGLES& counter : static_cast<ComputeProgramGLES*>(program)->counters)
            if (counter.storageBinding == storageBind.storageBinding) {
                const auto found = m_ComputeRecords.find(buffer);
                if (found == m_ComputeRecords.end() || !found->second.counter)
                    continue;
                ComputeBufferBindGLES bind;
                bind.counterBinding = counter.counterBinding;
                bind.counterOffset = counter.counterOffset;
                if (BindComputeBufferCounter(buffer, found->second, bind))
                    m_Api.BindAtomicCounterBufferBase(bind.counterBinding, m_CounterSlots->GetGLName());
                else
                    counted = false;
            }
    m_DispatchCounterBinds.clear();
    if (!counted)
        return;
    m_Barriers.SetMask(kGLBarrierMaskCompute);
    m_Barriers.FlushPending(m_Api);
    m_Api.gl.glDispatchCompute(GLuint(std::max(threadGroupsX, 0)), GLuint(std::max(threadGroupsY, 0)),
                               GLuint(std::max(threadGroupsZ, 0)));
}

void GfxDeviceGLES::ReleaseComputeObjects()
{
    for (auto& [id, record] : m_ComputeRecords) {
        FreeCounterSlot(id, record);
        record.data->Release();
        if (record.counter)
            record.counter->Release();
    }
    m_ComputeRecords.clear();
    m_ComputeBuffers.clear();
    for (auto& [id, buffer] : m_ComputeConstantBuffers)
        buffer->Release();
    m_ComputeConstantBuffers.clear();
    if (m_CounterSlots)
        m_CounterSlots->Release();
    m_CounterSlots = nullptr;
    m_CounterOwners.fill(0);
    m_DispatchCounterBinds.clear();
    ClearRandomWriteTargets();
}
