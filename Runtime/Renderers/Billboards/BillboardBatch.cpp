#include "Runtime/Renderers/Billboards/BillboardBatch.h"

#include "Runtime/Culling/RenderNodeSource.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/MathConstants.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cstring>

namespace billboard_batch_detail {
using namespace Billboard;

struct PropertyNames
{
    FastPropertyName info{"orbel_BillboardInfo"};
    FastPropertyName size{"orbel_BillboardSize"};
    FastPropertyName tangent{"orbel_BillboardTangent"};
    FastPropertyName normal{"orbel_BillboardNormal"};
    FastPropertyName cameraParams{"orbel_BillboardCameraParams"};
    FastPropertyName images[kMaxImages] = {
        FastPropertyName("orbel_BillboardImageTexCoords0"),  FastPropertyName("orbel_BillboardImageTexCoords1"),
        FastPropertyName("orbel_BillboardImageTexCoords2"),  FastPropertyName("orbel_BillboardImageTexCoords3"),
        FastPropertyName("orbel_BillboardImageTexCoords4"),  FastPropertyName("orbel_BillboardImageTexCoords5"),
        FastPropertyName("orbel_BillboardImageTexCoords6"),  FastPropertyName("orbel_BillboardImageTexCoords7"),
        FastPropertyName("orbel_BillboardImageTexCoords8"),  FastPropertyName("orbel_BillboardImageTexCoords9"),
        FastPropertyName("orbel_BillboardImageTexCoords10"), FastPropertyName("orbel_BillboardImageTexCoords11"),
        FastPropertyName("orbel_BillboardImageTexCoords12"), FastPropertyName("orbel_BillboardImageTexCoords13"),
        FastPropertyName("orbel_BillboardImageTexCoords14"), FastPropertyName("orbel_BillboardImageTexCoords15")};
};

const PropertyNames& Names()
{
    static const PropertyNames names;
    return names;
}

// One fill job: a range of one group's records. The device hands it its output record, the first member.
struct BillboardJob
{
    BufferFillJobOutput output;
    const BillboardData* data;
    const InstanceRecord* records;
    size_t first;
    size_t end;
};
static_assert(offsetof(BillboardJob, output) == 0, "the job's user data is the job record");

void RunBillboardJob(void* user)
{
    auto* job = static_cast<BillboardJob*>(user);
    if (job->output.vertexData && job->output.indexData)
        WriteInstances(static_cast<Vertex*>(job->output.vertexData), static_cast<uint16_t*>(job->output.indexData),
                       *job->data, job->records, job->first, job->end);
    job->data->Release();
    job->data = nullptr;
}

MeshVertexFormat& BillboardFormat()
{
    static MeshVertexFormat* format = [] {
        VertexChannelsLayout layout{};
        layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
        layout.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 12, kChannelFormatFloat, 2};
        layout.channels[kShaderChannelTexCoord1] = ChannelInfo{0, 20, kChannelFormatFloat, 4};
        return GetMeshVertexFormatManager().GetVertexFormat(layout);
    }();
    return *format;
}

void DrawRange(GfxDevice& device, const DynamicGeometryChunkHandle& chunk, const ShaderChannelMap* channels,
               const BillboardData& data)
{
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    if (!buffer || !buffer->IsHandleValid(chunk))
        return;
    ShaderPropertySheet sheet(kMemTempAlloc);
    SetShaderProperties(sheet, data);
    device.SetPerDrawPropertiesCopied(sheet);
    const uint32_t mask = VertexChannelMask();
    const ShaderChannelMap passChannels = channels ? *channels : MakeChannelMapForMask(mask);
    buffer->DrawChunk(chunk, passChannels, mask,
                      BillboardFormat().GetVertexDeclaration(device, passChannels.sourceMap, nullptr), nullptr, 0);
}

dynamic_array<InstanceRecord>& BatchRecords()
{
    static dynamic_array<InstanceRecord> records(kMemTempJobAlloc);
    return records;
}
// The records while a batch is open, else null.
dynamic_array<InstanceRecord>* g_OpenBatch = nullptr;
} // namespace billboard_batch_detail

namespace Billboard {
using namespace billboard_batch_detail;

uint32_t VertexChannelMask()
{
    return (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0) | (1u << kShaderChannelTexCoord1);
}

bool IsDrawable(const BillboardData& data)
{
    const size_t vertexCount = data.vertices.size();
    if (vertexCount == 0 || data.indices.empty() || vertexCount > 65536)
        return false;
    return std::all_of(data.indices.begin(), data.indices.end(),
                       [vertexCount](uint16_t index) { return index < vertexCount; });
}

void SetShaderProperties(ShaderPropertySheet& sheet, const BillboardData& data)
{
    const PropertyNames& names = Names();
    const size_t imageCount = data.imageTexCoords.size();
    const size_t named = std::min(imageCount, size_t(kMaxImages));
    if (imageCount > size_t(kMaxImages))
        ReportMessageOnce(
            FormatString("A billboard asset has %d images; only the first %d are drawn", int(imageCount), kMaxImages),
            kReportWarning);
    sheet.Reserve(named + 2);
    const float count = float(imageCount);
    sheet.SetVector(names.info, Vector4f(count, count > 0 ? 1.0f / (kTwoPi / count) : 0.0f, 0.0f, 0.0f));
    sheet.SetVector(names.size, Vector4f(data.width, data.height, data.bottom, 0.0f));
    for (size_t i = 0; i < named; ++i)
        sheet.SetVector(names.images[i], data.imageTexCoords[i]);
}

void MakeMaterialProperties(ShaderPropertySheet& sheet, const BillboardData& data, const Matrix4x4f& worldToCamera,
                            const Vector3f& cameraPosition)
{
    const PropertyNames& names = Names();
    sheet.Clear(true);
    SetShaderProperties(sheet, data);
    const CameraVectors vectors = ComputeCameraVectors(worldToCamera);
    sheet.SetVector(names.tangent, Vector4f(vectors.tangent.x, vectors.tangent.y, vectors.tangent.z, 0.0f));
    sheet.SetVector(names.normal, Vector4f(vectors.normal.x, vectors.normal.y, vectors.normal.z, 0.0f));
    sheet.SetVector(names.cameraParams, Vector4f(cameraPosition.x, cameraPosition.y, cameraPosition.z, vectors.angle));
    sheet.ComputeHash();
}

void WriteInstances(Vertex* vertices, uint16_t* indices, const BillboardData& data, const InstanceRecord* records,
                    size_t first, size_t end)
{
    const size_t vertexCount = data.vertices.size();
    const size_t indexCount = data.indices.size();
    const uint16_t* assetIndices = data.indices.data();
    for (size_t i = first; i < end; ++i) {
        const uint16_t base = static_cast<uint16_t>(i * vertexCount);
        for (size_t k = 0; k < indexCount; ++k)
            *indices++ = static_cast<uint16_t>(assetIndices[k] + base);
    }
    const Vector2f* corners = data.vertices.data();
    for (size_t i = first; i < end; ++i) {
        const InstanceRecord& record = records[i];
        Vertex vertex;
        vertex.position[0] = record.x;
        vertex.position[1] = record.y;
        vertex.position[2] = record.z;
        vertex.instance[0] = record.widthScale;
        vertex.instance[1] = record.heightScale;
        vertex.instance[2] = record.rotation;
        vertex.instance[3] = record.fourth;
        for (size_t k = 0; k < vertexCount; ++k) {
            vertex.corner[0] = corners[k].x;
            vertex.corner[1] = corners[k].y;
            *vertices++ = vertex;
        }
    }
}

void DrawSingle(const ShaderChannelMap* channels, const BillboardData& data, float widthScale, float heightScale,
                float rotation, float fourth)
{
    GfxDevice* device = GetGfxDevice();
    DynamicGeometryBuffer* buffer = device ? device->GetDynamicGeometryBuffer() : nullptr;
    if (!buffer || !(widthScale > 0.0f) || !(heightScale > 0.0f) || !IsDrawable(data))
        return;
    const uint32_t vertexCount = uint32_t(data.vertices.size());
    const uint32_t indexCount = uint32_t(data.indices.size());
    DynamicGeometryChunkHandle chunk;
    if (!buffer->GetChunk(sizeof(Vertex), vertexCount, indexCount, kPrimitiveTriangles, chunk))
        return;
    const InstanceRecord record{&data, 0.0f, 0.0f, 0.0f, widthScale, heightScale, rotation, fourth};
    WriteInstances(static_cast<Vertex*>(chunk.vertexData), chunk.indexData, data, &record, 0, 1);
    buffer->ReleaseChunk(chunk, vertexCount, indexCount);
    DrawRange(*device, chunk, channels, data);
}

void BeginBatch(size_t expectedCount)
{
    dynamic_array<InstanceRecord>& records = BatchRecords();
    records.clear();
    records.reserve(expectedCount);
    g_OpenBatch = &records;
}

bool AddInstance(const BillboardData& data, float x, float y, float z, float widthScale, float heightScale,
                 float rotation, float fourth)
{
    if (!g_OpenBatch || !(widthScale > 0.0f) || !(heightScale > 0.0f))
        return false;
    g_OpenBatch->push_back(InstanceRecord{&data, x, y, z, widthScale, heightScale, rotation, fourth});
    return true;
}

void FlushBatch(const ShaderChannelMap* channels)
{
    dynamic_array<InstanceRecord>& records = BatchRecords();
    g_OpenBatch = nullptr;
    GfxDevice* device = GetGfxDevice();
    if (records.empty() || !device) {
        records.clear();
        return;
    }
    Matrix4x4f identity;
    identity.SetIdentity();
    device->SetWorldMatrixWithFlags(identity.GetPtr(), 0);
    dynamic_array<BillboardJob> jobs(kMemTempJobAlloc);
    dynamic_array<BufferFillJob> requests(kMemTempJobAlloc);
    size_t start = 0;
    while (start < records.size()) {
        const BillboardData& data = *records[start].data;
        // Later records of this asset move up behind the first, keeping the others' order; a group stays within
        // 16-bit indices.
        const BillboardData* key = &data;
        const auto sameAsset = [key](const InstanceRecord& record) { return record.data == key; };
        // Mostly the rest is of one asset already: only a mixed rest is partitioned (which allocates).
        auto middle = std::find_if_not(records.begin() + start, records.end(), sameAsset);
        if (std::find_if(middle, records.end(), sameAsset) != records.end())
            middle = std::stable_partition(middle, records.end(), sameAsset);
        const size_t vertexCount = std::max<size_t>(data.vertices.size(), 1);
        const size_t limit = std::min<size_t>(kMaxGroupInstances, std::max<size_t>(65536 / vertexCount, 1));
        const size_t end = start + std::min<size_t>(size_t(middle - records.begin()) - start, limit);
        const size_t n = end - start;
        if (IsDrawable(data)) {
            const size_t jobCount = n < size_t(kInstancesPerJob) ? 1 : n / kInstancesPerJob;
            const size_t share = n / jobCount;
            jobs.resize_uninitialized(jobCount);
            requests.clear();
            const uint32_t handle = device->GetBufferFillJobHandles().Allocate();
            for (size_t k = 0; k < jobCount; ++k) {
                const size_t first = start + k * share;
                const size_t last = k + 1 == jobCount ? end : first + share;
                data.AddRef();
                jobs[k] =
                    BillboardJob{BufferFillJobOutput(), &data, records.data() + start, first - start, last - start};
                BufferFillJob request;
                request.handle = handle;
                request.output = &jobs[k].output;
                request.vertexStride = sizeof(Vertex);
                request.vertexCount = uint32_t((last - first) * data.vertices.size());
                request.indexCount = uint32_t((last - first) * data.indices.size());
                requests.push_back(request);
            }
            DynamicGeometryChunkHandle chunk;
            device->QueueDynamicBufferFillJobs(&RunBillboardJob, requests.data(), int(requests.size()),
                                               kPrimitiveTriangles, chunk);
            device->FinishBufferFillJob(handle);
            // A device that ran no job leaves the references here.
            for (BillboardJob& job : jobs)
                if (job.data)
                    job.data->Release();
            if (chunk.vertexData)
                DrawRange(*device, chunk, channels, data);
        }
        start = end;
    }
    records.clear();
}
void RenderBatch(const RenderBatchData& batch, ShaderPassContext& context, DescribeInstance describe)
{
    GfxDevice* device = GetGfxDevice();
    if (!device || batch.count == 0)
        return;
    if (const RenderNodeSource* first = batch.instances[0].source; first && first->m_PropertyBlock)
        device->SetPerDrawPropertiesCopied(*first->m_PropertyBlock);
    InstanceRecord record{};
    if (batch.dynamicBatching) {
        BeginBatch(batch.count);
        for (size_t i = 0; i < batch.count; ++i) {
            const BatchInstance& instance = batch.instances[i];
            if (!instance.source || !describe(instance.source, record))
                continue;
            const Vector3f position = instance.worldMatrix.GetPosition();
            AddInstance(*record.data, position.x, position.y, position.z, record.widthScale, record.heightScale,
                        record.rotation, record.fourth);
        }
        FlushBatch(batch.channels);
        return;
    }
    for (size_t i = 0; i < batch.count; ++i) {
        const BatchInstance& instance = batch.instances[i];
        if (!instance.source || !describe(instance.source, record))
            continue;
        SetDeviceWorldMatrix(instance.worldMatrix, instance.transformType);
        instance.source->Render(instance.subsetIndex, batch.channels, context);
    }
}
} // namespace Billboard
