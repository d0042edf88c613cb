#pragma once

#include <cstddef>
#include <cstdint>

// The global-illumination kit's objects and calls that the engine uses, as a small stand-in. The precomputed
// objects are one allocation each: the header bytes, then one block descriptor per block slot. What the header
// and the blocks hold is this stand-in's own (GIKitRecords.h); the engine only copies them.

namespace Geo {
// The kit's stream interface; the engine implements it over its files. Slots in this order.
class IGeoStream
{
public:
    virtual ~IGeoStream() = default;
    // The number of whole elements written or read.
    virtual size_t Write(const void* data, size_t size, size_t count) = 0;
    virtual size_t Read(void* data, size_t size, size_t count) = 0;
    virtual int64_t GetPosition() const = 0;
    virtual bool SetPosition(int64_t position) = 0;
    virtual bool IsEof() const = 0;
    virtual bool IsOk() const = 0;
};

// The kit's allocator: aligned blocks under one memory label, null when memory runs out.
class AnsiAllocator
{
public:
    explicit AnsiAllocator(int label) : m_Label(label) {}
    void* Allocate(size_t size, size_t alignment);
    void Free(void* block);
    int GetLabel() const { return m_Label; }

private:
    int m_Label;
};

// Installs the allocator every kit allocation goes through (null: the stand-in's own, label "GI").
void SetGlobalAllocator(AnsiAllocator* allocator);
AnsiAllocator& GetGlobalAllocator();
void* GeoAlignedMalloc(size_t size, size_t alignment);
void GeoAlignedFree(void* block);

// Byte-order fix-ups; the engine passes kNoConversion, which changes nothing.
enum EConvertEndianMode
{
    kNoConversion = 0,
    kConvertEndian = 1,
};

struct GeoGuid
{
    uint32_t A, B, C, D;
    friend bool operator==(const GeoGuid& a, const GeoGuid& b)
    {
        return a.A == b.A && a.B == b.B && a.C == b.C && a.D == b.D;
    }
};

// A texture of 32-bit texels read from the kit's chunked stream format.
class GeoRGBXTexture
{
public:
    static GeoRGBXTexture* Create();
    void Release();
    // Reads a "FORM" of type "RTEX"; false (and an empty texture) when the stream does not hold one.
    bool Load(IGeoStream& stream);
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    const uint32_t* GetTexels() const { return m_Texels; }

private:
    GeoRGBXTexture() = default;
    ~GeoRGBXTexture();
    void Clear();
    bool ReadBody(IGeoStream& stream, uint32_t length);

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    uint32_t* m_Texels = nullptr;
};
} // namespace Geo

namespace Enlighten {
constexpr uint32_t kPrecomputedObjectMagic = 0xAD105174u;

// One block slot of a precomputed object: its bytes (16-aligned, owned) and the file's two descriptor words.
struct DataBlock
{
    void* m_Data;
    int32_t m_Length;
    uint16_t m_Words[2];
};

// Version, header bytes, block slots and object alignment of each precomputed type.
template <uint32_t VersionValue, size_t HeaderBytes, size_t Blocks, size_t Alignment> struct PrecomputedObject
{
    static constexpr uint32_t kVersion = VersionValue;
    static constexpr size_t kHeaderBytes = HeaderBytes;
    static constexpr size_t kBlockCount = Blocks;
    static constexpr size_t kAlignment = Alignment;

    uint8_t m_Header[HeaderBytes];
    DataBlock m_Blocks[Blocks];
};

struct InputWorkspace : PrecomputedObject<16, 16, 5, 8>
{
};
struct RadSystemCore : PrecomputedObject<36, 48, 4, 8>
{
};
struct RadProbeSetCore : PrecomputedObject<29, 128, 6, 16>
{
};
struct ClusterAlbedoWorkspaceMaterialData : PrecomputedObject<11, 16, 3, 8>
{
};

// Frees an object's blocks and the object (null is ignored).
template <typename T> void DeletePrecomputedObject(T* object)
{
    if (!object)
        return;
    for (DataBlock& block : object->m_Blocks)
        Geo::GeoAlignedFree(block.m_Data);
    Geo::GeoAlignedFree(object);
}

// Byte-order fix-ups of the read objects; no-ops for kNoConversion.
void ConvertEndian(Geo::EConvertEndianMode mode, InputWorkspace* object);
void ConvertEndian(Geo::EConvertEndianMode mode, RadSystemCore* object);
void ConvertEndian(Geo::EConvertEndianMode mode, RadProbeSetCore* object);
void ConvertEndian(Geo::EConvertEndianMode mode, ClusterAlbedoWorkspaceMaterialData* object);

// Every count and index of an object checked against its header and its blocks; the kit uses no object that
// fails. The visibility bytes are checked against the input workspace they go with.
bool ValidateInputWorkspace(const InputWorkspace& workspace);
bool ValidateRadSystemCore(const RadSystemCore& core);
bool ValidateRadProbeSetCore(const RadProbeSetCore& core);
bool ValidateAlbedoMaterialData(const ClusterAlbedoWorkspaceMaterialData& data);
bool ValidateVisibilityData(const void* data, int64_t length, const InputWorkspace& workspace);

// Queries; a workspace that fails validation has no points.
int32_t GetNumberOfPointsInInputWorkspace(const InputWorkspace* workspace);
// A debug point of the workspace: where it lies, its cluster's normal, a colour telling its cluster apart, and
// (from GetInputWorkspaceLitDebugPoint) the light its cluster receives.
struct InputWorkspaceDebugPoint
{
    float position[3];
    float normal[3];
    uint8_t colour[3];
    int32_t cluster;
    float lit[3];
};
// False when the index is outside the workspace's points.
bool GetInputWorkspaceDebugPoint(const InputWorkspace* workspace, InputWorkspaceDebugPoint* point, int32_t index);
struct InputLightingBuffer;
// The lit value of a point from a copy of the system's input lighting; false when the index is outside the points
// or the copy is not the workspace's (another cluster count).
bool GetInputWorkspaceLitDebugPoint(const InputWorkspace* workspace, InputWorkspaceDebugPoint* point, int32_t index,
                                    const InputLightingBuffer* lighting);
// The output lightmap's size; false for a core that fails validation.
bool GetTextureSize(const RadSystemCore* core, int32_t* width, int32_t* height);
} // namespace Enlighten

namespace Enlighten {
// Which texture of a radiosity core GetTextureSize answers for.
enum ETextureType
{
    kOutputTexture = 0,
    kAlbedoTexture = 1,
};
// The core's output (kind 0) or albedo (kind 1) texture size; false for another kind or a core that fails
// validation.
bool GetTextureSize(const RadSystemCore* core, int kind, int32_t* width, int32_t* height);

// Surface colours fed to the solve: a 16-byte header, then one linear RGB (three floats) per cluster.
struct ClusterColourBuffer
{
    int32_t m_ClusterCount;
    int32_t m_Reserved[3];
};
struct AlbedoBuffer : ClusterColourBuffer
{
};
struct EmissiveBuffer : ClusterColourBuffer
{
};
// The light each cluster of a system receives (direct and bounced irradiance), as a copy taken from the solver.
struct InputLightingBuffer : ClusterColourBuffer
{
};
// The buffer's colours (three floats per cluster), right after its header.
float* GetClusterColours(ClusterColourBuffer* buffer);
const float* GetClusterColours(const ClusterColourBuffer* buffer);

// The per-instance emissive table: a 16-byte header, then one record per distinct instance hash of the material
// data, in ascending byte order of the hashes, emissive zero.
struct DynamicMaterialWorkspace
{
    int32_t m_InstanceCount;
    int32_t m_Reserved[3];
};
struct InstanceEmissiveRecord
{
    uint8_t m_InstanceHash[16];
    float m_Emissive[4];
};
InstanceEmissiveRecord* GetInstanceEmissiveRecords(DynamicMaterialWorkspace* workspace);

// Sizes in bytes (0 for an object that fails validation) and the initialisers of blocks of at least that size,
// 16-aligned; a Create answers null for such an object or a null block. The albedo buffer takes each cluster's
// precomputed albedo from the material data, whose cluster count must equal the workspace's.
size_t CalcDynamicMaterialWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* data);
DynamicMaterialWorkspace* CreateDynamicMaterialWorkspace(const ClusterAlbedoWorkspaceMaterialData* data, void* memory);
size_t CalcAlbedoBufferSize(const InputWorkspace* workspace);
AlbedoBuffer* CreateAlbedoBuffer(const InputWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* data,
                                 void* memory);
size_t CalcEmissiveBufferSize(const InputWorkspace* workspace);
EmissiveBuffer* CreateEmissiveBuffer(const InputWorkspace* workspace, void* memory);
// Zero irradiance per cluster until the update manager copies a system's into it.
size_t CalcInputLightingBufferSize(const InputWorkspace* workspace);
InputLightingBuffer* CreateInputLightingBuffer(const InputWorkspace* workspace, void* memory);
} // namespace Enlighten
