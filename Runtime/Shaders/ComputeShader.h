#pragma once

#include "Runtime/GfxDevice/ComputeKernelTypes.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Serialize/PropertyNameSerializeTraits.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// One renderer's compiled kernels and the constant buffers they share.
struct ComputeShaderVariant
{
    int targetRenderer = 0;
    int targetLevel = 0;
    std::vector<ComputeShaderKernel> kernels;
    std::vector<ComputeShaderCB> constantBuffers;
    bool resourcesResolved = false;
    static const char* GetTypeString() { return "ComputeShaderVariant"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(targetRenderer, "targetRenderer");
        transfer.Transfer(targetLevel, "targetLevel");
        transfer.Transfer(kernels, "kernels");
        transfer.Transfer(constantBuffers, "constantBuffers");
        transfer.Transfer(resourcesResolved, "resourcesResolved");
        transfer.Align();
    }
};

// The tables of one kernel's next dispatch: entry j of a table belongs to the j-th element of the kernel's list
// of that kind; constant-buffer bind points are indexed by the variant's buffer index (-1: unused).
struct ComputeShaderKernelState
{
    static constexpr int kMaxEntries = 16;
    static constexpr uint32_t kOutputIsTexture = 0x80000000u;

    void* program = nullptr;
    int cbBindPoints[kMaxEntries] = {};
    uint32_t textureBindPoints[kMaxEntries] = {};
    TextureID textures[kMaxEntries] = {};
    int textureDimensions[kMaxEntries] = {};
    uint32_t samplers[kMaxEntries] = {};
    int inBindPoints[kMaxEntries] = {};
    ComputeBufferCounter inCounters[kMaxEntries] = {};
    ComputeBufferID inBuffers[kMaxEntries] = {};
    uint32_t outBindPoints[kMaxEntries] = {};
    ComputeBufferCounter outCounters[kMaxEntries] = {};
    ComputeBufferID outBuffers[kMaxEntries] = {};
    TextureID outTextures[kMaxEntries] = {};
    int outTextureDimensions[kMaxEntries] = {};
    std::vector<ComputeResolvedParam> resolved;
};

// A compute shader asset (class 72): picks the variant of the current device, makes one device program per kernel
// and one device constant buffer per constant buffer when woken, and keeps per kernel what its next dispatch binds.
// Values belong to the shader: every kernel that uses a buffer sees its contents.
class ComputeShader : public NamedObject
{
public:
    static constexpr int kClassID = 72;
    static constexpr int kMaxConstantBuffers = 16;
    // 4096 vectors of 16 bytes, the most a device constant buffer holds.
    static constexpr int kMaxConstantBufferBytes = 65536;

    ComputeShader(int label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    ~ComputeShader() override;

    int GetClassIDVirtual() const override { return kClassID; }
    void PrepareForDeletion() override { DestroyKernels(); }
    void AwakeAfterLoad(int mode) override;
    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    // The current device's variant; an empty one is appended (and found later) when none qualifies.
    ComputeShaderVariant& FindVariant();
    void CreateKernels();
    void DestroyKernels();
    void FreeKernels();

    int FindKernel(FastPropertyName name);
    void SetValueParam(FastPropertyName name, size_t byteSize, const void* data);
    void SetTextureParam(int kernel, FastPropertyName name, TextureID texture, int dimension);
    void SetBufferParam(int kernel, FastPropertyName name, ComputeBufferID buffer);
    void Dispatch(int kernel, int threadGroupsX, int threadGroupsY, int threadGroupsZ);

    const std::vector<ComputeShaderVariant>& GetVariants() const { return m_Variants; }
    std::vector<ComputeShaderVariant>& GetVariants() { return m_Variants; }
    int GetKernelCount() const { return m_KernelCount; }
    const ComputeShaderKernelState* GetKernelState(int kernel) const;
    uint32_t GetDirtyMask() const { return m_DirtyMask; }
    const std::vector<uint8_t>& GetConstantData() const { return m_ConstantData; }

private:
    // A list longer than the tables, checked before any table is filled.
    bool FitsTables(const ComputeShaderVariant& variant, const char* when);

    std::vector<ComputeShaderVariant> m_Variants;
    std::vector<ComputeShaderKernelState> m_KernelStates;
    int m_KernelCount = 0;
    // The variant the kernels were made from (an index: the list may grow).
    int m_CurrentVariant = -1;
    std::vector<uint8_t> m_ConstantData;
    uint32_t m_DirtyMask = 0;
    uint32_t m_ConstantOffsets[kMaxConstantBuffers] = {};
    uint32_t m_ConstantSizes[kMaxConstantBuffers] = {};
    void* m_ConstantBuffers[kMaxConstantBuffers] = {};
    int m_ConstantBufferCount = 0;
};

template <typename TransferFunction> void ComputeShader::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_Variants, "variants");
}

// Records the compute shader's class callbacks; call before RegisterAllClasses.
void RegisterComputeShaderClassCallbacks();
