// The client's buffers, render surfaces, textures, skinning objects, compute objects and debug names.
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

#include <algorithm>

namespace {
constexpr size_t kStagingAlignment = 32;
constexpr size_t kSurfaceRecordAlignment = 16;
// The compute commands carry at most this many buffers.
constexpr int kMaxComputeBuffers = 16;

int ComputeBufferCount(int count)
{
    return std::clamp(count, 0, kMaxComputeBuffers);
}

void* RealComputeProgram(void* handle)
{
    return handle ? static_cast<ComputeProgramHandle*>(handle)->real : nullptr;
}

void* RealConstantBuffer(void* handle)
{
    return handle ? static_cast<ComputeConstantBufferHandle*>(handle)->real : nullptr;
}
} // namespace

// Buffers.

GfxBuffer* GfxDeviceClient::CreateBuffer(GfxBufferKind kind)
{
    ClientGfxBuffer* record = NewWithLabel<ClientGfxBuffer>(kMemGfxThread, kind);
    if (!record)
        return nullptr;
    AddBufferToList(*record);
    const bool index = kind == kGfxBufferIndex;
    if (m_Queueing) {
        if (index)
            Begin<kGfxCmdCreateIndexBuffer>().Pointer(record);
        else
            Begin<kGfxCmdCreateVertexBuffer>().Pointer(record);
        Stream().SubmitWrite();
        return record;
    }
    record->real = index ? m_RealDevice->CreateIndexBuffer() : m_RealDevice->CreateVertexBuffer();
    if (!record->real) {
        // The back-end made none: neither does the client, as the device alone would answer.
        RemoveBufferFromList(*record);
        DeleteWithLabel(record, kMemGfxThread);
        return nullptr;
    }
    return record;
}

GfxBuffer* GfxDeviceClient::CreateIndexBuffer()
{
    return CreateBuffer(kGfxBufferIndex);
}

GfxBuffer* GfxDeviceClient::CreateVertexBuffer()
{
    return CreateBuffer(kGfxBufferVertex);
}

void GfxDeviceClient::UpdateBuffer(GfxBuffer* buffer, int usage, int mode, size_t size, const void* data,
                                   uint32_t flags)
{
    auto* record = static_cast<ClientGfxBuffer*>(buffer);
    if (!record)
        return;
    record->SetUsage(usage);
    record->SetMode(mode);
    record->SetBufferSize(static_cast<uint32_t>(size));
    record->released = false;
    if (!Queues<kGfxCmdUpdateBuffer>())
        return m_RealDevice->UpdateBuffer(record->real, usage, mode, size, data, flags);
    if (!FitsWordField(size, "UpdateBuffer"))
        return;
    const bool hasData = data != nullptr;
    Begin<kGfxCmdUpdateBuffer>()
        .Pointer(record)
        .Int(usage)
        .Int(mode)
        .Word(static_cast<uint32_t>(size))
        .Word(flags)
        .Word(hasData ? 1 : 0);
    if (hasData)
        WriteGfxBlock(Stream(), data, size, (flags & 1u) != 0);
    Finish<kGfxCmdUpdateBuffer>();
}

void GfxDeviceClient::FreeStaging(ClientGfxBuffer& buffer)
{
    if (buffer.staging)
        FreeWithLabel(buffer.staging, kMemGfxThread);
    buffer.staging = nullptr;
    buffer.stagingOffset = 0;
    buffer.stagingSize = 0;
}

void* GfxDeviceClient::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    auto* record = static_cast<ClientGfxBuffer*>(buffer);
    if (!record)
        return nullptr;
    if (!m_Queueing)
        return m_RealDevice->BeginBufferWrite(record->real, offset, size);
    // Offset and size 0: the whole buffer.
    if (offset == 0 && size == 0)
        size = record->GetBufferSize();
    FreeStaging(*record);
    if (size == 0)
        return nullptr;
    record->staging = static_cast<uint8_t*>(AllocateWithLabel(size, kMemGfxThread, kStagingAlignment, "", __LINE__));
    if (!record->staging)
        return nullptr;
    record->stagingOffset = offset;
    record->stagingSize = size;
    return record->staging;
}

void GfxDeviceClient::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    auto* record = static_cast<ClientGfxBuffer*>(buffer);
    if (!record)
        return;
    if (!m_Queueing)
        return m_RealDevice->EndBufferWrite(record->real, bytesWritten);
    if (!record->staging)
        return;
    // More than was staged would read past the staging block.
    if (bytesWritten > record->stagingSize)
        ORBEL_ERROR("Illegal offset/size in BeginBufferWrite()");
    else if (bytesWritten != 0 && FitsWordField(record->stagingOffset, "EndBufferWrite")) {
        Begin<kGfxCmdEndBufferWrite>()
            .Pointer(record)
            .Word(static_cast<uint32_t>(record->stagingOffset))
            .Word(static_cast<uint32_t>(bytesWritten));
        WriteGfxBlock(Stream(), record->staging, bytesWritten, false);
        Finish<kGfxCmdEndBufferWrite>();
    }
    FreeStaging(*record);
}

void GfxDeviceClient::DeleteBuffer(GfxBuffer* buffer)
{
    auto* record = static_cast<ClientGfxBuffer*>(buffer);
    if (!record)
        return;
    RemoveBufferFromList(*record);
    FreeStaging(*record);
    if (Queues<kGfxCmdDeleteBuffer>()) {
        Begin<kGfxCmdDeleteBuffer>().Pointer(record);
        Finish<kGfxCmdDeleteBuffer>();
        return;
    }
    m_RealDevice->DeleteBuffer(record->real);
    FreeBufferRecord(record);
}

void GfxDeviceClient::FreeBufferRecord(GfxBuffer* buffer)
{
    DeleteWithLabel(static_cast<ClientGfxBuffer*>(buffer), kMemGfxThread);
}

VertexDeclaration* GfxDeviceClient::CreateDeclarationEntry(void*, const VertexChannelsLayout&)
{
    return reinterpret_cast<VertexDeclaration*>(NewWithLabel<ClientVertexDeclaration>(kMemGfxThread));
}

void GfxDeviceClient::DestroyDeclarationEntry(void*, VertexDeclaration* declaration)
{
    DeleteWithLabel(reinterpret_cast<ClientVertexDeclaration*>(declaration), kMemGfxThread);
}

VertexDeclaration* GfxDeviceClient::GetVertexDeclaration(const VertexChannelsLayout& layout)
{
    VertexDeclaration* handle = m_VertexDeclarations.GetVertexDecl(layout);
    auto* entry = reinterpret_cast<ClientVertexDeclaration*>(handle);
    if (!entry || entry->created)
        return handle;
    if (Queues<kGfxCmdGetVertexDeclaration>()) {
        Begin<kGfxCmdGetVertexDeclaration>().Pointer(entry).Record(&layout, sizeof(layout));
        Finish<kGfxCmdGetVertexDeclaration>();
    } else {
        entry->real = m_RealDevice->GetVertexDeclaration(layout);
        // A layout the back-end refused is asked again next time, and the caller gets no declaration.
        if (!entry->real)
            return nullptr;
    }
    entry->created = true;
    return handle;
}

// Render surfaces.

ClientRenderSurface* GfxDeviceClient::NewSurfaceRecord(bool color)
{
    void* block = AllocateWithLabel(sizeof(ClientRenderSurface), kMemGfxDevice, kSurfaceRecordAlignment, "", __LINE__);
    if (!block)
        return nullptr;
    std::memset(block, 0, sizeof(ClientRenderSurface));
    auto* record = static_cast<ClientRenderSurface*>(block);
    record->samples = 1;
    record->dimension = kTexDim2D;
    record->colorSurface = color ? 1 : 0;
    return record;
}

void GfxDeviceClient::FreeSurfaceRecord(RenderSurface* surface)
{
    FreeWithLabel(surface, kMemGfxDevice);
}

RenderSurface* GfxDeviceClient::RealBackBuffer(bool color) const
{
    return color ? m_RealDevice->GetBackBufferColorSurface() : m_RealDevice->GetBackBufferDepthSurface();
}

RenderSurface* GfxDeviceClient::RealSurface(const RenderSurface* surface)
{
    if (!surface)
        return nullptr;
    // The window's surfaces follow the window on the real device: always its current records.
    if (surface->backBuffer)
        return RealBackBuffer(surface->colorSurface != 0);
    return static_cast<const ClientRenderSurface*>(surface)->real;
}

void GfxDeviceClient::RefreshBackBufferRecord(bool color)
{
    auto* record = static_cast<ClientRenderSurface*>(color ? m_BackBufferColor : m_BackBufferDepth);
    RenderSurface* real = m_RealDevice ? RealBackBuffer(color) : nullptr;
    if (!record || !real)
        return;
    const uint32_t mark = record->mark;
    std::memcpy(static_cast<RenderSurface*>(record), real, sizeof(RenderSurface));
    record->backBuffer = 1;
    record->colorSurface = color ? 1 : 0;
    record->real = real;
    record->mark = mark;
}

RenderSurface* GfxDeviceClient::GetBackBufferColorSurface()
{
    if (!m_Queueing)
        RefreshBackBufferRecord(true);
    return m_BackBufferColor;
}

RenderSurface* GfxDeviceClient::GetBackBufferDepthSurface()
{
    if (!m_Queueing)
        RefreshBackBufferRecord(false);
    return m_BackBufferDepth;
}

void GfxDeviceClient::SetBackBufferSurfaces(const RenderSurface* color, const RenderSurface* depth)
{
    if (Queues<kGfxCmdSetBackBufferSurfaces>()) {
        Begin<kGfxCmdSetBackBufferSurfaces>().Pointer(color).Pointer(depth);
        Finish<kGfxCmdSetBackBufferSurfaces>();
    } else {
        m_RealDevice->SetBackBufferSurfaces(RealSurface(color), RealSurface(depth));
    }
    // The client's own records take the description; their real surfaces stay the real device's.
    for (bool isColor : {true, false}) {
        const RenderSurface* source = isColor ? color : depth;
        auto* record = static_cast<ClientRenderSurface*>(isColor ? m_BackBufferColor : m_BackBufferDepth);
        if (!source || !record || source == record)
            continue;
        RenderSurface* real = record->real;
        const uint32_t mark = record->mark;
        std::memcpy(static_cast<RenderSurface*>(record), source, sizeof(RenderSurface));
        record->backBuffer = 1;
        record->real = real;
        record->mark = mark;
        if (!m_Queueing)
            RefreshBackBufferRecord(isColor);
    }
}

size_t GfxDeviceClient::GetRenderSurfaceSize(bool) const
{
    return sizeof(ClientRenderSurface);
}

RenderSurface* GfxDeviceClient::AllocRenderSurface(bool color)
{
    ClientRenderSurface* record = NewSurfaceRecord(color);
    if (!record)
        return nullptr;
    if (Queues<kGfxCmdAllocRenderSurface>()) {
        Begin<kGfxCmdAllocRenderSurface>().Pointer(record).Byte(color);
        Finish<kGfxCmdAllocRenderSurface>();
        return record;
    }
    record->real = m_RealDevice->AllocRenderSurface(color);
    if (!record->real) {
        FreeSurfaceRecord(record);
        return nullptr;
    }
    return record;
}

void GfxDeviceClient::FreeRenderSurface(RenderSurface* surface)
{
    if (!surface)
        return;
    if (Queues<kGfxCmdFreeRenderSurface>()) {
        Begin<kGfxCmdFreeRenderSurface>().Pointer(surface);
        Finish<kGfxCmdFreeRenderSurface>();
        return;
    }
    if (RenderSurface* real = static_cast<ClientRenderSurface*>(surface)->real; real && !surface->backBuffer)
        m_RealDevice->FreeRenderSurface(real);
    FreeSurfaceRecord(surface);
}

bool GfxDeviceClient::CreateColorSurfacePlatform(RenderSurface* surface, int colorFormat)
{
    if (!surface)
        return false;
    if (Queues<kGfxCmdCreateColorSurfacePlatform>()) {
        // A failure shows later, as flag 0x40 that the replaying side sets on both records.
        Begin<kGfxCmdCreateColorSurfacePlatform>().Pointer(surface).Int(colorFormat);
        Finish<kGfxCmdCreateColorSurfacePlatform>();
        return true;
    }
    RenderSurface* real = static_cast<ClientRenderSurface*>(surface)->real;
    if (!real)
        return false;
    std::memcpy(real, surface, sizeof(RenderSurface));
    return m_RealDevice->CreateColorSurfacePlatform(real, colorFormat);
}

bool GfxDeviceClient::CreateDepthSurfacePlatform(RenderSurface* surface, int depthFormat)
{
    if (!surface)
        return false;
    if (Queues<kGfxCmdCreateDepthSurfacePlatform>()) {
        Begin<kGfxCmdCreateDepthSurfacePlatform>().Pointer(surface).Int(depthFormat);
        Finish<kGfxCmdCreateDepthSurfacePlatform>();
        return true;
    }
    RenderSurface* real = static_cast<ClientRenderSurface*>(surface)->real;
    if (!real)
        return false;
    std::memcpy(real, surface, sizeof(RenderSurface));
    return m_RealDevice->CreateDepthSurfacePlatform(real, depthFormat);
}

void GfxDeviceClient::DestroyRenderSurfacePlatform(RenderSurface* surface)
{
    if (!Queues<kGfxCmdDestroyRenderSurfacePlatform>())
        return m_RealDevice->DestroyRenderSurfacePlatform(RealSurface(surface));
    Begin<kGfxCmdDestroyRenderSurfacePlatform>().Pointer(surface);
    Finish<kGfxCmdDestroyRenderSurfacePlatform>();
}

void GfxDeviceClient::CopyRenderSurface(RenderSurface* destination, const RenderSurface* source)
{
    if (!destination || !source || destination == source)
        return;
    auto* record = static_cast<ClientRenderSurface*>(destination);
    RenderSurface* real = record->real;
    std::memcpy(record, source, sizeof(ClientRenderSurface));
    record->real = real;
    if (!Queues<kGfxCmdCopyRenderSurface>())
        return m_RealDevice->CopyRenderSurface(RealSurface(destination), RealSurface(source));
    Begin<kGfxCmdCopyRenderSurface>().Pointer(destination).Pointer(source);
    Finish<kGfxCmdCopyRenderSurface>();
}

void GfxDeviceClient::DiscardContents(RenderSurface* surface)
{
    if (!surface)
        return;
    static_cast<ClientRenderSurface*>(surface)->mark = 0;
    if (!Queues<kGfxCmdDiscardContents>())
        return m_RealDevice->DiscardContents(RealSurface(surface));
    Begin<kGfxCmdDiscardContents>().Pointer(surface);
    Finish<kGfxCmdDiscardContents>();
}

void GfxDeviceClient::ResolveColorSurface(RenderSurface* source, RenderSurface* destination)
{
    if (!Queues<kGfxCmdResolveColorSurface>())
        return m_RealDevice->ResolveColorSurface(RealSurface(source), RealSurface(destination));
    Begin<kGfxCmdResolveColorSurface>().Pointer(source).Pointer(destination);
    Finish<kGfxCmdResolveColorSurface>();
}

void GfxDeviceClient::ResolveDepthIntoTexture(RenderSurface* color, RenderSurface* depth)
{
    if (!Queues<kGfxCmdResolveDepthIntoTexture>())
        return m_RealDevice->ResolveDepthIntoTexture(RealSurface(color), RealSurface(depth));
    Begin<kGfxCmdResolveDepthIntoTexture>().Pointer(color).Pointer(depth);
    Finish<kGfxCmdResolveDepthIntoTexture>();
}

void GfxDeviceClient::SetRenderSurfaceHints(RenderSurface* surface, int hint, int value)
{
    if (!Queues<kGfxCmdSetRenderSurfaceHints>())
        return m_RealDevice->SetRenderSurfaceHints(RealSurface(surface), hint, value);
    Begin<kGfxCmdSetRenderSurfaceHints>().Pointer(surface).Int(hint).Int(value);
    Finish<kGfxCmdSetRenderSurfaceHints>();
}

bool GfxDeviceClient::IsRenderTextureSizeSupported(int width, int height, int format, int samples) const
{
    return m_RealDevice->IsRenderTextureSizeSupported(width, height, format, samples);
}

void GfxDeviceClient::MarkActiveSurfaces(uint32_t mark, bool color, bool depth)
{
    if (color)
        for (int index = 0; index < m_ActiveColorCount; ++index)
            if (m_ActiveColor[index])
                m_ActiveColor[index]->mark = mark;
    if (depth && m_ActiveDepth)
        m_ActiveDepth->mark = mark;
}

void GfxDeviceClient::MarkSurfacesLeft(const RenderTargetSetup& setup)
{
    for (int index = 0; index < kMaxColorRenderTargets; ++index) {
        ClientRenderSurface* previous = m_ActiveColor[index];
        const RenderSurface* next = index < setup.colorCount ? setup.color[index] : nullptr;
        if (previous && previous->mark != 0 && previous != next)
            previous->mark = 3;
    }
    if (m_ActiveDepth && m_ActiveDepth->mark != 0 && m_ActiveDepth != setup.depth)
        m_ActiveDepth->mark = 3;
}

void GfxDeviceClient::ClearBackBufferMarks()
{
    for (RenderSurface* surface : {m_BackBufferColor, m_BackBufferDepth})
        if (surface)
            static_cast<ClientRenderSurface*>(surface)->mark = 0;
}

void GfxDeviceClient::ClearActiveTargets()
{
    std::fill(std::begin(m_ActiveColor), std::end(m_ActiveColor), nullptr);
    m_ActiveDepth = nullptr;
    m_ActiveColorCount = 0;
}

void GfxDeviceClient::ClearSurfaceMarks()
{
    MarkActiveSurfaces(0, true, true);
}

void GfxDeviceClient::ClearSurfaceMark(RenderSurface* surface)
{
    if (surface)
        static_cast<ClientRenderSurface*>(surface)->mark = 0;
}

void GfxDeviceClient::ApplyStateBeforeDraw()
{
    if (m_Stats.recording)
        MarkActiveSurfaces(2, true, true);
}

void GfxDeviceClient::SetRenderTargets(const RenderTargetSetup& setup)
{
    if (m_Stats.recording)
        MarkSurfacesLeft(setup);
    const int count = std::clamp<int>(setup.colorCount, 0, kMaxColorRenderTargets);
    for (int index = 0; index < kMaxColorRenderTargets; ++index)
        m_ActiveColor[index] = index < count ? static_cast<ClientRenderSurface*>(setup.color[index]) : nullptr;
    m_ActiveDepth = static_cast<ClientRenderSurface*>(setup.depth);
    m_ActiveColorCount = count;
    m_ActiveCubeFace = setup.cubeFace;

    const ClientRenderSurface* color = m_ActiveColor[0];
    if (color && !color->backBuffer && m_ActiveDepth &&
        (color->width != m_ActiveDepth->width || color->height != m_ActiveDepth->height))
        ORBEL_ERROR("Dimensions of color surface does not match dimensions of depth surface");

    if (Queues<kGfxCmdSetRenderTargets>()) {
        Begin<kGfxCmdSetRenderTargets>().Record(&setup, sizeof(setup));
        Finish<kGfxCmdSetRenderTargets>();
        return;
    }
    // A missing surface, or one without a real surface, is the window's; entries past the count are not read.
    RenderTargetSetup real = setup;
    for (int index = 0; index < kMaxColorRenderTargets; ++index) {
        RenderSurface* surface = index < count ? RealSurface(setup.color[index]) : nullptr;
        real.color[index] = surface || index >= count ? surface : RealBackBuffer(true);
    }
    RenderSurface* depth = RealSurface(setup.depth);
    real.depth = depth ? depth : RealBackBuffer(false);
    m_RealDevice->SetRenderTargets(real);
}

RenderSurface* GfxDeviceClient::GetActiveRenderColorSurface(int index) const
{
    return index >= 0 && index < kMaxColorRenderTargets ? m_ActiveColor[index] : nullptr;
}

int GfxDeviceClient::GetCurrentTargetWidth() const
{
    const ClientRenderSurface* surface = m_ActiveColor[0];
    if (!surface)
        return 0;
    if (surface->width == 0 && surface->real)
        return surface->real->width;
    return surface->width;
}

int GfxDeviceClient::GetCurrentTargetHeight() const
{
    const ClientRenderSurface* surface = m_ActiveColor[0];
    if (!surface)
        return 0;
    if (surface->height == 0 && surface->real)
        return surface->real->height;
    return surface->height;
}

// Texture upload.

void GfxDeviceClient::RegisterNativeTexture(TextureID texture, void* nativeTexture, intptr_t backEndWord)
{
    if (!Queues<kGfxCmdRegisterNativeTexture>())
        return m_RealDevice->RegisterNativeTexture(texture, nativeTexture, backEndWord);
    Begin<kGfxCmdRegisterNativeTexture>().Int(texture).Pointer(nativeTexture).PointerSized(backEndWord).Word(0);
    Finish<kGfxCmdRegisterNativeTexture>();
}

void GfxDeviceClient::UnregisterNativeTexture(TextureID texture)
{
    if (!Queues<kGfxCmdUnregisterNativeTexture>())
        return m_RealDevice->UnregisterNativeTexture(texture);
    Begin<kGfxCmdUnregisterNativeTexture>().Int(texture);
    Finish<kGfxCmdUnregisterNativeTexture>();
}

void GfxDeviceClient::UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, size_t dataSize, int width,
                                      int height, int format, int mipCount, uint32_t uploadFlags, int colorSpace,
                                      int usageMode)
{
    if (!Queues<kGfxCmdUploadTexture2D>())
        return m_RealDevice->UploadTexture2D(texture, dimension, data, dataSize, width, height, format, mipCount,
                                             uploadFlags, colorSpace, usageMode);
    const size_t bytes = data ? dataSize : 0;
    if (!FitsWordField(bytes, "UploadTexture2D"))
        return;
    Begin<kGfxCmdUploadTexture2D>()
        .Int(texture)
        .Int(dimension)
        .Word(static_cast<uint32_t>(bytes))
        .Int(width)
        .Int(height)
        .Int(format)
        .Int(mipCount)
        .Word(uploadFlags)
        .Int(colorSpace)
        .Int(usageMode);
    WriteGfxBlock(Stream(), data, bytes, (uploadFlags & 1u) != 0);
    Finish<kGfxCmdUploadTexture2D>();
}

void GfxDeviceClient::UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int mipLevel,
                                             int x, int y, int width, int height, int format, int colorSpace)
{
    if (!Queues<kGfxCmdUploadTextureSubData2D>())
        return m_RealDevice->UploadTextureSubData2D(texture, data, dataSize, mipLevel, x, y, width, height, format,
                                                    colorSpace);
    const size_t bytes = data ? dataSize : 0;
    if (!FitsWordField(bytes, "UploadTextureSubData2D"))
        return;
    Begin<kGfxCmdUploadTextureSubData2D>()
        .Int(texture)
        .Word(static_cast<uint32_t>(bytes))
        .Int(mipLevel)
        .Int(x)
        .Int(y)
        .Int(width)
        .Int(height)
        .Int(format)
        .Int(colorSpace);
    WriteGfxBlock(Stream(), data, bytes, false);
    Finish<kGfxCmdUploadTextureSubData2D>();
}

void GfxDeviceClient::UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceDataSize,
                                        int size, int format, int mipCount, uint32_t uploadFlags, int colorSpace)
{
    if (!Queues<kGfxCmdUploadTextureCube>())
        return m_RealDevice->UploadTextureCube(texture, data, dataSize, faceDataSize, size, format, mipCount,
                                               uploadFlags, colorSpace);
    const size_t bytes = data ? dataSize : 0;
    if (!FitsWordField(bytes, "UploadTextureCube") || !FitsWordField(faceDataSize, "UploadTextureCube"))
        return;
    Begin<kGfxCmdUploadTextureCube>()
        .Int(texture)
        .Word(static_cast<uint32_t>(bytes))
        .Word(static_cast<uint32_t>(faceDataSize))
        .Int(size)
        .Int(format)
        .Int(mipCount)
        .Word(uploadFlags)
        .Int(colorSpace);
    WriteGfxBlock(Stream(), data, bytes, (uploadFlags & 1u) != 0);
    Finish<kGfxCmdUploadTextureCube>();
}

void GfxDeviceClient::UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int width, int height,
                                      int depth, int format, int mipCount, uint32_t uploadFlags)
{
    if (!Queues<kGfxCmdUploadTexture3D>())
        return m_RealDevice->UploadTexture3D(texture, data, dataSize, width, height, depth, format, mipCount,
                                             uploadFlags);
    const size_t bytes = data ? dataSize : 0;
    if (!FitsWordField(bytes, "UploadTexture3D"))
        return;
    Begin<kGfxCmdUploadTexture3D>()
        .Int(texture)
        .Word(static_cast<uint32_t>(bytes))
        .Int(width)
        .Int(height)
        .Int(depth)
        .Int(format)
        .Int(mipCount)
        .Word(uploadFlags);
    WriteGfxBlock(Stream(), data, bytes, (uploadFlags & 1u) != 0);
    Finish<kGfxCmdUploadTexture3D>();
}

void GfxDeviceClient::DeleteTexture(TextureID texture)
{
    if (!Queues<kGfxCmdDeleteTexture>())
        return m_RealDevice->DeleteTexture(texture);
    Begin<kGfxCmdDeleteTexture>().Int(texture);
    Finish<kGfxCmdDeleteTexture>();
}

void GfxDeviceClient::CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount,
                                          int colorSpace, int& tileWidth, int& tileHeight)
{
    if (!Queues<kGfxCmdCreateSparseTexture>())
        return m_RealDevice->CreateSparseTexture(texture, width, height, format, mipCount, colorSpace, tileWidth,
                                                 tileHeight);
    int32_t tile[2] = {0, 0};
    Begin<kGfxCmdCreateSparseTexture>()
        .Int(texture)
        .Int(width)
        .Int(height)
        .Int(format)
        .Int(mipCount)
        .Int(colorSpace)
        .Pointer(tile);
    Finish<kGfxCmdCreateSparseTexture>();
    tileWidth = tile[0];
    tileHeight = tile[1];
}

void GfxDeviceClient::UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data,
                                              size_t dataSize, int rowPitch)
{
    if (!Queues<kGfxCmdUploadSparseTextureTile>())
        return m_RealDevice->UploadSparseTextureTile(texture, tileX, tileY, mip, data, dataSize, rowPitch);
    const size_t bytes = data ? dataSize : 0;
    if (!FitsWordField(bytes, "UploadSparseTextureTile"))
        return;
    Begin<kGfxCmdUploadSparseTextureTile>()
        .Int(texture)
        .Int(tileX)
        .Int(tileY)
        .Int(mip)
        .Word(static_cast<uint32_t>(bytes))
        .Int(rowPitch);
    if (bytes)
        WriteGfxBlock(Stream(), data, bytes, false);
    Finish<kGfxCmdUploadSparseTextureTile>();
}

// Skinning.

GpuSkinningInfo* GfxDeviceClient::CreateGpuSkinningInfo()
{
    ClientGpuSkinningInfo* record = NewWithLabel<ClientGpuSkinningInfo>(kMemGfxThread);
    if (!record)
        return nullptr;
    if (Queues<kGfxCmdCreateGpuSkinningInfo>()) {
        Begin<kGfxCmdCreateGpuSkinningInfo>().Pointer(record);
        Finish<kGfxCmdCreateGpuSkinningInfo>();
    } else {
        record->real = m_RealDevice->CreateGpuSkinningInfo();
        if (!record->real) {
            DeleteWithLabel(record, kMemGfxThread);
            return nullptr;
        }
    }
    return reinterpret_cast<GpuSkinningInfo*>(record);
}

void GfxDeviceClient::FreeSkinningRecord(GpuSkinningInfo* info)
{
    DeleteWithLabel(reinterpret_cast<ClientGpuSkinningInfo*>(info), kMemGfxThread);
}

void GfxDeviceClient::DeleteGpuSkinningInfo(GpuSkinningInfo* info)
{
    if (!info)
        return;
    if (Queues<kGfxCmdDeleteGpuSkinningInfo>()) {
        Begin<kGfxCmdDeleteGpuSkinningInfo>().Pointer(info);
        Finish<kGfxCmdDeleteGpuSkinningInfo>();
        return;
    }
    if (GpuSkinningInfo* real = RealSkinning(info))
        m_RealDevice->DeleteGpuSkinningInfo(real);
    FreeSkinningRecord(info);
}

void GfxDeviceClient::UpdateSkinBonePoses(GpuSkinningInfo* info, const Matrix4x4f* bones, int boneCount)
{
    if (info)
        reinterpret_cast<ClientGpuSkinningInfo*>(info)->boneCount = boneCount;
    if (!Queues<kGfxCmdUpdateSkinBonePoses>())
        return m_RealDevice->UpdateSkinBonePoses(RealSkinning(info), bones, boneCount);
    const uint32_t count = bones ? static_cast<uint32_t>(std::max(boneCount, 0)) : 0;
    Begin<kGfxCmdUpdateSkinBonePoses>().Pointer(info).Word(count);
    WriteGfxBlock(Stream(), bones, size_t(count) * sizeof(Matrix4x4f), false);
    Finish<kGfxCmdUpdateSkinBonePoses>();
}

void GfxDeviceClient::SkinOnGpu(const VertexStreamSource& source, GfxBuffer* skinBuffer, GpuSkinningInfo* info,
                                GfxBuffer* destination, int vertexCount, int bonesPerVertex, uint32_t channelMask,
                                bool last)
{
    if (!Queues<kGfxCmdSkinOnGpu>()) {
        const VertexStreamSource real{RealBuffer(source.buffer), source.stride};
        return m_RealDevice->SkinOnGpu(real, RealBuffer(skinBuffer), RealSkinning(info), RealBuffer(destination),
                                       vertexCount, bonesPerVertex, channelMask, last);
    }
    Begin<kGfxCmdSkinOnGpu>()
        .Pointer(source.buffer)
        .Word(source.stride)
        .Pointer(skinBuffer)
        .Pointer(info)
        .Pointer(destination)
        .Int(vertexCount)
        .Int(bonesPerVertex)
        .Word(channelMask)
        .Byte(last);
    Finish<kGfxCmdSkinOnGpu>();
}

// Compute.

void GfxDeviceClient::SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size)
{
    if (!Queues<kGfxCmdSetComputeBufferData>())
        return m_RealDevice->SetComputeBufferData(buffer, data, size);
    const size_t bytes = data ? size : 0;
    if (!FitsWordField(bytes, "SetComputeBufferData"))
        return;
    Begin<kGfxCmdSetComputeBufferData>().Int(buffer).Word(static_cast<uint32_t>(bytes));
    WriteGfxPiecewiseBlock(Stream(), data, bytes);
    Finish<kGfxCmdSetComputeBufferData>();
}

void GfxDeviceClient::GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size)
{
    if (!Queues<kGfxCmdGetComputeBufferData>())
        return m_RealDevice->GetComputeBufferData(buffer, destination, size);
    if (!FitsWordField(size, "GetComputeBufferData"))
        return;
    Begin<kGfxCmdGetComputeBufferData>().Int(buffer).Word(static_cast<uint32_t>(size)).Pointer(destination);
    Finish<kGfxCmdGetComputeBufferData>();
}

void GfxDeviceClient::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t byteOffset)
{
    if (!Queues<kGfxCmdCopyComputeBufferCount>())
        return m_RealDevice->CopyComputeBufferCount(source, destination, byteOffset);
    Begin<kGfxCmdCopyComputeBufferCount>().Int(source).Int(destination).Word(byteOffset);
    Finish<kGfxCmdCopyComputeBufferCount>();
}

void GfxDeviceClient::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    m_RandomWriteTargets = true;
    if (!Queues<kGfxCmdSetRandomWriteTargetTexture>())
        return m_RealDevice->SetRandomWriteTargetTexture(index, texture);
    Begin<kGfxCmdSetRandomWriteTargetTexture>().Int(index).Int(texture);
    Finish<kGfxCmdSetRandomWriteTargetTexture>();
}

void GfxDeviceClient::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    m_RandomWriteTargets = true;
    if (!Queues<kGfxCmdSetRandomWriteTargetBuffer>())
        return m_RealDevice->SetRandomWriteTargetBuffer(index, buffer);
    Begin<kGfxCmdSetRandomWriteTargetBuffer>().Int(index).Int(buffer);
    Finish<kGfxCmdSetRandomWriteTargetBuffer>();
}

void GfxDeviceClient::ClearRandomWriteTargets()
{
    m_RandomWriteTargets = false;
    if (Queues<kGfxCmdClearRandomWriteTargets>())
        Send<kGfxCmdClearRandomWriteTargets>();
    else
        m_RealDevice->ClearRandomWriteTargets();
}

bool GfxDeviceClient::HasRandomWriteTargets() const
{
    // Random-write targets come with compute shaders in the capabilities.
    return m_RandomWriteTargets && GetGpuCaps().hasComputeShader;
}

void* GfxDeviceClient::CreateComputeProgram(const uint8_t* code, size_t codeSize)
{
    ComputeProgramHandle* handle = NewWithLabel<ComputeProgramHandle>(kMemGfxThread);
    if (!handle)
        return nullptr;
    if (!Queues<kGfxCmdCreateComputeProgram>()) {
        handle->real = m_RealDevice->CreateComputeProgram(code, codeSize);
        if (!handle->real) {
            FreeComputeProgramHandle(handle);
            return nullptr;
        }
        return handle;
    }
    const size_t bytes = code ? codeSize : 0;
    if (!FitsWordField(bytes, "CreateComputeProgram")) {
        FreeComputeProgramHandle(handle);
        return nullptr;
    }
    Begin<kGfxCmdCreateComputeProgram>().Pointer(handle).Word(static_cast<uint32_t>(bytes));
    WriteGfxPiecewiseBlock(Stream(), code, bytes);
    Finish<kGfxCmdCreateComputeProgram>();
    return handle;
}

void GfxDeviceClient::FreeComputeProgramHandle(void* handle)
{
    DeleteWithLabel(static_cast<ComputeProgramHandle*>(handle), kMemGfxThread);
}

void GfxDeviceClient::FreeComputeConstantBufferHandle(void* handle)
{
    DeleteWithLabel(static_cast<ComputeConstantBufferHandle*>(handle), kMemGfxThread);
}

void GfxDeviceClient::DestroyComputeProgram(void*& program)
{
    if (!program)
        return;
    if (Queues<kGfxCmdDestroyComputeProgram>()) {
        Begin<kGfxCmdDestroyComputeProgram>().Pointer(program);
        Finish<kGfxCmdDestroyComputeProgram>();
    } else {
        void* real = RealComputeProgram(program);
        m_RealDevice->DestroyComputeProgram(real);
        FreeComputeProgramHandle(program);
    }
    program = nullptr;
}

// The worker fills the caller's lists, so the call waits for it (the command's wait flag).
void GfxDeviceClient::ResolveComputeProgramResources(void* program, ComputeShaderKernel& kernel,
                                                     std::vector<ComputeShaderCB>& constantBuffers,
                                                     std::vector<ComputeResolvedParam>& params, bool resourcesResolved)
{
    if (!Queues<kGfxCmdResolveComputeProgramResources>())
        return m_RealDevice->ResolveComputeProgramResources(RealComputeProgram(program), kernel, constantBuffers,
                                                            params, resourcesResolved);
    Begin<kGfxCmdResolveComputeProgramResources>()
        .Pointer(program)
        .Pointer(&kernel)
        .Pointer(&constantBuffers)
        .Pointer(&params)
        .Byte(resourcesResolved);
    Finish<kGfxCmdResolveComputeProgramResources>();
}

// The parameter record and the value are the caller's: the worker copies nothing, so the call waits for it.
void GfxDeviceClient::SetComputeProgramUniform(void* program, const ComputeResolvedParam& param, size_t size,
                                               const void* data)
{
    if (!Queues<kGfxCmdSetComputeProgramUniform>())
        return m_RealDevice->SetComputeProgramUniform(RealComputeProgram(program), param, size, data);
    if (!FitsWordField(size, "SetComputeProgramUniform"))
        return;
    Begin<kGfxCmdSetComputeProgramUniform>()
        .Pointer(program)
        .Pointer(const_cast<ComputeResolvedParam*>(&param))
        .Word(static_cast<uint32_t>(size))
        .Pointer(const_cast<void*>(data));
    Finish<kGfxCmdSetComputeProgramUniform>();
}

void GfxDeviceClient::CreateComputeConstantBuffers(int count, const uint32_t* sizes, void** buffers)
{
    count = ComputeBufferCount(count);
    if (!sizes || !buffers)
        return;
    for (int index = 0; index < count; ++index) {
        auto* handle = NewWithLabel<ComputeConstantBufferHandle>(kMemGfxThread);
        if (handle)
            handle->size = sizes[index];
        buffers[index] = handle;
    }
    if (Queues<kGfxCmdCreateComputeConstantBuffers>()) {
        Begin<kGfxCmdCreateComputeConstantBuffers>().Int(count);
        GfxCommandFields list(static_cast<uint8_t*>(Stream().ReserveWrite(size_t(count) * kGfxPointerFieldBytes, 4)),
                              uint32_t(count * kGfxPointerFieldBytes));
        for (int index = 0; index < count; ++index)
            list.Pointer(buffers[index]);
        Finish<kGfxCmdCreateComputeConstantBuffers>();
        return;
    }
    void* real[kMaxComputeBuffers] = {};
    m_RealDevice->CreateComputeConstantBuffers(count, sizes, real);
    for (int index = 0; index < count; ++index)
        if (buffers[index])
            static_cast<ComputeConstantBufferHandle*>(buffers[index])->real = real[index];
}

void GfxDeviceClient::DestroyComputeConstantBuffers(int count, void** buffers)
{
    count = ComputeBufferCount(count);
    if (!buffers)
        return;
    if (Queues<kGfxCmdDestroyComputeConstantBuffers>()) {
        Begin<kGfxCmdDestroyComputeConstantBuffers>().Int(count);
        GfxCommandFields list(static_cast<uint8_t*>(Stream().ReserveWrite(size_t(count) * kGfxPointerFieldBytes, 4)),
                              uint32_t(count * kGfxPointerFieldBytes));
        for (int index = 0; index < count; ++index)
            list.Pointer(buffers[index]);
        Finish<kGfxCmdDestroyComputeConstantBuffers>();
    } else {
        void* real[kMaxComputeBuffers] = {};
        for (int index = 0; index < count; ++index)
            real[index] = RealConstantBuffer(buffers[index]);
        m_RealDevice->DestroyComputeConstantBuffers(count, real);
        for (int index = 0; index < count; ++index)
            FreeComputeConstantBufferHandle(buffers[index]);
    }
    std::fill(buffers, buffers + count, nullptr);
}

void GfxDeviceClient::CreateComputeBuffer(ComputeBufferID buffer, size_t count, size_t stride, uint32_t flags)
{
    if (!Queues<kGfxCmdCreateComputeBuffer>())
        return m_RealDevice->CreateComputeBuffer(buffer, count, stride, flags);
    if (!FitsWordField(count, "CreateComputeBuffer") || !FitsWordField(stride, "CreateComputeBuffer"))
        return;
    Begin<kGfxCmdCreateComputeBuffer>()
        .Int(buffer)
        .Word(static_cast<uint32_t>(count))
        .Word(static_cast<uint32_t>(stride))
        .Word(flags);
    Finish<kGfxCmdCreateComputeBuffer>();
}

void GfxDeviceClient::DestroyComputeBuffer(ComputeBufferID buffer)
{
    if (buffer == 0)
        return;
    if (!Queues<kGfxCmdDestroyComputeBuffer>())
        return m_RealDevice->DestroyComputeBuffer(buffer);
    Begin<kGfxCmdDestroyComputeBuffer>().Int(buffer);
    Finish<kGfxCmdDestroyComputeBuffer>();
}

void GfxDeviceClient::UpdateComputeConstantBuffers(int count, void** buffers, uint32_t dirtyMask, size_t dataSize,
                                                   const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                                   const int* bindPoints)
{
    count = ComputeBufferCount(count);
    if (!buffers || !sizes || !offsets || !bindPoints)
        return;
    if (!Queues<kGfxCmdUpdateComputeConstantBuffers>()) {
        void* real[kMaxComputeBuffers] = {};
        for (int index = 0; index < count; ++index)
            real[index] = RealConstantBuffer(buffers[index]);
        return m_RealDevice->UpdateComputeConstantBuffers(count, real, dirtyMask, dataSize, data, sizes, offsets,
                                                          bindPoints);
    }
    const size_t bytes = data ? dataSize : 0;
    if (!FitsWordField(bytes, "UpdateComputeConstantBuffers"))
        return;
    Begin<kGfxCmdUpdateComputeConstantBuffers>().Int(count).Word(dirtyMask);
    const uint32_t recordBytes = uint32_t(count * (kGfxPointerFieldBytes + 12));
    GfxCommandFields list(static_cast<uint8_t*>(Stream().ReserveWrite(recordBytes, 4)), recordBytes);
    for (int index = 0; index < count; ++index)
        list.Pointer(buffers[index]).Word(sizes[index]).Word(offsets[index]).Int(bindPoints[index]);
    Stream().WriteValue<uint32_t>(static_cast<uint32_t>(bytes));
    WriteGfxPiecewiseBlock(Stream(), data, bytes);
    Finish<kGfxCmdUpdateComputeConstantBuffers>();
}

void GfxDeviceClient::UpdateComputeResources(int textureCount, const uint32_t* textureBindings,
                                             const TextureID* textures, int samplerCount, const uint32_t* samplers,
                                             int bufferCount, const int* bufferBindings, const ComputeBufferID* buffers,
                                             int targetCount, const uint32_t* targetBindings, const int* targets)
{
    if (!Queues<kGfxCmdUpdateComputeResources>())
        return m_RealDevice->UpdateComputeResources(textureCount, textureBindings, textures, samplerCount, samplers,
                                                    bufferCount, bufferBindings, buffers, targetCount, targetBindings,
                                                    targets);
    // Each list: its count, then one item's entries of the per-item arrays together.
    struct ResourceList
    {
        const void* first;
        const void* second;
        uint32_t items;
    };
    const auto makeList = [](int count, const void* first, const void* second) {
        return ResourceList{first, second, first ? static_cast<uint32_t>(std::max(count, 0)) : 0};
    };
    const ResourceList lists[] = {makeList(textures ? textureCount : 0, textureBindings, textures),
                                  makeList(samplerCount, samplers, nullptr),
                                  makeList(buffers ? bufferCount : 0, bufferBindings, buffers),
                                  makeList(targets ? targetCount : 0, targetBindings, targets)};
    size_t listBytes = 0;
    for (const ResourceList& list : lists)
        listBytes += 4 + size_t(list.items) * (list.second ? 8 : 4);
    if (!FitsInline(listBytes, "UpdateComputeResources"))
        return;
    Begin<kGfxCmdUpdateComputeResources>();
    for (const ResourceList& list : lists) {
        const uint32_t itemBytes = list.second ? 8 : 4;
        Stream().WriteValue<uint32_t>(list.items);
        GfxCommandFields fields(static_cast<uint8_t*>(Stream().ReserveWrite(size_t(list.items) * itemBytes, 4)),
                                list.items * itemBytes);
        for (uint32_t index = 0; index < list.items; ++index) {
            fields.Word(static_cast<const uint32_t*>(list.first)[index]);
            if (list.second)
                fields.Word(static_cast<const uint32_t*>(list.second)[index]);
        }
    }
    Finish<kGfxCmdUpdateComputeResources>();
}

void GfxDeviceClient::ForgetComputeBuffer(ComputeBufferID buffer)
{
    if (buffer == 0)
        return;
    if (!Queues<kGfxCmdForgetComputeBuffer>())
        return m_RealDevice->ForgetComputeBuffer(buffer);
    Begin<kGfxCmdForgetComputeBuffer>().Int(buffer);
    Finish<kGfxCmdForgetComputeBuffer>();
}

void GfxDeviceClient::DispatchComputeProgram(void* program, int threadGroupsX, int threadGroupsY, int threadGroupsZ)
{
    if (!Queues<kGfxCmdDispatchComputeProgram>())
        return m_RealDevice->DispatchComputeProgram(RealComputeProgram(program), threadGroupsX, threadGroupsY,
                                                    threadGroupsZ);
    Begin<kGfxCmdDispatchComputeProgram>().Pointer(program).Int(threadGroupsX).Int(threadGroupsY).Int(threadGroupsZ);
    Finish<kGfxCmdDispatchComputeProgram>();
}

void GfxDeviceClient::DrawNullGeometry(int topology, int vertexCount, int instanceCount)
{
    if (!Queues<kGfxCmdDrawNullGeometry>())
        return m_RealDevice->DrawNullGeometry(topology, vertexCount, instanceCount);
    Begin<kGfxCmdDrawNullGeometry>().Int(topology).Int(vertexCount).Int(instanceCount);
    Finish<kGfxCmdDrawNullGeometry>();
}

void GfxDeviceClient::DrawNullGeometryIndirect(int topology, ComputeBufferID buffer, uint32_t byteOffset)
{
    if (!Queues<kGfxCmdDrawNullGeometryIndirect>())
        return m_RealDevice->DrawNullGeometryIndirect(topology, buffer, byteOffset);
    Begin<kGfxCmdDrawNullGeometryIndirect>().Int(topology).Int(buffer).Word(byteOffset);
    Finish<kGfxCmdDrawNullGeometryIndirect>();
}

// Debug names.

void GfxDeviceClient::SetTextureName(TextureID texture, const char* name)
{
    if (!Queues<kGfxCmdSetTextureName>())
        return m_RealDevice->SetTextureName(texture, name);
    if (!FitsInlineName(name, "SetTextureName"))
        return;
    Begin<kGfxCmdSetTextureName>().Int(texture);
    WriteGfxName(Stream(), name);
    Finish<kGfxCmdSetTextureName>();
}

void GfxDeviceClient::SetRenderSurfaceName(RenderSurface* surface, const char* name)
{
    if (!Queues<kGfxCmdSetRenderSurfaceName>())
        return m_RealDevice->SetRenderSurfaceName(RealSurface(surface), name);
    if (!FitsInlineName(name, "SetRenderSurfaceName"))
        return;
    Begin<kGfxCmdSetRenderSurfaceName>().Pointer(surface);
    WriteGfxName(Stream(), name);
    Finish<kGfxCmdSetRenderSurfaceName>();
}

void GfxDeviceClient::SetBufferName(GfxBuffer* buffer, const char* name)
{
    if (!Queues<kGfxCmdSetBufferName>())
        return m_RealDevice->SetBufferName(RealBuffer(buffer), name);
    if (!FitsInlineName(name, "SetBufferName"))
        return;
    Begin<kGfxCmdSetBufferName>().Pointer(buffer);
    WriteGfxName(Stream(), name);
    Finish<kGfxCmdSetBufferName>();
}

void GfxDeviceClient::SetGpuProgramName(GpuProgram* program, const char* name)
{
    if (!Queues<kGfxCmdSetGpuProgramName>())
        return m_RealDevice->SetGpuProgramName(program, name);
    if (!FitsInlineName(name, "SetGpuProgramName"))
        return;
    Begin<kGfxCmdSetGpuProgramName>().Pointer(program);
    WriteGfxName(Stream(), name);
    Finish<kGfxCmdSetGpuProgramName>();
}
