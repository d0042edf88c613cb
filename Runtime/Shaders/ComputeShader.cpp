#include "Runtime/Shaders/ComputeShader.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/TransferSlots.h"

#include <cstdio>
#include <cstring>

IMPLEMENT_OBJECT_TRANSFER_SLOTS(ComputeShader)

namespace {
constexpr int kMaxEntries = ComputeShaderKernelState::kMaxEntries;

bool IsOpenGLKind(int kind)
{
    return kind == kGfxRendererOpenGLES20 || kind == kGfxRendererOpenGLES3x || kind == kGfxRendererOpenGLCore;
}

// The OpenGL device levels form two families: 1 to 4 (ES) and 6 to 13 (core).
bool SameLevelFamily(int level, int other)
{
    const bool esFamily = level - 1 >= 0 && level - 1 <= 3;
    return esFamily ? (other >= 1 && other <= 4) : (other >= 6 && other <= 13);
}

void ReportShaderError(const char* message, int instanceID)
{
    ReportMessage(message, 0, "", 0, kReportError, instanceID);
}

template <typename List> int FirstNamed(const List& list, FastPropertyName name)
{
    for (size_t index = 0; index < list.size(); ++index)
        if (list[index].name == name)
            return static_cast<int>(index);
    return -1;
}
} // namespace

void ComputeShader::RegisterClass()
{
    RegisterDerivedClass<ComputeShader, NamedObject>("ComputeShader", false);
}

void RegisterComputeShaderClassCallbacks()
{
    RegisterClassCallbacks(ComputeShader::kClassID, &ComputeShader::RegisterClass, nullptr, nullptr, nullptr);
}

ComputeShader::~ComputeShader()
{
    FreeKernels();
}

void ComputeShader::AwakeAfterLoad(int mode)
{
    NamedObject::AwakeAfterLoad(mode);
    DestroyKernels();
    FreeKernels();
    CreateKernels();
}

ComputeShaderVariant& ComputeShader::FindVariant()
{
    GfxDevice* device = GetGfxDevice();
    const int kind = device ? device->GetRenderer() : kGfxRendererNull;
    int level = 0;
    if (IsOpenGLKind(kind)) {
        level = GetGpuCaps().glLevel;
        int best = -1;
        for (size_t index = 0; index < m_Variants.size(); ++index) {
            const ComputeShaderVariant& variant = m_Variants[index];
            if (variant.targetRenderer != kind)
                continue;
            if (variant.targetLevel == level)
                return m_Variants[index];
            if (variant.targetLevel < level && SameLevelFamily(level, variant.targetLevel) &&
                (best < 0 || variant.targetLevel > m_Variants[best].targetLevel))
                best = static_cast<int>(index);
        }
        if (best >= 0)
            return m_Variants[best];
    } else {
        for (ComputeShaderVariant& variant : m_Variants)
            if (variant.targetRenderer == kind)
                return variant;
    }
    ComputeShaderVariant empty;
    empty.targetRenderer = kind;
    empty.targetLevel = level;
    m_Variants.push_back(std::move(empty));
    return m_Variants.back();
}

bool ComputeShader::FitsTables(const ComputeShaderVariant& variant, const char* when)
{
    bool fits = variant.constantBuffers.size() <= size_t(kMaxConstantBuffers);
    // Stored sizes make the constant block: each is held to what a device's constant buffer can be.
    for (const ComputeShaderCB& cb : variant.constantBuffers)
        fits = fits && cb.byteSize >= 0 && cb.byteSize <= kMaxConstantBufferBytes;
    for (const ComputeShaderKernel& kernel : variant.kernels)
        for (size_t count : {kernel.cbs.size(), kernel.textures.size(), kernel.builtinSamplers.size(),
                             kernel.inBuffers.size(), kernel.outBuffers.size()})
            fits = fits && count <= size_t(kMaxEntries);
    if (!fits) {
        char message[256];
        std::snprintf(message, sizeof(message),
                      "ComputeShader '%s': %s a kernel lists more than %d entries of one kind, or the shader more "
                      "than %d constant buffers or one larger than %d bytes; no kernels are made",
                      GetName(), when, kMaxEntries, kMaxConstantBuffers, kMaxConstantBufferBytes);
        ReportShaderError(message, GetInstanceID());
    }
    return fits;
}

void ComputeShader::CreateKernels()
{
    GfxDevice* device = GetGfxDevice();
    if (!device)
        return;
    ComputeShaderVariant& found = FindVariant();
    m_CurrentVariant = static_cast<int>(&found - m_Variants.data());
    ComputeShaderVariant& variant = m_Variants[m_CurrentVariant];
    if (IsOpenGLKind(variant.targetRenderer))
        variant.constantBuffers.clear();
    if (!FitsTables(variant, "the stored data:"))
        return;

    m_KernelStates.assign(variant.kernels.size(), ComputeShaderKernelState());
    m_KernelCount = static_cast<int>(variant.kernels.size());
    for (size_t k = 0; k < variant.kernels.size(); ++k) {
        ComputeShaderKernel& kernel = variant.kernels[k];
        ComputeShaderKernelState& state = m_KernelStates[k];
        state.program = device->CreateComputeProgram(kernel.code.data(), kernel.code.size());
        device->ResolveComputeProgramResources(state.program, kernel, variant.constantBuffers, state.resolved,
                                               variant.resourcesResolved);
    }
    // The device's reflection may have grown the lists.
    if (!FitsTables(variant, "after reflection:")) {
        DestroyKernels();
        FreeKernels();
        return;
    }
    for (size_t k = 0; k < variant.kernels.size(); ++k) {
        const ComputeShaderKernel& kernel = variant.kernels[k];
        ComputeShaderKernelState& state = m_KernelStates[k];
        std::fill(std::begin(state.cbBindPoints), std::end(state.cbBindPoints), -1);
        for (const ComputeShaderResource& cb : kernel.cbs) {
            const int index = FirstNamed(variant.constantBuffers, cb.name);
            if (index >= 0)
                state.cbBindPoints[index] = cb.bindPoint;
        }
        for (size_t j = 0; j < kernel.textures.size(); ++j) {
            state.textureBindPoints[j] = static_cast<uint32_t>(kernel.textures[j].bindPoint);
            state.textures[j] = 0;
            state.textureDimensions[j] = 2;
        }
        for (size_t j = 0; j < kernel.builtinSamplers.size(); ++j)
            state.samplers[j] = (static_cast<uint32_t>(kernel.builtinSamplers[j].sampler) << 16) |
                                static_cast<uint32_t>(kernel.builtinSamplers[j].bindPoint);
        for (size_t j = 0; j < kernel.inBuffers.size(); ++j) {
            state.inBindPoints[j] = kernel.inBuffers[j].bindPoint;
            state.inCounters[j] = kernel.inBuffers[j].counter;
            state.inBuffers[j] = 0;
        }
        for (size_t j = 0; j < kernel.outBuffers.size(); ++j) {
            state.outBindPoints[j] =
                static_cast<uint32_t>(kernel.outBuffers[j].bindPoint) & ~ComputeShaderKernelState::kOutputIsTexture;
            state.outCounters[j] = kernel.outBuffers[j].counter;
            state.outBuffers[j] = 0;
            state.outTextures[j] = 0;
            state.outTextureDimensions[j] = 2;
        }
    }

    m_DirtyMask = 0;
    size_t total = 0;
    m_ConstantBufferCount = static_cast<int>(variant.constantBuffers.size());
    for (int i = 0; i < m_ConstantBufferCount; ++i) {
        m_ConstantSizes[i] = static_cast<uint32_t>(variant.constantBuffers[i].byteSize);
        m_ConstantOffsets[i] = static_cast<uint32_t>(total);
        total += m_ConstantSizes[i];
    }
    m_ConstantData.assign(total, 0);
    device->CreateComputeConstantBuffers(m_ConstantBufferCount, m_ConstantSizes, m_ConstantBuffers);
}

void ComputeShader::DestroyKernels()
{
    GfxDevice* device = GetGfxDevice();
    if (!device)
        return;
    for (ComputeShaderKernelState& state : m_KernelStates) {
        if (state.program)
            device->DestroyComputeProgram(state.program);
        state.resolved.clear();
    }
    if (m_ConstantBufferCount > 0)
        device->DestroyComputeConstantBuffers(m_ConstantBufferCount, m_ConstantBuffers);
    std::fill(std::begin(m_ConstantBuffers), std::end(m_ConstantBuffers), nullptr);
    m_ConstantBufferCount = 0;
}

void ComputeShader::FreeKernels()
{
    m_KernelStates.clear();
    m_ConstantData.clear();
    m_KernelCount = 0;
    m_DirtyMask = 0;
    m_ConstantBufferCount = 0;
}

const ComputeShaderKernelState* ComputeShader::GetKernelState(int kernel) const
{
    return kernel >= 0 && kernel < m_KernelCount ? &m_KernelStates[kernel] : nullptr;
}

int ComputeShader::FindKernel(FastPropertyName name)
{
    return FirstNamed(FindVariant().kernels, name);
}

void ComputeShader::SetValueParam(FastPropertyName name, size_t byteSize, const void* data)
{
    const ComputeShaderVariant& variant = FindVariant();
    const int count = std::min<int>(m_ConstantBufferCount, static_cast<int>(variant.constantBuffers.size()));
    for (int i = 0; i < count; ++i) {
        const int found = FirstNamed(variant.constantBuffers[i].params, name);
        if (found < 0)
            continue;
        const int64_t offset = variant.constantBuffers[i].params[found].offset;
        const int64_t size = m_ConstantSizes[i];
        if (data && offset >= 0 && offset < size && offset + int64_t(byteSize) <= size) {
            std::memcpy(m_ConstantData.data() + m_ConstantOffsets[i] + offset, data, byteSize);
            m_DirtyMask |= 1u << i;
        }
        return;
    }
    GfxDevice* device = GetGfxDevice();
    if (!device)
        return;
    for (ComputeShaderKernelState& state : m_KernelStates)
        for (const ComputeResolvedParam& param : state.resolved)
            if (param.name == name)
                device->SetComputeProgramUniform(state.program, param, byteSize, data);
}

void ComputeShader::SetTextureParam(int kernel, FastPropertyName name, TextureID texture, int dimension)
{
    if (kernel < 0 || kernel >= m_KernelCount)
        return;
    const ComputeShaderKernel& description = m_Variants[m_CurrentVariant].kernels[kernel];
    ComputeShaderKernelState& state = m_KernelStates[kernel];
    for (size_t j = 0; j < description.textures.size(); ++j)
        if (description.textures[j].name == name) {
            state.textures[j] = texture;
            state.textureDimensions[j] = dimension;
        }
    const int out = FirstNamed(description.outBuffers, name);
    if (out >= 0) {
        state.outTextures[out] = texture;
        state.outTextureDimensions[out] = dimension;
        state.outBindPoints[out] |= ComputeShaderKernelState::kOutputIsTexture;
    }
}

void ComputeShader::SetBufferParam(int kernel, FastPropertyName name, ComputeBufferID buffer)
{
    if (kernel < 0 || kernel >= m_KernelCount)
        return;
    const ComputeShaderKernel& description = m_Variants[m_CurrentVariant].kernels[kernel];
    ComputeShaderKernelState& state = m_KernelStates[kernel];
    const int in = FirstNamed(description.inBuffers, name);
    if (in >= 0)
        state.inBuffers[in] = buffer;
    const int out = FirstNamed(description.outBuffers, name);
    if (out >= 0) {
        state.outBuffers[out] = buffer;
        state.outBindPoints[out] &= ~ComputeShaderKernelState::kOutputIsTexture;
    }
}

void ComputeShader::Dispatch(int kernel, int threadGroupsX, int threadGroupsY, int threadGroupsZ)
{
    char message[96];
    if (!GetGpuCaps().hasComputeShader) {
        ReportShaderError("Platform does not support compute shaders", GetInstanceID());
        return;
    }
    if (kernel < 0 || kernel >= m_KernelCount) {
        std::snprintf(message, sizeof(message), "Kernel index (%i) out of range", kernel);
        ReportShaderError(message, GetInstanceID());
        return;
    }
    ComputeShaderKernelState& state = m_KernelStates[kernel];
    if (!state.program) {
        std::snprintf(message, sizeof(message), "Kernel at index (%i) is invalid", kernel);
        ReportShaderError(message, GetInstanceID());
        return;
    }
    GfxDevice* device = GetGfxDevice();
    if (!device)
        return;
    const ComputeShaderKernel& description = m_Variants[m_CurrentVariant].kernels[kernel];
    device->UpdateComputeConstantBuffers(m_ConstantBufferCount, m_ConstantBuffers, m_DirtyMask, m_ConstantData.size(),
                                         m_ConstantData.data(), m_ConstantSizes, m_ConstantOffsets, state.cbBindPoints);
    // An output is a texture or a buffer by bit 31 of its bind point.
    int targets[kMaxEntries];
    const int outCount = static_cast<int>(description.outBuffers.size());
    for (int j = 0; j < outCount; ++j)
        targets[j] = (state.outBindPoints[j] & ComputeShaderKernelState::kOutputIsTexture) ? state.outTextures[j]
                                                                                           : state.outBuffers[j];
    device->UpdateComputeResources(static_cast<int>(description.textures.size()), state.textureBindPoints,
                                   state.textures, static_cast<int>(description.builtinSamplers.size()), state.samplers,
                                   static_cast<int>(description.inBuffers.size()), state.inBindPoints, state.inBuffers,
                                   outCount, state.outBindPoints, targets);
    device->DispatchComputeProgram(state.program, threadGroupsX, threadGroupsY, threadGroupsZ);
    for (int i = 0; i < m_ConstantBufferCount; ++i)
        if (state.cbBindPoints[i] >= 0)
            m_DirtyMask &= ~(1u << i);
}
