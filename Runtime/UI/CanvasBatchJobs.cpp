#include "Runtime/UI/CanvasBatchJobs.h"

#include "Runtime/Foundation/Jobs/JobRangeSplit.h"
#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Math/ActiveColorSpace.h"
#include "Runtime/Foundation/Math/GammaConversion.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasBatchBuilding.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasNestWalk.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

static_assert(std::is_trivially_copyable_v<CanvasDrawInstruction>, "instructions are moved bytewise");
static_assert(std::is_trivially_copyable_v<CanvasDrawItem>, "items live in raw job memory");

namespace
{
// One batch update's records: allocated together for the job chain, freed by the job that reads them last.
struct CanvasInstructionList
{
    int32_t vertexTotal = 0;
    int32_t indexTotal = 0;
    int32_t instructionCount = 0;
    CanvasDrawInstruction* instructions = nullptr;
    // Sort order as positions in instructions: the batch job reads the records where they were built.
    int32_t* order = nullptr;
    CanvasDrawItem* drawItems = nullptr;
    MinMaxBounds bounds;
};

struct CanvasInstructionRange
{
    JobRangeSlice slice{};
    int32_t kept = 0;
    int64_t vertexTotal = 0;
    int64_t indexTotal = 0;
    MinMaxBounds bounds;
};

struct CanvasInstructionJobData
{
    CanvasInstructionRange ranges[kMaxJobBatches];
    int rangeCount = 0;
    bool cullEmptyRects = true;
    CanvasInstructionList* list = nullptr;
    const CanvasRenderElement* elements = nullptr;
};

struct CanvasSortJobData
{
    CanvasInstructionList* list = nullptr;
    float normalizedSize = 0.1f;
    int cellSize = 1;
};

struct CanvasBatchJobData
{
    uint8_t tint[4] = {};
    bool linear = false;
    CanvasInstructionList* list = nullptr;
    CanvasBatchData* batchData = nullptr;
};

// The device hands the output record to the fill job, so it comes first.
struct CanvasGeometryJobData
{
    BufferFillJobOutput output;
    JobTicket batchTicket;
    CanvasInstructionList* list = nullptr;
    bool linear = false;
    bool bgra = false;
};
static_assert(std::is_standard_layout_v<CanvasGeometryJobData>, "the output record is the job data's address");

template <typename T> T* AllocateJobRecords(size_t count)
{
    if (count == 0)
        return nullptr;
    return static_cast<T*>(AllocateWithOptions(count * sizeof(T), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__));
}

template <typename T> T* NewJobRecord()
{
    void* memory = AllocateWithOptions(sizeof(T), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
    return memory ? new (memory) T() : nullptr;
}

template <typename T> void DeleteJobRecord(T* record)
{
    if (!record)
        return;
    record->~T();
    FreeWithLabel(record, kMemTempJobAlloc);
}

void FreeJobRecords(void* block)
{
    if (block)
        FreeWithLabel(block, kMemTempJobAlloc);
}

// Instructions already built hold mesh references; a chain that cannot go on lets them go.
void ReleaseInstructionMeshes(const CanvasDrawInstruction* instructions, int count)
{
    for (int i = 0; i < count; ++i)
        if (instructions[i].meshData && !instructions[i].isNestedCanvas)
            instructions[i].meshData->Release();
}

void FreeInstructionList(CanvasInstructionList* list)
{
    if (!list)
        return;
    FreeJobRecords(list->instructions);
    FreeJobRecords(list->order);
    FreeJobRecords(list->drawItems);
    DeleteJobRecord(list);
}

int32_t ClampTotal(int64_t total)
{
    return int32_t(std::clamp<int64_t>(total, 0, INT_MAX));
}

void RunInstructionJob(void* userData, unsigned int rangeIndex)
{
    auto& job = *static_cast<CanvasInstructionJobData*>(userData);
    CanvasInstructionRange& range = job.ranges[rangeIndex];
    CanvasDrawInstruction* out = job.list->instructions + size_t(range.slice.start) * kCanvasInstructionsPerElement;
    int32_t kept = 0;
    CanvasMaterialLookup materials;
    for (int e = range.slice.start; e < range.slice.start + range.slice.count; ++e) {
        const int made = BuildElementInstructions(job.elements[e], job.cullEmptyRects, out + kept, &materials);
        for (int k = 0; k < made; ++k) {
            CanvasDrawInstruction& instruction = out[kept + k];
            instruction.index = kept + k;
            range.vertexTotal += instruction.subMesh.vertexCount;
            range.indexTotal += instruction.subMesh.indexCount;
            UniteBounds(range.bounds, instruction.canvasBounds);
        }
        kept += made;
    }
    range.kept = kept;
}

void CombineInstructionRanges(void* userData)
{
    auto* job = static_cast<CanvasInstructionJobData*>(userData);
    CanvasInstructionList& list = *job->list;
    int64_t vertices = 0;
    int64_t indices = 0;
    int32_t packed = 0;
    for (int r = 0; r < job->rangeCount; ++r) {
        const CanvasInstructionRange& range = job->ranges[r];
        const CanvasDrawInstruction* from =
            list.instructions + size_t(range.slice.start) * kCanvasInstructionsPerElement;
        // Ranges only move towards the start, in order, so nothing is overwritten before it moved.
        if (from != list.instructions + packed && range.kept > 0)
            std::memmove(static_cast<void*>(list.instructions + packed), from,
                         size_t(range.kept) * sizeof(CanvasDrawInstruction));
        packed += range.kept;
        vertices += range.vertexTotal;
        indices += range.indexTotal;
        UniteBounds(list.bounds, range.bounds);
    }
    for (int32_t i = 0; i < packed; ++i)
        list.instructions[i].index = i;
    list.instructionCount = packed;
    list.vertexTotal = ClampTotal(vertices);
    list.indexTotal = ClampTotal(indices);
    DeleteJobRecord(job);
}

void RunSortJob(void* userData)
{
    auto* job = static_cast<CanvasSortJobData*>(userData);
    CanvasInstructionList& list = *job->list;
    const int count = list.instructionCount;
    list.order = AllocateJobRecords<int32_t>(size_t(count));
    if (list.order) {
        const int cellSize = ComputeSortingCellSize(list.bounds, job->normalizedSize, job->cellSize);
        SortDrawInstructionOrder(list.instructions, count, cellSize, list.order);
    } else {
        ReleaseInstructionMeshes(list.instructions, count);
        list.instructionCount = 0;
    }
    DeleteJobRecord(job);
}

void RunBatchJob(void* userData)
{
    auto* job = static_cast<CanvasBatchJobData*>(userData);
    CanvasInstructionList& list = *job->list;
    const int count = list.instructionCount;
    list.drawItems = AllocateJobRecords<CanvasDrawItem>(size_t(count));
    if (list.drawItems) {
        CanvasBatchTint tint;
        for (int c = 0; c < 4; ++c)
            tint.tint[c] = float(job->tint[c]) / 255.0f;
        tint.linear = job->linear;
        BuildCanvasBatches(list.instructions, count, tint, *job->batchData, list.drawItems, list.order);
    } else {
        ReleaseInstructionMeshes(list.instructions, count);
        list.instructionCount = 0;
    }
    FreeJobRecords(list.instructions);
    list.instructions = nullptr;
    FreeJobRecords(list.order);
    list.order = nullptr;
    DeleteJobRecord(job);
}

// ---- Vertex generation ----

struct CanvasVertex
{
    float position[3];
    float normal[3];
    uint8_t color[4];
    float uv0[2];
    float uv1[2];
    float tangent[4];
};
static_assert(sizeof(CanvasVertex) == kCanvasVertexStride, "the canvas vertex layout is 60 bytes");

struct LinearByteTable
{
    float values[256];
    LinearByteTable()
    {
        for (int i = 0; i < 256; ++i)
            values[i] = GammaToLinearSpace(float(i) / 255.0f);
    }
};

const float* LinearBytes()
{
    static const LinearByteTable table;
    return table.values;
}

// Where one mesh's channels lie, resolved once for every item drawing from it.
struct MeshChannels
{
    static constexpr int kCount = 6;
    static constexpr int kChannels[kCount] = {kShaderChannelVertex,    kShaderChannelNormal,    kShaderChannelColor,
                                              kShaderChannelTexCoord0, kShaderChannelTexCoord1, kShaderChannelTangent};
    // Components read of each: floats, and four colour bytes.
    static constexpr uint32_t kComponents[kCount] = {3, 3, 4, 2, 2, 4};
    static constexpr uint32_t kReadSizes[kCount] = {12, 12, 4, 8, 8, 16};

    const MeshGeometryData* mesh = nullptr;
    const uint8_t* data[kCount] = {};
    uint32_t stride[kCount] = {};
    uint64_t end[kCount] = {}; // bytes from the channel's vertex 0 to the end of the block

    void Resolve(const MeshGeometryData& geometry)
    {
        mesh = &geometry;
        const VertexData& vertices = geometry.vertexData;
        const bool readable = vertices.IsDataReadable();
        for (int c = 0; c < kCount; ++c) {
            data[c] = nullptr;
            // A channel in another form counts as absent: read as floats it would give wrong values.
            const uint32_t format = kChannels[c] == kShaderChannelColor ? kChannelFormatColor : kChannelFormatFloat;
            if (!readable || !vertices.HasChannelInForm(kChannels[c], format, kComponents[c]))
                continue;
            const ChannelInfo& info = vertices.GetChannel(kChannels[c]);
            const StreamInfo& stream = vertices.GetStream(info.stream);
            const uint64_t offset = uint64_t(stream.offset) + info.offset;
            if (offset >= vertices.GetDataSize())
                continue;
            data[c] = vertices.GetDataPtr() + offset;
            stride[c] = stream.stride;
            end[c] = vertices.GetDataSize() - offset;
        }
    }
};

// A channel's bytes for vertices [first, first + count) when every read stays in the block; else absent.
struct ChannelReader
{
    const uint8_t* data = nullptr;
    uint32_t stride = 0;

    ChannelReader(const MeshChannels& channels, int c, uint32_t first, uint32_t count)
    {
        if (!channels.data[c] || count == 0)
            return;
        const uint64_t last = uint64_t(channels.stride[c]) * (uint64_t(first) + count - 1) + MeshChannels::kReadSizes[c];
        if (last > channels.end[c])
            return;
        stride = channels.stride[c];
        data = channels.data[c] + size_t(first) * stride;
    }
    const uint8_t* At(uint32_t i) const { return data + size_t(i) * stride; }
};

uint8_t ColorByte(float value)
{
    if (!(value > 0.0f)) // NaN as well
        return 0;
    return uint8_t(std::min(value, 1.0f) * 255.0f + 0.5f);
}

template <bool kLinear, bool kBGRA, bool kShortcuts>
void WriteItemVertices(const CanvasDrawItem& item, const MeshChannels& channels, uint8_t* out)
{
    const uint32_t first = uint32_t(item.firstVertex);
    const uint32_t count = uint32_t(item.vertexCount);
    const ChannelReader positions(channels, 0, first, count);
    const ChannelReader normals(channels, 1, first, count);
    const ChannelReader colors(channels, 2, first, count);
    const ChannelReader uv0(channels, 3, first, count);
    const ChannelReader uv1(channels, 4, first, count);
    const ChannelReader tangents(channels, 5, first, count);

    const Matrix4x4f& m = item.localToCanvas;
    const float columnLength = std::sqrt(m.Get(0, 0) * m.Get(0, 0) + m.Get(1, 0) * m.Get(1, 0) + m.Get(2, 0) * m.Get(2, 0));
    const float scale = columnLength > 1e-6f ? 1.0f / columnLength : 1.0f;
    float n[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            n[r][c] = m.Get(r, c) * scale;
    auto normalTransform = [&](const float v[3], float result[3]) {
        for (int r = 0; r < 3; ++r)
            result[r] = n[r][0] * v[0] + n[r][1] * v[1] + n[r][2] * v[2];
    };

    // Tint in the byte order of the colours.
    const float tint[4] = {kBGRA ? item.tint[2] : item.tint[0], item.tint[1], kBGRA ? item.tint[0] : item.tint[2],
                           item.tint[3]};
    const float* linear = kLinear ? LinearBytes() : nullptr;
    auto component = [&](uint8_t byte, int index) {
        const float value = (kLinear && index != 3) ? linear[byte] : float(byte) * (1.0f / 255.0f);
        return ColorByte(value * tint[index]);
    };

    // What a vertex without normals, tangents or colours gets, computed once.
    const float defaultNormalIn[3] = {0, 0, -1};
    const float defaultTangentIn[3] = {1, 0, 0};
    float defaultNormal[3];
    float defaultTangent[3];
    normalTransform(defaultNormalIn, defaultNormal);
    normalTransform(defaultTangentIn, defaultTangent);
    uint8_t defaultColor[4];
    for (int c = 0; c < 4; ++c)
        defaultColor[c] = component(255, c);

    if (kShortcuts && !normals.data && !tangents.data) {
        // Flat UI content: the constant channels are set up once, and the matrix lives in locals because the
        // byte-wise output could otherwise alias it and force reloads per vertex.
        // Everything constant is held in registers: a wide copy from a stack record filled by narrow stores
        // just before stalls, which costs more than the rest of a quad.
        const float n0 = defaultNormal[0], n1 = defaultNormal[1], n2 = defaultNormal[2];
        const float t0 = defaultTangent[0], t1 = defaultTangent[1], t2 = defaultTangent[2];
        static_assert(std::endian::native == std::endian::little, "colour bytes are packed low byte first");
        const uint32_t fixedColor = uint32_t(defaultColor[0]) | uint32_t(defaultColor[1]) << 8 |
                                    uint32_t(defaultColor[2]) << 16 | uint32_t(defaultColor[3]) << 24;
        const float m00 = m.Get(0, 0), m01 = m.Get(0, 1), m02 = m.Get(0, 2), m03 = m.Get(0, 3);
        const float m10 = m.Get(1, 0), m11 = m.Get(1, 1), m12 = m.Get(1, 2), m13 = m.Get(1, 3);
        const float m20 = m.Get(2, 0), m21 = m.Get(2, 1), m22 = m.Get(2, 2), m23 = m.Get(2, 3);
        auto put = [](uint8_t* at, float value) { std::memcpy(at, &value, sizeof(value)); };
        for (uint32_t i = 0; i < count; ++i) {
            // Addresses are formed for read vertices only: one stride past the block's end is not a pointer to form.
            float p[3] = {0, 0, 0};
            if (positions.data)
                std::memcpy(p, positions.data + size_t(i) * positions.stride, sizeof(p));
            put(out + 0, m00 * p[0] + m01 * p[1] + m02 * p[2] + m03);
            put(out + 4, m10 * p[0] + m11 * p[1] + m12 * p[2] + m13);
            put(out + 8, m20 * p[0] + m21 * p[1] + m22 * p[2] + m23);
            put(out + 12, n0);
            put(out + 16, n1);
            put(out + 20, n2);
            if (colors.data) {
                const uint8_t* color = colors.data + size_t(i) * colors.stride;
                const uint32_t packed = uint32_t(component(color[0], 0)) | uint32_t(component(color[1], 1)) << 8 |
                                        uint32_t(component(color[2], 2)) << 16 |
                                        uint32_t(component(color[3], 3)) << 24;
                std::memcpy(out + 24, &packed, 4);
            } else {
                std::memcpy(out + 24, &fixedColor, 4);
            }
            float uv[4] = {0, 0, 0, 0};
            if (uv0.data)
                std::memcpy(uv, uv0.data + size_t(i) * uv0.stride, 8);
            if (uv1.data)
                std::memcpy(uv + 2, uv1.data + size_t(i) * uv1.stride, 8);
            for (int k = 0; k < 4; ++k)
                put(out + 28 + 4 * k, uv[k]);
            put(out + 44, t0);
            put(out + 48, t1);
            put(out + 52, t2);
            put(out + 56, -1.0f);
            out += sizeof(CanvasVertex);
        }
        return;
    }

    for (uint32_t i = 0; i < count; ++i) {
        CanvasVertex v;
        float p[3] = {0, 0, 0};
        if (positions.data)
            std::memcpy(p, positions.At(i), sizeof(p));
        for (int r = 0; r < 3; ++r)
            v.position[r] = m.Get(r, 0) * p[0] + m.Get(r, 1) * p[1] + m.Get(r, 2) * p[2] + m.Get(r, 3);
        if (normals.data) {
            float source[3];
            std::memcpy(source, normals.At(i), sizeof(source));
            normalTransform(source, v.normal);
        } else {
            std::memcpy(v.normal, defaultNormal, sizeof(defaultNormal));
        }
        if (colors.data) {
            const uint8_t* source = colors.At(i);
            for (int c = 0; c < 4; ++c)
                v.color[c] = component(source[c], c);
        } else {
            std::memcpy(v.color, defaultColor, 4);
        }
        if (uv0.data)
            std::memcpy(v.uv0, uv0.At(i), sizeof(v.uv0));
        else
            v.uv0[0] = v.uv0[1] = 0;
        if (uv1.data)
            std::memcpy(v.uv1, uv1.At(i), sizeof(v.uv1));
        else
            v.uv1[0] = v.uv1[1] = 0;
        if (tangents.data) {
            float source[4];
            std::memcpy(source, tangents.At(i), sizeof(source));
            normalTransform(source, v.tangent);
            v.tangent[3] = source[3];
        } else {
            std::memcpy(v.tangent, defaultTangent, sizeof(defaultTangent));
            v.tangent[3] = -1;
        }
        std::memcpy(out + size_t(i) * sizeof(CanvasVertex), &v, sizeof(v));
    }
}

using VertexWriter = void (*)(const CanvasDrawItem&, const MeshChannels&, uint8_t*);

template <bool kShortcuts> VertexWriter ChooseVertexWriter(bool linear, bool bgra)
{
    if (linear)
        return bgra ? &WriteItemVertices<true, true, kShortcuts> : &WriteItemVertices<true, false, kShortcuts>;
    return bgra ? &WriteItemVertices<false, true, kShortcuts> : &WriteItemVertices<false, false, kShortcuts>;
}

void RunGeometryJob(void* userData)
{
    auto* job = static_cast<CanvasGeometryJobData*>(userData);
    WaitForJobTicket(job->batchTicket);
    CanvasInstructionList* list = job->list;
    CanvasDrawItem* items = list ? list->drawItems : nullptr;
    const int count = items ? list->instructionCount : 0;
    auto* vertexOut = static_cast<uint8_t*>(job->output.vertexData);
    auto* indexOut = static_cast<uint16_t*>(job->output.indexData);
    if (vertexOut && indexOut) {
        WriteCanvasGeometry(items, count, job->linear, job->bgra, vertexOut, job->output.vertexSize / kCanvasVertexStride,
                            indexOut, job->output.indexSize / 2);
    }
    for (int i = 0; i < count; ++i)
        if (items[i].holdsMesh && items[i].meshData)
            items[i].meshData->Release();
    FreeInstructionList(list);
    DeleteJobRecord(job);
}
} // namespace

void WriteCanvasGeometry(const CanvasDrawItem* items, int count, bool linear, bool bgra, uint8_t* vertexOut,
                         uint32_t vertexCapacity, uint16_t* indexOut, uint32_t indexCapacity, CanvasBatchPath path)
{
    const VertexWriter writeVertices = path == CanvasBatchPath::Shortcuts ? ChooseVertexWriter<true>(linear, bgra)
                                                                           : ChooseVertexWriter<false>(linear, bgra);
    MeshChannels channels;
    uint32_t v = 0;
    uint32_t n = 0;
    for (int i = 0; i < count; ++i) {
        const CanvasDrawItem& item = items[i];
        if (!item.holdsMesh || !item.meshData)
            continue;
        const uint32_t vertexCount = uint32_t(std::max(item.vertexCount, 0));
        const uint32_t indexCount = uint32_t(std::max(item.indexCount, 0));
        // The buffers were sized before the jobs ran; what does not fit is not written.
        if (vertexCount > vertexCapacity - v || indexCount > indexCapacity - n)
            break;
        const MeshGeometryData& mesh = *item.meshData;
        const uint64_t meshVertices = mesh.vertexData.GetVertexCount();
        const uint64_t indexBytes = mesh.indexBuffer.size();
        const bool verticesInside = item.firstVertex >= 0 && uint64_t(item.firstVertex) + vertexCount <= meshVertices;
        if (verticesInside) {
            if (channels.mesh != &mesh)
                channels.Resolve(mesh);
            writeVertices(item, channels, vertexOut + size_t(v) * kCanvasVertexStride);
        }
        else
            std::memset(vertexOut + size_t(v) * kCanvasVertexStride, 0, size_t(vertexCount) * kCanvasVertexStride);

        // Indices are made relative to the sub-batch's base vertex; one outside the item's own vertices is
        // clamped into them so that it never reaches another item's.
        const uint16_t shift = uint16_t(v - uint32_t(item.baseVertex));
        const uint8_t* source = mesh.indexBuffer.data();
        const int64_t firstByte = item.firstIndexByte;
        const uint32_t last = vertexCount ? vertexCount - 1 : 0;
        uint16_t* out = indexOut + n;
        const bool indicesInside = verticesInside && firstByte >= 0 &&
                                   uint64_t(firstByte) + uint64_t(indexCount) * 2 <= indexBytes;
        if (path == CanvasBatchPath::Shortcuts && indicesInside) {
            const uint8_t* in = source + firstByte;
            for (uint32_t j = 0; j < indexCount; ++j) {
                uint16_t index;
                std::memcpy(&index, in + size_t(j) * 2, 2);
                const int64_t relative = int64_t(index) - item.firstVertex;
                out[j] = uint16_t(uint32_t(std::clamp<int64_t>(relative, 0, last)) + shift);
            }
            v += vertexCount;
            n += indexCount;
            continue;
        }
        for (uint32_t j = 0; j < indexCount; ++j) {
            const int64_t at = firstByte + int64_t(j) * 2;
            uint32_t local = 0;
            if (verticesInside && at >= 0 && uint64_t(at) + 2 <= indexBytes) {
                uint16_t index;
                std::memcpy(&index, source + at, 2);
                const int64_t relative = int64_t(index) - item.firstVertex;
                local = uint32_t(std::clamp<int64_t>(relative, 0, last));
            }
            out[j] = uint16_t(local + shift);
        }
        v += vertexCount;
        n += indexCount;
    }
}

// ---- Canvas ----

void ScheduleCanvasBatchJobs(Canvas& canvas, const CanvasBatchJobRequest& request)
{
    CanvasBatchData& data = canvas.GetBatchData();
    GfxDevice* device = GetGfxDevice();
    if (device)
        device->FinishBufferFillJob(data.fillFence);
    data.fillFence = 0;
    WaitForJobTicket(data.jobTicket);
    // Ranges handed out before this point name the old buffers' contents.
    canvas.OnBatchesRebuilt();
    data.batches.clear();
    data.usedSubBatches = 0;
    data.bounds = MinMaxBounds();

    // Script meshes may claim more than they hold: the buffers are sized for what the elements can supply.
    int64_t vertexTotal = 0;
    int64_t indexTotal = 0;
    for (int e = 0; e < request.elementCount; ++e) {
        const CanvasRenderElement& element = request.elements[e];
        // Nested-canvas markers add no geometry.
        if (!element.meshData || element.isNestedCanvas)
            continue;
        const int subMeshes = std::clamp(element.materialCount, 1, kCanvasInstructionsPerElement);
        for (int k = 0; k < subMeshes; ++k) {
            const SubMesh subMesh = ElementSubMesh(element, k);
            vertexTotal += subMesh.vertexCount;
            indexTotal += subMesh.indexCount;
        }
    }
    // The renderers' own totals only say whether there is anything; the batches are built from the meshes, so the
    // buffers must hold all of it or ranges would reach past what is written.
    if (request.vertexTotal <= 0 || request.indexTotal <= 0)
        vertexTotal = indexTotal = 0;
    // Byte sizes of the buffers are 32-bit.
    if (vertexTotal * kCanvasVertexStride > int64_t(UINT32_MAX) || indexTotal * 2 > int64_t(UINT32_MAX))
        vertexTotal = indexTotal = 0;
    canvas.EnsureCanvasBuffers(int(vertexTotal), int(indexTotal));
    if (request.elementCount <= 0 || vertexTotal <= 0 || indexTotal <= 0)
        return;

    const uint8_t alpha = ColorByte(request.alpha);
    CanvasInstructionList* list = NewJobRecord<CanvasInstructionList>();
    CanvasInstructionJobData* instructionJob = NewJobRecord<CanvasInstructionJobData>();
    CanvasSortJobData* sortJob = NewJobRecord<CanvasSortJobData>();
    CanvasBatchJobData* batchJob = NewJobRecord<CanvasBatchJobData>();
    CanvasGeometryJobData* geometryJob = NewJobRecord<CanvasGeometryJobData>();
    if (list)
        list->instructions =
            AllocateJobRecords<CanvasDrawInstruction>(size_t(request.elementCount) * kCanvasInstructionsPerElement);
    if (!list || !list->instructions || !instructionJob || !sortJob || !batchJob || !geometryJob) {
        FreeInstructionList(list);
        DeleteJobRecord(instructionJob);
        DeleteJobRecord(sortJob);
        DeleteJobRecord(batchJob);
        DeleteJobRecord(geometryJob);
        return;
    }

    JobRangeSlice slices[kMaxJobBatches];
    instructionJob->rangeCount = SplitJobRange(slices, request.elementCount, kCanvasMinElementsPerJob);
    for (int r = 0; r < instructionJob->rangeCount; ++r)
        instructionJob->ranges[r].slice = slices[r];
    instructionJob->cullEmptyRects = request.cullEmptyRects;
    instructionJob->list = list;
    instructionJob->elements = request.elements;
    sortJob->list = list;
    sortJob->normalizedSize = request.normalizedSize;
    sortJob->cellSize = request.cellSize;
    batchJob->tint[0] = batchJob->tint[1] = batchJob->tint[2] = 255;
    batchJob->tint[3] = alpha;
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    batchJob->linear = linear;
    batchJob->list = list;
    batchJob->batchData = &data;

    // Each record is freed by its step, possibly before its submission returns.
    JobTicket instructionTicket;
    SubmitJobRange(instructionTicket, &RunInstructionJob, instructionJob, unsigned(instructionJob->rangeCount),
                   &CombineInstructionRanges);
    JobTicket sortTicket;
    SubmitJobAfter(sortTicket, &RunSortJob, sortJob, instructionTicket);
    SubmitJobAfter(data.jobTicket, &RunBatchJob, batchJob, sortTicket);

    geometryJob->batchTicket = data.jobTicket;
    geometryJob->list = list;
    geometryJob->linear = linear;
    geometryJob->bgra = GetGpuCaps().needsBGRAVertexColors;
    if (!device) {
        // Nothing to write into; the job still lets go of the meshes.
        JobTicket ticket;
        SubmitJobAfter(ticket, &RunGeometryJob, geometryJob, data.jobTicket);
        data.jobTicket = ticket;
        return;
    }
    data.fillFence = device->GetBufferFillJobHandles().Allocate();
    BufferFillJob fill;
    fill.handle = data.fillFence;
    fill.output = &geometryJob->output;
    fill.fence = data.jobTicket;
    fill.vertexBuffer = data.vertexBuffer;
    fill.vertexBytes = uint32_t(vertexTotal * kCanvasVertexStride);
    fill.indexBuffer = data.indexBuffer;
    fill.indexBytes = uint32_t(indexTotal * 2);
    device->QueueBufferFillJobs(&RunGeometryJob, &fill, 1);
}

void Canvas::EnsureCanvasBuffers(int vertexCount, int indexCount)
{
    GfxDevice* device = GetGfxDevice();
    if (!device)
        return;
    CanvasBatchData& data = m_BatchData;
    if (data.vertexStride == 0) {
        ChannelInfo channels[kShaderChannelCount] = {};
        data.vertexStride = int32_t(BuildVertexChannelsFromMask(kCanvasVertexChannelMask, kDefaultChannelFormats, channels));
        MeshVertexFormat* format = GetMeshVertexFormatManager().GetDefaultVertexFormat(kCanvasVertexChannelMask);
        data.vertexDeclaration = format ? format->GetVertexDeclaration(*device, kCanvasVertexChannelMask, nullptr) : nullptr;
    }
    auto ensure = [device](GfxBuffer*& buffer, bool vertex, uint64_t bytes) {
        if (buffer && buffer->NeedsRecreation()) {
            device->DeleteBuffer(buffer);
            buffer = nullptr;
        }
        if (!buffer)
            buffer = vertex ? device->CreateVertexBuffer() : device->CreateIndexBuffer();
        if (buffer && buffer->GetBufferSize() < bytes)
            device->UpdateBuffer(buffer, kGfxBufferUsageDynamic, 0, size_t(bytes), nullptr, 0);
    };
    ensure(data.vertexBuffer, true, uint64_t(std::max(vertexCount, 0)) * kCanvasVertexStride);
    ensure(data.indexBuffer, false, uint64_t(std::max(indexCount, 0)) * 2);
}

void Canvas::CompleteBatchJobs()
{
    WaitForJobTicket(m_BatchData.jobTicket);
    if (GfxDevice* device = GetGfxDevice())
        device->FinishBufferFillJob(m_BatchData.fillFence);
    m_BatchData.fillFence = 0;
}

void Canvas::ReleaseBatchResources(bool setDirty)
{
    CompleteBatchJobs();
    CanvasBatchData& data = m_BatchData;
    for (CanvasSubBatch& subBatch : data.subBatches)
        if (subBatch.properties)
            subBatch.properties->Release();
    data.subBatches.clear_dealloc();
    data.batches.clear_dealloc();
    data.usedSubBatches = 0;
    data.bounds = MinMaxBounds();
    if (GfxDevice* device = GetGfxDevice()) {
        if (data.vertexBuffer)
            device->DeleteBuffer(data.vertexBuffer);
        if (data.indexBuffer)
            device->DeleteBuffer(data.indexBuffer);
    }
    data.vertexBuffer = nullptr;
    data.indexBuffer = nullptr;
    OnBatchesRebuilt();
    if (setDirty)
        SetDirty(kCanvasGeometryDirty | kCanvasElementsDirty);
}

int Canvas::GetSortingGridCellSize() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject ? gameObject->QueryTransform() : nullptr;
    double size = 120;
    if (transform && transform->GetClassID() == RectTransform::kClassID) {
        const Vector2f delta = static_cast<const RectTransform*>(transform)->GetSizeDelta();
        size = double(GetSortingGridNormalizedSize()) * std::max(delta.x, delta.y);
        if (!(size >= 1)) // NaN as well
            size = 1;
        size = std::min(size, double(INT_MAX));
    }
    return std::max(int(size), 1);
}

const MinMaxBounds& Canvas::GetContentBounds()
{
    if (!m_BoundsDirty)
        return m_CachedBounds;
    // Marking goes up to the root, so the nested canvases of a clean canvas are clean: only the dirty part is
    // walked, and settled backwards every nested canvas is done before the canvas holding it.
    dynamic_array<Canvas*> dirty(kMemTempAlloc);
    WalkNest([&dirty](Canvas& canvas) {
        if (!canvas.m_BoundsDirty)
            return false;
        dirty.push_back(&canvas);
        return true;
    });
    for (size_t i = dirty.size(); i-- > 0;) {
        Canvas& canvas = *dirty[i];
        WaitForJobTicket(canvas.m_BatchData.jobTicket);
        canvas.m_CachedBounds = canvas.m_BatchData.bounds;
        for (const Canvas* child : canvas.m_ChildCanvases)
            UniteBounds(canvas.m_CachedBounds, child->m_CachedBounds);
        canvas.m_BoundsDirty = false;
    }
    return m_CachedBounds;
}

void Canvas::UpdateBatches(bool force)
{
    WalkNest([force](Canvas& canvas) {
        canvas.UpdateOwnBatches(force);
        return true;
    });
}

void Canvas::UpdateOwnBatches(bool force)
{
    WaitForJobTicket(m_BatchData.jobTicket);
    if (force || m_NeedsRectUpdate) {
        UpdateCanvasRectTransform(force);
        m_NeedsRectUpdate = false;
    }
    const float alpha = GetInheritedAlpha();
    if (m_RenderData.IsDirty(kCanvasElementsDirty))
        RebuildRenderData();
    CanvasManager::SyncDirtyRenderers(*this);
    if (m_RenderData.IsDirty(kCanvasGeometryDirty)) {
        CanvasBatchJobRequest request;
        request.elementCount = alpha > 0 ? int(m_RenderData.elements.size()) : 0;
        request.elements = m_RenderData.elements.data();
        request.alpha = alpha;
        request.vertexTotal = m_RenderData.vertexTotal;
        request.indexTotal = m_RenderData.indexTotal;
        request.cullEmptyRects = GetRenderMode() != kCanvasWorldSpace;
        request.normalizedSize = GetSortingGridNormalizedSize();
        request.cellSize = GetSortingGridCellSize();
        ScheduleCanvasBatchJobs(*this, request);
        m_RenderData.dirty = uint16_t(m_RenderData.dirty & ~kCanvasGeometryDirty);
        MarkBoundsDirty();
    }
}
