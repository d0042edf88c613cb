#pragma once

#include "Platform/GIKit/GIKit.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// The kit's systems and the GPU texture interfaces through which a system hands the solver memory for its output.
// The engine implements the interfaces and derives its own systems; the update manager makes every system through
// its virtual create-system.

namespace Enlighten {
// Output slots a system has: 0 irradiance, 1 directionality, the rest the kit's.
constexpr int kSystemOutputSlots = 5;
enum SystemOutputIndex
{
    kIrradianceOutput = 0,
    kDirectionalOutput = 1,
};
// The texel layout the solver writes: 32-bit RGBM.
enum OutputTextureFormat
{
    kOutputFormatRgbm8 = 0,
};

// Where the solver writes one output: texel memory (null: nothing is written) and the bytes between its rows.
// Slots in this order; the stand-in's solver needs no more than one level and no notifications.
class IGpuTextureUpdater
{
public:
    virtual void Release() = 0;
    virtual ~IGpuTextureUpdater() = default;
    virtual void* GetTexelMemory(int32_t mip) = 0;
    virtual int32_t GetRowPitch() const = 0;
    virtual int32_t GetFirstMip() const { return 0; }
    virtual int32_t GetMipCount() const { return 1; }
    virtual void BeginUpdate() {}
    virtual void EndUpdate() {}
    virtual void BeginRegion() {}
    virtual void EndRegion() {}
    virtual bool IsFormatSupported(int32_t format) const = 0;
};

class IGpuTexture
{
public:
    // Releases the updater and the texture.
    virtual void Release() = 0;
    virtual ~IGpuTexture() = default;
    virtual IGpuTextureUpdater* GetUpdater() = 0;
};

// The engine's maker of GPU textures the kit may want for itself; the stand-in's solver asks for none.
class IGpuTextureAllocator
{
public:
    virtual ~IGpuTextureAllocator() = default;
    virtual IGpuTexture* CreateTexture2D(int32_t width, int32_t height, int32_t format) = 0;
    virtual IGpuTexture* CreateTexture3D(int32_t width, int32_t height, int32_t depth, int32_t format) = 0;
    virtual IGpuTexture* CreateCubemap(int32_t size, int32_t format) = 0;
    virtual IGpuTexture* CreateRenderTarget(int32_t width, int32_t height, int32_t format) = 0;
};

// A texture over memory of the caller's, rows pitch bytes apart, in one format; made with new, Release frees it
// with its updater.
class MemoryOutputTexture final : public IGpuTexture
{
public:
    MemoryOutputTexture(uint8_t* memory, int32_t pitch, int32_t format) : m_Updater(memory, pitch, format) {}
    void Release() override { delete this; }
    IGpuTextureUpdater* GetUpdater() override { return &m_Updater; }

private:
    class Updater final : public IGpuTextureUpdater
    {
    public:
        Updater(uint8_t* memory, int32_t pitch, int32_t format) : m_Memory(memory), m_Pitch(pitch), m_Format(format) {}
        void Release() override {} // part of its texture
        void* GetTexelMemory(int32_t) override { return m_Memory; }
        int32_t GetRowPitch() const override { return m_Pitch; }
        bool IsFormatSupported(int32_t format) const override { return format == m_Format; }

    private:
        uint8_t* m_Memory;
        int32_t m_Pitch;
        int32_t m_Format;
    };
    Updater m_Updater;
};

// One radiosity system as the update manager holds it. Made and freed through the kit's allocator (a refused
// allocation makes no system). The base system's irradiance output is the caller's memory of the description
// (width x height texels, rows 4 x width bytes apart); without it the system writes nothing.
class CpuSystem
{
public:
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block);

    CpuSystem(const Geo::GeoGuid& guid, int32_t outputWidth, int32_t outputHeight, uint8_t* defaultOutput);
    virtual ~CpuSystem();
    CpuSystem(const CpuSystem&) = delete;
    CpuSystem& operator=(const CpuSystem&) = delete;

    // The texture the solver writes the output of that slot into (null: no output); the system owns it.
    virtual IGpuTexture* CreateOutputTexture(IGpuTextureAllocator* allocator, int32_t outputIndex, int32_t format);
    // After the solver wrote new output: the slots whose updated flag is set. The base clears the flags.
    virtual void OnOutputsUpdated();

    const Geo::GeoGuid& GetGuid() const { return m_Guid; }
    int32_t GetOutputWidth() const { return m_OutputWidth; }
    int32_t GetOutputHeight() const { return m_OutputHeight; }
    // Set by the solver when it wrote the slot, cleared by the system; false for a slot outside 0 to 4.
    bool IsOutputUpdated(int32_t outputIndex) const;
    void SetOutputUpdated(int32_t outputIndex, bool updated);

private:
    Geo::GeoGuid m_Guid;
    int32_t m_OutputWidth;
    int32_t m_OutputHeight;
    uint8_t* m_DefaultOutput;
    IGpuTexture* m_DefaultTexture = nullptr;
    std::atomic<bool> m_OutputUpdated[kSystemOutputSlots] = {};
};
} // namespace Enlighten
