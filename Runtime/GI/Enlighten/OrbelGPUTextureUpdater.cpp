#include "Runtime/GI/Enlighten/OrbelGPUTextureUpdater.h"

#include <new>

OrbelGPUTextureUpdater* OrbelGPUTextureUpdater::Create(int32_t format, int32_t rowPitch, int32_t width, int32_t height,
                                                       void* texelMemory, int32_t colorSpace, int32_t outputIndex)
{
    void* memory = Geo::GetGlobalAllocator().Allocate(sizeof(OrbelGPUTextureUpdater), alignof(OrbelGPUTextureUpdater));
    if (!memory)
        return nullptr;
    return new (memory) OrbelGPUTextureUpdater(format, rowPitch, width, height, texelMemory, colorSpace, outputIndex);
}

OrbelGPUTextureUpdater::OrbelGPUTextureUpdater(int32_t format, int32_t rowPitch, int32_t width, int32_t height,
                                               void* texelMemory, int32_t colorSpace, int32_t outputIndex)
    : m_Format(format), m_RowPitch(rowPitch), m_Width(width), m_Height(height), m_TexelMemory(texelMemory),
      m_ColorSpace(colorSpace), m_OutputIndex(outputIndex)
{
}

void OrbelGPUTextureUpdater::Release()
{
    this->~OrbelGPUTextureUpdater();
    Geo::GetGlobalAllocator().Free(this);
}
