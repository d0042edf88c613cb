#pragma once

#include "Platform/GIKit/GIKitSystem.h"

#include <cstdint>

// The kit's view of a system's window in an atlas texture: its texel memory and the atlas's row pitch. Made and
// freed through the kit's allocator.
class OrbelGPUTextureUpdater final : public Enlighten::IGpuTextureUpdater
{
public:
    // Null when the allocator refuses.
    static OrbelGPUTextureUpdater* Create(int32_t format, int32_t rowPitch, int32_t width, int32_t height,
                                          void* texelMemory, int32_t colorSpace, int32_t outputIndex);

    void Release() override;
    void* GetTexelMemory(int32_t) override { return m_TexelMemory; }
    int32_t GetRowPitch() const override { return m_RowPitch; }
    // The first level and one level of it, and the four update notifications doing nothing, are the interface's.
    bool IsFormatSupported(int32_t format) const override { return format == m_Format; }

    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    int32_t GetColorSpace() const { return m_ColorSpace; }
    int32_t GetOutputIndex() const { return m_OutputIndex; }
    // The kit's constant the updater carries (always 5).
    int32_t GetConstant() const { return m_Constant; }

private:
    OrbelGPUTextureUpdater(int32_t format, int32_t rowPitch, int32_t width, int32_t height, void* texelMemory,
                           int32_t colorSpace, int32_t outputIndex);
    ~OrbelGPUTextureUpdater() override = default;

    int32_t m_Format;
    int32_t m_RowPitch;
    int32_t m_Width;
    int32_t m_Height;
    void* m_TexelMemory;
    int32_t m_ColorSpace;
    int32_t m_Constant = 5;
    int32_t m_OutputIndex;
};
