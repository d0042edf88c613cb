#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/ComputeKernelTypes.h"
#include "Runtime/GfxDevice/ShaderPassPrograms.h"
#include "Runtime/GfxDevice/TextureFormats.h"

#include <algorithm>
#include <cstring>

namespace {
std::string Text(const char* name, std::initializer_list<long long> values)
{
    std::string text = name;
    const char* separator = " ";
    for (long long value : values) {
        text += separator;
        text += std::to_string(value);
        separator = ",";
    }
    return text;
}
} // namespace

RecordingGfxDevice::RecordingGfxDevice(const GpuCaps* caps) : m_PreviousCaps(GetGpuCaps())
{
    if (caps)
        GetGpuCaps() = *caps;
    m_Renderer = kGfxRendererNull;
    m_MaxBufferedFrames = -1;
}

RecordingGfxDevice::~RecordingGfxDevice()
{
    ReleaseCommonResources();
    GetGpuCaps() = m_PreviousCaps;
}

std::vector<std::string> RecordingGfxDevice::TakeCalls()
{
    std::vector<std::string> calls;
    calls.swap(m_Calls);
    return calls;
}

int RecordingGfxDevice::CountCalls(const std::string& prefix) const
{
    int count = 0;
    for (const std::string& call : m_Calls)
        count += call.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
    return count;
}

int RecordingGfxDevice::GetStateObjectCount() const
{
    return static_cast<int>(m_BlendStates.size() + m_DepthStates.size() + m_StencilStates.size() +
                            m_RasterStates.size());
}

void RecordingGfxDevice::Log(std::string call)
{
    if (logCalls)
        m_Calls.push_back(std::move(call));
}

template <typename Device, typename Desc>
const Device* RecordingGfxDevice::Intern(std::vector<std::unique_ptr<Device>>& objects, const Desc& desc,
                                         const char* name)
{
    Log(name);
    for (const std::unique_ptr<Device>& object : objects)
        if (object->sourceState == desc)
            return object.get();
    objects.push_back(std::make_unique<Device>());
    objects.back()->sourceState = desc;
    return objects.back().get();
}

void RecordingGfxDevice::Clear(uint32_t clearFlags, const float[4], float, int stencil)
{
    Log(Text("Clear", {clearFlags, stencil}));
}

const DeviceBlendState* RecordingGfxDevice::CreateBlendState(const BlendStateDesc& state)
{
    return Intern(m_BlendStates, state, "CreateBlendState");
}

const DeviceDepthState* RecordingGfxDevice::CreateDepthState(const DepthStateDesc& state)
{
    return Intern(m_DepthStates, state, "CreateDepthState");
}

const DeviceStencilState* RecordingGfxDevice::CreateStencilState(const StencilStateDesc& state)
{
    return Intern(m_StencilStates, state, "CreateStencilState");
}

const DeviceRasterState* RecordingGfxDevice::CreateRasterState(const RasterStateDesc& state)
{
    return Intern(m_RasterStates, state, "CreateRasterState");
}

void RecordingGfxDevice::SetBlendState(const DeviceBlendState*)
{
    Log("SetBlendState");
}

void RecordingGfxDevice::SetStencilRef(int stencilRef)
{
    GfxDevice::SetStencilRef(stencilRef);
    Log(Text("SetStencilRef", {stencilRef}));
}

void RecordingGfxDevice::SetShadersPrepared(const ShaderPassPrograms& programs, const GpuProgramParameters& parameters)
{
    std::string call = "SetShadersPrepared";
    const char* separator = " ";
    for (int stage = 0; stage < kShaderStageCount; ++stage) {
        boundPrograms[stage] = programs.programs[stage];
        const uint8_t* bytes = parameters.GetBuffer(stage);
        boundParameters[stage].assign(bytes, bytes ? bytes + parameters.GetSize(stage) : bytes);
        if (programs.programs[stage]) {
            call += separator + std::to_string(stage);
            separator = ",";
        }
    }
    Log(call);
}

void RecordingGfxDevice::SetRasterState(const DeviceRasterState*)
{
    Log("SetRasterState");
}

void RecordingGfxDevice::SetDepthState(const DeviceDepthState*)
{
    Log("SetDepthState");
}

void RecordingGfxDevice::SetStencilState(const DeviceStencilState*, int stencilRef)
{
    Log(Text("SetStencilState", {stencilRef}));
}

void RecordingGfxDevice::SetSRGBWrite(bool enable)
{
    m_SRGBWrite = enable;
    Log(Text("SetSRGBWrite", {enable}));
}

void RecordingGfxDevice::SetBackfaceFlip(bool flip)
{
    m_UserBackfaceMode = flip;
    Log(Text("SetBackfaceFlip", {flip}));
}

void RecordingGfxDevice::SetCullModeOverride(int cullMode)
{
    m_CullModeOverride = cullMode;
    Log(Text("SetCullModeOverride", {cullMode}));
}

void RecordingGfxDevice::SetWireframe(bool wireframe)
{
    m_Wireframe = wireframe;
    Log(Text("SetWireframe", {wireframe}));
}

void RecordingGfxDevice::SetWorldMatrix(const float matrix[16])
{
    m_Transform.SetWorldMatrix(matrix);
    Log("SetWorldMatrix");
}

void RecordingGfxDevice::SetViewMatrix(const float matrix[16])
{
    m_Transform.SetViewMatrix(matrix, m_BuiltinParamValues);
    Log("SetViewMatrix");
}

void RecordingGfxDevice::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    Matrix4x4f deviceProjection = matrix;
    AdjustProjectionMatrixForDevice(deviceProjection, GetGpuCaps().usesOpenGLTextureCoords, m_FlipProjectionY);
    m_Transform.SetProjectionMatrix(matrix, deviceProjection);
    m_BuiltinParamValues.SetMatrixParam(kShaderMatProj, deviceProjection);
    Log("SetProjectionMatrix");
}

const Matrix4x4f& RecordingGfxDevice::GetWorldViewMatrix() const
{
    m_Transform.UpdateWorldView();
    return m_Transform.GetWorldViewMatrix();
}

void RecordingGfxDevice::SetInvertedWinding(bool inverted)
{
    Log(Text("SetInvertedWinding", {inverted}));
}

void RecordingGfxDevice::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    Log(Text("SetViewport", {rect.x, rect.y, rect.width, rect.height}));
}

void RecordingGfxDevice::SetScissorRect(const RectInt& rect)
{
    m_Scissor = rect;
    m_ScissorEnabled = true;
    Log(Text("SetScissorRect", {rect.x, rect.y, rect.width, rect.height}));
}

void RecordingGfxDevice::DisableScissor()
{
    m_ScissorEnabled = false;
    Log("DisableScissor");
}

void RecordingGfxDevice::SetTextures(int shaderStage, int count, const GfxTextureBinding* textures)
{
    std::string call = Text("SetTextures", {shaderStage, count});
    for (int index = 0; index < count; ++index)
        call += Text("", {textures[index].bindIndex, textures[index].samplerIndex, textures[index].textureID});
    Log(call);
}

void RecordingGfxDevice::SetTextureParams(TextureID texture, int dimension, int filter, int wrap, int anisoLevel, float,
                                          bool hasMipMaps, int colorSpace, int depthSampling)
{
    Log(Text("SetTextureParams",
             {texture, dimension, filter, wrap, anisoLevel, hasMipMaps, colorSpace, depthSampling}));
}

void RecordingGfxDevice::SetPerDrawProperties(const ShaderPropertySheet& properties)
{
    Log("SetPerDrawProperties");
    if (onPerDrawProperties)
        onPerDrawProperties(properties);
}

void RecordingGfxDevice::SetShadersMainThread(const ShaderPassPrograms&, const GpuProgramParameters*,
                                              const ShaderPropertySheet*)
{
    Log("SetShadersMainThread");
}

bool RecordingGfxDevice::IsShaderActive(int) const
{
    return false;
}

void RecordingGfxDevice::DeleteShaderSubProgram(ShaderSubProgram*)
{
    Log("DeleteShaderSubProgram");
}

GfxBuffer* RecordingGfxDevice::CreateIndexBuffer()
{
    return MakeBuffer(kGfxBufferIndex, "CreateIndexBuffer");
}

GfxBuffer* RecordingGfxDevice::CreateVertexBuffer()
{
    return MakeBuffer(kGfxBufferVertex, "CreateVertexBuffer");
}

GfxBuffer* RecordingGfxDevice::MakeBuffer(GfxBufferKind kind, const char* call)
{
    Log(call);
    if (failBufferCreation)
        return nullptr;
    RecordingGfxBuffer* buffer = new RecordingGfxBuffer(kind);
    AddBufferToList(*buffer);
    return buffer;
}

void RecordingGfxDevice::UpdateBuffer(GfxBuffer* buffer, int usage, int mode, size_t size, const void* data,
                                      uint32_t flags)
{
    Log(Text("UpdateBuffer", {usage, mode, static_cast<long long>(size), flags}));
    RecordingGfxBuffer* recording = static_cast<RecordingGfxBuffer*>(buffer);
    recording->SetUsage(usage);
    recording->SetMode(mode);
    recording->SetBufferSize(static_cast<uint32_t>(size));
    recording->bytes.assign(size, 0);
    if (data)
        std::memcpy(recording->bytes.data(), data, size);
    m_Stats.AddUpload(recording->GetKind(), static_cast<int64_t>(size));
}

void RecordingGfxDevice::DeleteBuffer(GfxBuffer* buffer)
{
    Log("DeleteBuffer");
    if (!buffer)
        return;
    RemoveBufferFromList(*buffer);
    delete buffer;
}

void* RecordingGfxDevice::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    Log(Text("BeginBufferWrite", {static_cast<long long>(offset), static_cast<long long>(size)}));
    auto* recording = static_cast<RecordingGfxBuffer*>(buffer);
    if (!recording || offset + size > recording->bytes.size())
        return nullptr;
    return recording->bytes.data() + offset;
}

void RecordingGfxDevice::EndBufferWrite(GfxBuffer*, size_t bytesWritten)
{
    Log(Text("EndBufferWrite", {static_cast<long long>(bytesWritten)}));
}

GpuSkinningInfo* RecordingGfxDevice::CreateGpuSkinningInfo()
{
    Log("CreateGpuSkinningInfo");
    static int token = 0;
    return GetGpuCaps().hasGPUSkinning ? reinterpret_cast<GpuSkinningInfo*>(&token) : nullptr;
}

void RecordingGfxDevice::DeleteGpuSkinningInfo(GpuSkinningInfo*)
{
    Log("DeleteGpuSkinningInfo");
}

void RecordingGfxDevice::UpdateSkinBonePoses(GpuSkinningInfo*, const Matrix4x4f*, int boneCount)
{
    Log(Text("UpdateSkinBonePoses", {boneCount}));
}

void RecordingGfxDevice::SkinOnGpu(const VertexStreamSource&, GfxBuffer*, GpuSkinningInfo*, GfxBuffer*, int vertexCount,
                                   int bonesPerVertex, uint32_t channelMask, bool last)
{
    Log(Text("SkinOnGpu", {vertexCount, bonesPerVertex, static_cast<long long>(channelMask), last ? 1 : 0}));
}

std::vector<uint16_t> RecordingGfxDevice::DrawnIndices(const DrawRecord& draw) const
{
    std::vector<uint16_t> indices;
    auto* buffer = static_cast<RecordingGfxBuffer*>(draw.indexBuffer);
    if (!buffer || draw.ranges.empty())
        return indices;
    const DrawBufferRange& range = draw.ranges[0];
    for (uint32_t index = 0; index < range.indexCount; ++index) {
        size_t at = range.firstIndexByte + index * sizeof(uint16_t);
        if (at + sizeof(uint16_t) > buffer->bytes.size())
            break;
        uint16_t value;
        std::memcpy(&value, buffer->bytes.data() + at, sizeof(value));
        indices.push_back(value);
    }
    return indices;
}

void RecordingGfxDevice::DrawBufferRanges(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                                          const DrawBufferRange* ranges, int rangeCount, VertexDeclaration*,
                                          const ShaderChannelMap& channels)
{
    Log(Text("DrawBufferRanges", {streamCount, rangeCount}));
    draws.push_back(DrawRecord{indexBuffer, std::vector<VertexStreamSource>(streams, streams + streamCount),
                               std::vector<DrawBufferRange>(ranges, ranges + rangeCount), channels});
    int64_t primitives = 0, vertices = 0;
    for (int index = 0; index < rangeCount; ++index) {
        primitives += GetPrimitiveCount(static_cast<int>(ranges[index].indexCount), ranges[index].topology);
        vertices += ranges[index].vertexCount;
    }
    m_Stats.AddDraw(rangeCount, primitives, primitives, vertices);
}

void RecordingGfxDevice::SetRenderTargets(const RenderTargetSetup& setup)
{
    Log(Text("SetRenderTargets", {setup.colorCount, setup.mipLevel, setup.cubeFace, setup.flags}));
    m_ActiveColorCount = setup.colorCount;
    for (int index = 0; index < kMaxColorRenderTargets; ++index)
        m_ActiveColor[index] = index < setup.colorCount ? setup.color[index] : nullptr;
    m_ActiveDepth = setup.depth;
}

void RecordingGfxDevice::ResolveColorSurface(RenderSurface*, RenderSurface*)
{
    Log("ResolveColorSurface");
}

void RecordingGfxDevice::DiscardContents(RenderSurface*)
{
    Log("DiscardContents");
}

RenderSurface* RecordingGfxDevice::GetActiveRenderColorSurface(int index) const
{
    return index >= 0 && index < kMaxColorRenderTargets ? m_ActiveColor[index] : nullptr;
}

size_t RecordingGfxDevice::GetRenderSurfaceSize(bool) const
{
    return sizeof(RecordingRenderSurface);
}

bool RecordingGfxDevice::CreateColorSurfacePlatform(RenderSurface* surface, int colorFormat)
{
    return MakeSurfacePlatform(surface, colorFormat, "CreateColorSurfacePlatform");
}

bool RecordingGfxDevice::CreateDepthSurfacePlatform(RenderSurface* surface, int depthFormat)
{
    return MakeSurfacePlatform(surface, depthFormat, "CreateDepthSurfacePlatform");
}

bool RecordingGfxDevice::MakeSurfacePlatform(RenderSurface* surface, int format, const char* call)
{
    Log(Text(call, {format}));
    RecordingRenderSurface* recording = static_cast<RecordingRenderSurface*>(surface);
    recording->platformFormat = format;
    recording->platformCreated = !failSurfacePlatform;
    return !failSurfacePlatform;
}

void RecordingGfxDevice::DestroyRenderSurfacePlatform(RenderSurface*)
{
    Log("DestroyRenderSurfacePlatform");
}

void RecordingGfxDevice::SetRenderSurfaceHints(RenderSurface*, int hint, int value)
{
    Log(Text("SetRenderSurfaceHints", {hint, value}));
}

void RecordingGfxDevice::UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, size_t dataSize,
                                         int width, int height, int format, int mipCount, uint32_t uploadFlags,
                                         int colorSpace, int usageMode)
{
    lastTextureUpload.assign(data, data + dataSize);
    Log(Text("UploadTexture2D", {texture, dimension, static_cast<long long>(dataSize), width, height, format, mipCount,
                                 uploadFlags, colorSpace, usageMode}));
}

void RecordingGfxDevice::UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int mipLevel,
                                                int x, int y, int width, int height, int format, int colorSpace)
{
    lastTextureUpload.assign(data, data + dataSize);
    Log(Text("UploadTextureSubData2D",
             {texture, static_cast<long long>(dataSize), mipLevel, x, y, width, height, format, colorSpace}));
}

void RecordingGfxDevice::UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceDataSize,
                                           int size, int format, int mipCount, uint32_t uploadFlags, int colorSpace)
{
    lastTextureUpload.assign(data, data + dataSize);
    Log(Text("UploadTextureCube", {texture, static_cast<long long>(dataSize), static_cast<long long>(faceDataSize),
                                   size, format, mipCount, uploadFlags, colorSpace}));
}

void RecordingGfxDevice::UploadTexture3D(TextureID texture, const uint8_t*, size_t dataSize, int width, int height,
                                         int depth, int format, int mipCount, uint32_t uploadFlags)
{
    Log(Text("UploadTexture3D",
             {texture, static_cast<long long>(dataSize), width, height, depth, format, mipCount, uploadFlags}));
}

void RecordingGfxDevice::DeleteTexture(TextureID texture)
{
    Log(Text("DeleteTexture", {texture}));
}

void RecordingGfxDevice::CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount,
                                             int colorSpace, int& tileWidth, int& tileHeight)
{
    Log(Text("CreateSparseTexture", {texture, width, height, format, mipCount, colorSpace}));
    tileWidth = sparseTileWidth;
    tileHeight = sparseTileHeight;
}

void RecordingGfxDevice::UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data,
                                                 size_t dataSize, int rowPitch)
{
    Log(Text("UploadSparseTextureTile",
             {texture, tileX, tileY, mip, static_cast<long long>(dataSize), rowPitch, data ? 1 : 0}));
    lastTextureUpload.assign(data, data + dataSize);
}

void RecordingGfxDevice::BeginFrame()
{
    m_InsideFrame = true;
    Log("BeginFrame");
}

void RecordingGfxDevice::EndFrame()
{
    m_InsideFrame = false;
    Log("EndFrame");
}

void RecordingGfxDevice::PresentFrame()
{
    Log("PresentFrame");
}

void RecordingGfxDevice::FinishRendering()
{
    Log("FinishRendering");
}

bool RecordingGfxDevice::ActivateDisplay(int display)
{
    Log(Text("ActivateDisplay", {display}));
    const bool openable =
        std::find(openableDisplays.begin(), openableDisplays.end(), display) != openableDisplays.end();
    if (openable)
        m_OpenedDisplays.push_back(display);
    return openable;
}

bool RecordingGfxDevice::SetDisplayTarget(int display)
{
    Log(Text("SetDisplayTarget", {display}));
    return std::find(m_OpenedDisplays.begin(), m_OpenedDisplays.end(), display) != m_OpenedDisplays.end();
}

bool RecordingGfxDevice::CaptureScreenshot(int x, int y, int width, int height, uint8_t*)
{
    Log(Text("CaptureScreenshot", {x, y, width, height}));
    return false;
}

bool RecordingGfxDevice::ReadbackImage(ImageBuffer& image, int x, int y, int width, int height, int destX, int destY)
{
    Log(Text("ReadbackImage", {x, y, width, height, destX, destY}));
    if (!readbackSource.IsValid() || x < 0 || y < 0 || width <= 0 || height <= 0 ||
        x > readbackSource.GetWidth() - width || y > readbackSource.GetHeight() - height)
        return false;
    const size_t offset = size_t(x) * size_t(GetBytesPerPixel(readbackSource.GetFormat()));
    const ImageBuffer rectangle(width, height, readbackSource.GetRowBytes(), readbackSource.GetFormat(),
                                readbackSource.GetRowPtr(y) + offset);
    image.BlitImage(destX, destY, rectangle);
    return true;
}

void RecordingGfxDevice::GrabIntoRenderTexture(RenderSurface*, RenderSurface*, int x, int y, int width, int height)
{
    Log(Text("GrabIntoRenderTexture", {x, y, width, height}));
}

void RecordingGfxDevice::ApplyStateBeforeDraw()
{
    Log("ApplyStateBeforeDraw");
}

DynamicGeometryBuffer* RecordingGfxDevice::CreateDynamicGeometryBuffer()
{
    Log("CreateDynamicGeometryBuffer");
    return NewWithLabel<RecordingDynamicGeometryBuffer>(kMemGfxDevice, *this, dynamicBufferMode,
                                                        dynamicMinVertexBytes, dynamicMinIndexBytes);
}

uint32_t RecordingGfxDevice::InsertCPUFence()
{
    ++m_LastFence;
    Log("InsertCPUFence " + std::to_string(m_LastFence));
    return m_LastFence;
}

void RecordingGfxDevice::WaitOnCPUFence(uint32_t fence)
{
    Log("WaitOnCPUFence " + std::to_string(fence));
}

void RecordingGfxDevice::CreateComputeBuffer(ComputeBufferID buffer, size_t count, size_t stride, uint32_t flags)
{
    Log(Text("CreateComputeBuffer", {buffer, (long long)count, (long long)stride, flags}));
    // Sizes past 64 MiB keep no bytes (tests of huge sizes look at the calls only).
    const uint64_t size = uint64_t(count) * stride;
    computeBuffers[buffer].assign(size <= (uint64_t(1) << 26) ? size_t(size) : 0, 0);
}

void RecordingGfxDevice::DestroyComputeBuffer(ComputeBufferID buffer)
{
    Log(Text("DestroyComputeBuffer", {buffer}));
    computeBuffers.erase(buffer);
}

void RecordingGfxDevice::SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size)
{
    Log(Text("SetComputeBufferData", {buffer, (long long)size}));
    auto found = computeBuffers.find(buffer);
    // A buffer without storage has no data pointer, which memcpy may not take even for no bytes.
    const size_t length = found != computeBuffers.end() ? std::min(size, found->second.size()) : 0;
    if (data && length != 0)
        std::memcpy(found->second.data(), data, length);
}

void RecordingGfxDevice::GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size)
{
    Log(Text("GetComputeBufferData", {buffer, (long long)size}));
    auto found = computeBuffers.find(buffer);
    const size_t length = found != computeBuffers.end() ? std::min(size, found->second.size()) : 0;
    if (destination && length != 0)
        std::memcpy(destination, found->second.data(), length);
}

void RecordingGfxDevice::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination,
                                                uint32_t byteOffset)
{
    Log(Text("CopyComputeBufferCount", {source, destination, byteOffset}));
}

void* RecordingGfxDevice::CreateComputeProgram(const uint8_t* code, size_t codeSize)
{
    const std::string text(reinterpret_cast<const char*>(code), code ? codeSize : 0);
    Log("CreateComputeProgram " + text);
    if (text.empty() || text == "fail")
        return nullptr;
    m_ComputeObjects.push_back(std::make_unique<int>(0));
    return m_ComputeObjects.back().get();
}

void RecordingGfxDevice::ForgetComputeObject(const void* object)
{
    m_ComputeObjects.erase(std::remove_if(m_ComputeObjects.begin(), m_ComputeObjects.end(),
                                          [&](const std::unique_ptr<int>& made) { return made.get() == object; }),
                           m_ComputeObjects.end());
}

void RecordingGfxDevice::DestroyComputeProgram(void*& program)
{
    Log(std::string("DestroyComputeProgram") + (program ? "" : " none"));
    ForgetComputeObject(program);
    program = nullptr;
}

void RecordingGfxDevice::ResolveComputeProgramResources(void* program, ComputeShaderKernel&,
                                                        std::vector<ComputeShaderCB>&,
                                                        std::vector<ComputeResolvedParam>& params,
                                                        bool resourcesResolved)
{
    Log(Text("ResolveComputeProgramResources", {program != nullptr, resourcesResolved}));
    if (program)
        params.insert(params.end(), resolvedParams.begin(), resolvedParams.end());
}

void RecordingGfxDevice::CreateComputeConstantBuffers(int count, const uint32_t* sizes, void** buffers)
{
    Log(Text("CreateComputeConstantBuffers", {count}));
    for (int index = 0; index < count; ++index) {
        m_ComputeObjects.push_back(std::make_unique<int>(int(sizes[index])));
        buffers[index] = m_ComputeObjects.back().get();
    }
}

void RecordingGfxDevice::DestroyComputeConstantBuffers(int count, void** buffers)
{
    Log(Text("DestroyComputeConstantBuffers", {count}));
    for (int index = 0; index < count; ++index) {
        ForgetComputeObject(buffers[index]);
        buffers[index] = nullptr;
    }
}

void RecordingGfxDevice::SetComputeProgramUniform(void* program, const ComputeResolvedParam& param, size_t size,
                                                  const void*)
{
    Log(Text("SetComputeProgramUniform", {program != nullptr, param.name.GetIndex(), (long long)size}));
}

void RecordingGfxDevice::UpdateComputeConstantBuffers(int count, void**, uint32_t dirtyMask, size_t dataSize,
                                                      const uint8_t* data, const uint32_t* sizes,
                                                      const uint32_t* offsets, const int* bindPoints)
{
    Log(Text("UpdateComputeConstantBuffers", {count, dirtyMask, (long long)dataSize}));
    for (int index = 0; index < count; ++index)
        if (bindPoints[index] >= 0 && (dirtyMask & (1u << index)) && offsets[index] + sizes[index] <= dataSize)
            constantUploads[bindPoints[index]].assign(data + offsets[index], data + offsets[index] + sizes[index]);
}

void RecordingGfxDevice::UpdateComputeResources(int textureCount, const uint32_t*, const TextureID*, int samplerCount,
                                                const uint32_t*, int bufferCount, const int*,
                                                const ComputeBufferID* buffers, int targetCount,
                                                const uint32_t* targetBindings, const int* targets)
{
    std::string call = Text("UpdateComputeResources", {textureCount, samplerCount, bufferCount, targetCount});
    for (int index = 0; index < bufferCount; ++index)
        call += " in" + std::to_string(buffers[index]);
    for (int index = 0; index < targetCount; ++index)
        call += ((targetBindings[index] & 0x80000000u) ? " tex" : " out") + std::to_string(targets[index]);
    Log(call);
}

void RecordingGfxDevice::DispatchComputeProgram(void* program, int threadGroupsX, int threadGroupsY, int threadGroupsZ)
{
    Log(Text("DispatchComputeProgram", {program != nullptr, threadGroupsX, threadGroupsY, threadGroupsZ}));
}
