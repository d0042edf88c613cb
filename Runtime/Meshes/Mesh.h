#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Jobs/JobTypes.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/BoneInfluence.h"
#include "Runtime/Foundation/Math/ColorRGBAf.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Foundation/Math/Vector4f.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Foundation/Strings/RefCountedString.h"
#include "Runtime/Foundation/Utilities/PhysicsModuleInterface.h"
#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/Meshes/BlendShapes.h"
#include "Runtime/Meshes/MeshChannelAccess.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/OwnedListNode.h"

#include <atomic>
#include <cstdint>
#include <vector>

struct ComponentMessage;
struct DrawBufferRange;
struct MeshBuffers;
class GfxBuffer;
class GfxDevice;
class MeshDeviceBuffers;

// Base of the blocks that jobs and uploads keep alive while they work: the device's shared data (an atomic count;
// a threaded device drops its reference through `GfxDevice::ReleaseVertexData` once it has read an upload), and
// the deleting destructor as the only virtual operation. Whoever brings the count to 0 destroys and frees the block.
class SharedMeshBlock : public SharedGfxData
{
public:
    SharedMeshBlock() = default;

    // Drops one reference; the last one destroys the block (label "VertexData", as the device's release does).
    void Release();

protected:
    ~SharedMeshBlock() override = default;
};

// One range of the index buffer drawn with one topology.
struct SubMesh
{
    int32_t topology = 0; // GfxPrimitiveType; triangles
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    uint32_t baseVertex = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t deviceValue = 0;
    uint32_t triangulatedFirstByte = 0;
    uint32_t triangulatedIndexCount = 0;
    AABB localAABB;

    static const char* GetTypeString() { return "SubMesh"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);
};

// "Triangles", "TriangleStrip", ...; "Unknown type" for any other value.
const char* GetPrimitiveTypeName(int topology);

// Two weights and their bones: the two-bone skin derived from the four-bone one.
struct BoneInfluence2
{
    float weight[2];
    int32_t boneIndex[2];
};
static_assert(sizeof(BoneInfluence2) == 16, "two floats and two int32");

using SubMeshArray = std::vector<SubMesh, stl_allocator<SubMesh, kMemGeometry>>;

// The mesh's bulky CPU data, shared with jobs and uploads that hold a reference; never written while another
// holder has it (the mesh takes a copy first).
class MeshGeometryData : public SharedMeshBlock
{
public:
    explicit MeshGeometryData(int label);
    // A private copy: the vertices with their layout, indices, sub-meshes, bind poses and skins.
    MeshGeometryData(const MeshGeometryData& source);

    // Made and freed with the label "VertexData", alignment 16.
    static MeshGeometryData* Create(int label);
    // Null when a block (the vertices' too) cannot be allocated.
    static MeshGeometryData* CreateCopy(const MeshGeometryData& source);

    VertexData vertexData;
    dynamic_array<uint8_t> indexBuffer{kMemVertexData};
    SubMeshArray subMeshes;
    dynamic_array<Matrix4x4f> bindPoses;
    dynamic_array<BoneInfluence> skin;
    dynamic_array<BoneInfluence2> skin2;
    dynamic_array<int32_t> skin1;
};

// Physics meshes built from one mesh. Stale once positions or indices change while a handle exists; a
// collider then cooks its own.
class CollisionMeshCache
{
public:
    // The cached handle, made on first request (0 when the module is absent or cooking fails).
    PhysicsMeshHandle GetTriangleMesh(Mesh& mesh);
    PhysicsMeshHandle GetConvexMesh(Mesh& mesh);
    // Builds what the mesh's usage flags ask for: the triangle mesh (value 4) first, then the convex one (2).
    void Prebuild(Mesh& mesh);
    void MarkStale();
    void Release();
    // Takes a handle made from baked bytes, releasing the one it replaces.
    void SetCookedMesh(bool convex, PhysicsMeshHandle handle);

    PhysicsMeshHandle GetCachedTriangleMesh() const { return m_TriangleMesh; }
    PhysicsMeshHandle GetCachedConvexMesh() const { return m_ConvexMesh; }
    bool IsStale() const { return m_Stale; }

private:
    PhysicsMeshHandle m_ConvexMesh = 0;
    PhysicsMeshHandle m_TriangleMesh = 0;
    bool m_Stale = false;
};

// What an object that follows a mesh's bounds implements.
class MeshBoundsListener
{
public:
    virtual void OnMeshBoundsChanged(Mesh& mesh) = 0;
    virtual void OnMeshDeleted(Mesh& mesh) = 0;

    OwnedListNode<MeshBoundsListener> boundsNode{nullptr, nullptr, this};

protected:
    ~MeshBoundsListener() { boundsNode.Unlink(); }
};

// Change bits of a mesh.
enum MeshChangeFlags : uint32_t
{
    kMeshVerticesDirty = 1,
    kMeshIndicesDirty = 2,
    kMeshDynamic = 4,
    kMeshStreamUpdate = 8,
    kMeshColorsSwizzled = 16,
};

// Bits of the flags of Mesh::SetIndicesComplex.
enum MeshIndexFlags : uint32_t
{
    kMeshIndices16Bit = 1,
    // No source: the sub-mesh's range is only resized (new entries 0), unchecked.
    kMeshIndicesResizeOnly = 8,
    // Sub-mesh 0 spans every vertex and takes the mesh's bounds.
    kMeshIndicesSpanAllVertices = 16,
    kMeshIndicesKeepBounds = 32,
};

// The most vertices a mesh takes from SetVertices (16-bit indices).
constexpr uint32_t kMaxMeshVertexCount = 65535;

// Bits of m_MeshUsageFlags.
enum MeshUsageFlags : int32_t
{
    kMeshUsageBuildConvex = 2,
    kMeshUsageBuildTriangle = 4,
};

// The mesh asset (class 43): geometry in a shared copy-on-write block, bounds, blend shapes, skin caches and
// the collision meshes built from it.
class Mesh : public NamedObject
{
public:
    static constexpr int kClassID = 43;

    Mesh(int label, ObjectCreationMode mode);
    ~Mesh() override;

    // Clean-up: users told and unlinked, listeners told and unlinked, collision meshes released, the shared
    // block dropped.
    void PrepareForDeletion() override;
    // Right after reading: the collision meshes the usage flags ask for.
    void AwakeAfterLoadInBackground() override;
    // After loading: upload, then the CPU copy freed unless the mesh is readable or skinned.
    void AwakeAfterLoad(int mode) override;
    int GetClassIDVirtual() const override { return kClassID; }
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    static void RegisterClass();
    // Version of the stored layout.
    static constexpr int kLayoutVersion = 8;

    // Uploads what changed and, unless the mesh is readable or skinned, frees its vertex bytes (unless
    // m_KeepVertices) and indices (unless m_KeepIndices); counts, sub-meshes and bounds stay.
    void UploadMeshData(bool markNoLongerReadable);
    uint8_t GetMeshCompression() const { return m_MeshCompression; }
    void SetMeshCompression(uint8_t level) { m_MeshCompression = level; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    bool GetKeepVertices() const { return m_KeepVertices; }
    bool GetKeepIndices() const { return m_KeepIndices; }
    void SetKeepVertices(bool keep) { m_KeepVertices = keep; }
    void SetKeepIndices(bool keep) { m_KeepIndices = keep; }
    const dynamic_array<uint32_t>& GetBoneNameHashes() const { return m_BoneNameHashes; }
    dynamic_array<uint32_t>& GetBoneNameHashes() { return m_BoneNameHashes; }
    uint32_t GetRootBoneNameHash() const { return m_RootBoneNameHash; }
    void SetRootBoneNameHash(uint32_t hash) { m_RootBoneNameHash = hash; }

    // Device buffers (uploads go to the current device; without one nothing is uploaded).
    // Uploads what change bits 0 (vertices) and 1 (indices) mark and clears both.
    void UploadDeviceBuffers();
    // Fills the draw record; true when it holds an index buffer or a stream.
    bool GetMeshBuffers(MeshBuffers& buffers, uint32_t wantedChannels, Mesh* second = nullptr, bool appendOnly = false);
    // The range of a sub-mesh as the device must draw it: strips as triangles under tessellation, quads as
    // triangles without it.
    DrawBufferRange GetSubMeshDrawRange(int index, bool tessellationActive) const;
    // The skin reduced to 1 or 2 bones per vertex (BoneInfluence2 / int32 arrays), or the skin itself for 4.
    const void* GetSkin(int bonesPerVertex);
    // The skin of that count in a device buffer, made on first request.
    GfxBuffer* GetSkinBuffer(int bonesPerVertex);
    void ReleaseSkinBuffers();
    // Re-creates channels the device cannot read as Float, applies the stream layout and the colour order.
    void FormatVertices();
    // A reference for a queued draw; release it with MeshDeviceBuffers::Release.
    MeshDeviceBuffers* AcquireDeviceBuffers();
    // A block someone else holds is replaced by one with buffers of its own (filled by the next upload).
    void UnshareDeviceBuffers();
    const MeshDeviceBuffers& GetDeviceBuffers() const { return *m_DeviceBuffers; }
    // The fence of a skinning job that reads the skin caches; they are not freed before it is done. Renderers
    // sharing the mesh each add theirs: every job still running is waited for, not only the last one set.
    void SetSkinningFence(const JobTicket& fence);

    // Copy-on-write: a block someone else still holds is replaced by a private copy before a change. False, with
    // a report, when the copy cannot be made: the caller must then change nothing.
    bool UnshareMeshData();
    // Before a read replaces the geometry: the block becomes private even when no copy can be made.
    void UnshareMeshDataForRead();
    // A reference for a holder past the current call; release it with SharedMeshBlock::Release.
    MeshGeometryData* AcquireSharedData();
    MeshGeometryData& GetSharedData() { return *m_SharedData; }
    const MeshGeometryData& GetSharedData() const { return *m_SharedData; }
    VertexData& GetVertexData() { return m_SharedData->vertexData; }
    const VertexData& GetVertexData() const { return m_SharedData->vertexData; }

    // Marks what changed; a change of positions or indices makes built collision meshes stale and drops the
    // bone bounds. Sends "OnDidModifyMesh".
    void SetChannelsDirty(uint32_t channelMask, bool indicesChanged);
    void NotifyObjectUsers(const ComponentMessage& message);
    void ClearSkinCaches();

    // Users get the mesh messages; bounds listeners the bounds and deletion calls.
    void AddObjectUser(OwnedListNode<Object>& node);
    void AddBoundsListener(MeshBoundsListener& listener);

    uint32_t GetVertexCount() const { return GetVertexData().GetVertexCount(); }
    size_t GetIndexCount() const { return m_SharedData->indexBuffer.size() / sizeof(uint16_t); }
    int GetSubMeshCount() const { return static_cast<int>(m_SharedData->subMeshes.size()); }
    const SubMesh& GetSubMesh(int index) const { return m_SharedData->subMeshes[static_cast<size_t>(index)]; }
    const AABB& GetBounds() const { return m_LocalAABB; }
    // A 24-bit key taken once from a global counter: nodes that share a mesh share it, for dynamic batching.
    int GetBatchKey() const { return m_BatchKey; }
    uint32_t GetChangeFlags() const { return m_ChangeFlags; }
    void SetChangeFlags(uint32_t flags) { m_ChangeFlags = flags; }
    bool IsReadable() const { return m_IsReadable; }
    CollisionMeshCache& GetCollisionMeshCache() { return m_CollisionMesh; }
    int32_t GetMeshUsageFlags() const { return m_MeshUsageFlags; }
    void SetMeshUsageFlags(int32_t flags) { m_MeshUsageFlags = flags; }
    BlendShapeData& GetBlendShapeData() { return m_Shapes; }
    const BlendShapeData& GetBlendShapeData() const { return m_Shapes; }
    // The index of the first blend-shape channel named exactly so, or -1.
    int GetBlendShapeChannelIndex(const char* name) const;

    // Channel access.
    StrideIterator<Vector3f> GetVertexBegin() const
    {
        return MakeAccessor<Vector3f>(kShaderChannelVertex, 0, 3, false);
    }
    StrideIterator<Vector3f> GetVertexEnd() const { return MakeAccessor<Vector3f>(kShaderChannelVertex, 0, 3, true); }
    StrideIterator<Vector3f> GetNormalBegin() const
    {
        return MakeAccessor<Vector3f>(kShaderChannelNormal, 0, 3, false);
    }
    StrideIterator<Vector3f> GetNormalEnd() const { return MakeAccessor<Vector3f>(kShaderChannelNormal, 0, 3, true); }
    StrideIterator<uint32_t> GetColorBegin() const { return MakeAccessor<uint32_t>(kShaderChannelColor, 2, 4, false); }
    StrideIterator<uint32_t> GetColorEnd() const { return MakeAccessor<uint32_t>(kShaderChannelColor, 2, 4, true); }
    StrideIterator<Vector4f> GetTangentBegin() const
    {
        return MakeAccessor<Vector4f>(kShaderChannelTangent, 0, 4, false);
    }
    StrideIterator<Vector4f> GetTangentEnd() const { return MakeAccessor<Vector4f>(kShaderChannelTangent, 0, 4, true); }
    // Texture coordinates of set 0-3; other sets give an empty accessor.
    StrideIterator<Vector2f> GetUVAccessor(int set) const;

    // The channel copied or converted into the caller's array of GetVertexCount() elements.
    void GetVertices(Vector3f* out) const;
    void GetNormals(Vector3f* out) const;
    void GetTangents(Vector4f* out) const;
    void GetUVs(int set, float* out, int dimension) const;
    // RGBA bytes whatever order the mesh holds them in.
    void GetColors32(PackedColor32* out) const;
    // r, g, b, a as floats.
    void GetColors(Vector4f* out) const;
    void RemoveVertexChannel(int channel);
    void FillNewVertexDefaults(uint32_t firstVertex, uint32_t count, uint32_t channelMask);
    VertexStreamsLayout GetStreamsLayout() const;

    // Colour byte order.
    void SwizzleColorsForDevice(bool convert);
    void UnswizzleColors(bool convert);

    // Sub-meshes and indices.
    const uint16_t* GetSubMeshIndexData(int index) const;
    // Indices of a sub-mesh that lie inside the index buffer.
    uint32_t GetSubMeshIndexCount(int index) const;
    int GetPrimitiveCount() const;

    // Editing. Every setter unshares the geometry first. The per-vertex setters take exactly one element per
    // vertex (a null array or a count of 0 removes the channel); a refused call reports and changes nothing.
    void SetVertices(const Vector3f* positions, size_t count);
    void SetNormals(const Vector3f* normals, size_t count);
    void SetTangents(const Vector4f* tangents, size_t count);
    // Colours as floats; change bit 4 is cleared.
    void SetColors(const ColorRGBAf* colors, size_t count);
    // Colours as RGBA bytes; held in the device's byte order (change bit 4).
    void SetColors32(const PackedColor32* colors, size_t count);
    // One influence per vertex, or none (the skin goes); false, with a report, for another count.
    bool SetBoneWeights(const BoneInfluence* weights, size_t count);
    void SetBindposes(const Matrix4x4f* poses, size_t count);
    void MarkDynamic() { m_ChangeFlags |= kMeshDynamic; }
    // Texture coordinates of set 0-3, dimension (1-4) floats per vertex, packed.
    void SetUVs(int set, const float* coordinates, int dimension, size_t count);
    // Vertex count and channel set: channels of the mask the data lacks (and the forced ones) are added in the
    // given formats, channels outside the mask removed. False when the data could not be resized (it is kept).
    bool ResizeVertices(uint32_t vertexCount, uint32_t channelMask, uint32_t forcedChannels,
                        const VertexChannelFormats& formats, const VertexStreamsLayout& layout);
    // Empties indices, sub-meshes (one empty one stays), blend shapes and skin; the vertices go too, their
    // channel set stays when asked. Bounds and bind poses stay.
    void Clear(bool keepVertexLayout);
    // Clear keeping the vertex layout, then vertexCount vertices of exactly the channels and formats given, all
    // for the caller to write: vertices already held in that form keep their block, values and all. False, with
    // the mesh cleared, when the vertices could not be made.
    bool ClearForNewVertices(uint32_t vertexCount, uint32_t channelMask, const VertexChannelFormats& formats,
                             const VertexStreamsLayout& layout);
    // For a caller that writes every vertex of every channel of the mask in place (colours in RGBA order), then
    // calls FinishVerticesInPlace: vertices already held in that form keep their block, indices and sub-meshes
    // (indicesKept true); another count of the same form resizes the block and drops the indices; any other form
    // starts again as ClearForNewVertices does. False when the vertices could not be made.
    bool PrepareVerticesInPlace(uint32_t vertexCount, uint32_t channelMask, const VertexChannelFormats& formats,
                                bool& indicesKept);
    // After writing the channels of the mask in place: colours take the device's byte order, users are told.
    void FinishVerticesInPlace(uint32_t channelMask);
    // Area-weighted normals of the triangles of every sub-mesh; the Normal channel is added when missing.
    void RecalculateNormals();
    // This mesh becomes the source's vertices (positions, normals and tangents moved through the matrix), indices,
    // sub-meshes and skin, with the source's bounds as they are. Bind poses and blend shapes stay.
    void CopyTransformed(const Mesh& source, const Matrix4x4f& transform);
    // The component whose private instance this mesh is (0 for none); not stored.
    int GetInstanceOwner() const { return m_InstanceOwner; }
    void SetInstanceOwner(int instanceID) { m_InstanceOwner = instanceID; }

    // Indices into one sub-mesh: 32-bit ones (low 16 bits stored) or 16-bit ones; false, with a report, when
    // refused.
    bool SetIndices(const int32_t* indices, size_t count, int subMesh, int topology);
    bool SetIndices16(const uint16_t* indices, size_t count, int subMesh, int topology);
    bool SetIndicesComplex(const void* indices, size_t count, int subMesh, int topology, uint32_t flags);
    // Cuts or appends (empty, at the end of the index buffer) sub-meshes; appending recalculates the bounds when
    // asked. Sets no change bit: the indices set next do.
    void SetSubMeshCount(int count, bool recalculateBounds);
    // firstVertex and vertexCount of a sub-mesh from its indices.
    void UpdateSubMeshVertexRange(int index);
    // Triangles of every sub-mesh or of one, strips and quads converted: output emptied first. Sub-meshes of lines
    // or points are reported and add nothing; triangles naming a vertex at or past the vertex count are left out.
    void GetTriangles(dynamic_array<int32_t>& out) const;
    void GetSubMeshTriangles(dynamic_array<int32_t>& out, int subMesh) const;
    // A sub-mesh's indices as stored, whatever its topology.
    void GetIndices(dynamic_array<int32_t>& out, int subMesh) const;
    // Triangle i of GetTriangles; false when there is no such triangle.
    bool GetTriangle(int triangle, int32_t& a, int32_t& b, int32_t& c) const;

    // Bounds.
    // Bounds of the positions (and blend-shape deltas), then of every sub-mesh; no notification.
    void RecalculateBoundsInternal();
    void RecalculateBounds();
    void RecalculateSubMeshBounds(int index);
    void UpdateSubMeshBounds(int index);
    void SetBounds(const AABB& bounds);
    // The mesh's bounds and one sub-mesh's at once, from a box the caller computed over that sub-mesh's vertices.
    void SetBoundsWithSubMesh(const AABB& bounds, int subMesh);
    // The bounds alone, without telling users (a bake that writes the box it computed).
    void SetLocalAABBWithoutNotification(const AABB& bounds) { m_LocalAABB = bounds; }
    bool CheckBoneIndices(int boneCount);
    const dynamic_array<MinMaxBounds>& GetBoneBounds();

private:
    template <typename T>
    StrideIterator<T> MakeAccessor(int channel, uint32_t format, uint32_t dimension, bool end) const;
    void NotifyBoundsChanged();
    // The parts of Clear: sub-meshes, blend shapes and indices; then the skin, colour order and notification.
    void ClearAllButVertices();
    void FinishClear(uint32_t channels);
    bool HoldsVerticesInForm(uint32_t vertexCount, uint32_t channelMask, const VertexChannelFormats& formats,
                             const VertexStreamsLayout& layout) const;
    // The channel converted to dimension floats per vertex into the caller's array.
    void CopyChannelAsFloats(int channel, float* out, uint32_t dimension) const;
    void SwapColorBytes();
    // Appends a sub-mesh's triangles (only indices inside the buffer, only triangles naming vertices below the
    // count); false for a topology of lines or points.
    bool AppendSubMeshTriangles(int subMesh, dynamic_array<int32_t>& out) const;
    void ReportLinesOrPoints() const;
    // False, with the message reported, for an index outside the sub-meshes.
    bool IsSubMeshIndexValid(int subMesh, const char* message) const;
    // The normals from the positions and the triangles of every sub-mesh, both channels being there as Float 3.
    void WriteRecalculatedNormals();
    // Removes a per-vertex channel (null or empty source) or checks the count against the vertices; false when
    // the caller has nothing more to do.
    bool PrepareChannelSet(int channel, const void* source, size_t count, const char* name);
    // Adds or keeps the channel in that format and copies the vertex count of packed elements into it; false,
    // with nothing copied, when the channel could not be added.
    bool WriteChannel(int channel, const void* source, uint32_t format, uint32_t dimension);
    // Both colour setters: removal clears change bit 4; true when the colours were written in the format.
    bool WriteColorChannel(const void* colors, size_t count, uint32_t format);
    // A sub-mesh's stored index range in bytes, cut to what the index buffer holds.
    struct IndexByteRange
    {
        size_t start = 0;
        size_t size = 0;
    };
    IndexByteRange ClampedIndexBytes(int subMesh) const;
    void ReplaceSubMeshIndices(int subMesh, size_t count, const void* indices, int topology, uint32_t flags);
    template <typename TransferFunction> void TransferGeometry(TransferFunction& transfer, bool compressed);
    template <typename TransferFunction> void TransferPlainGeometry(TransferFunction& transfer);
    template <typename TransferFunction> void ReadLegacyVertexArrays(TransferFunction& transfer);
    void ApplyLegacyVertexArrays(const struct LegacyVertexArrays& arrays);
    void SwapIndexByteOrder();
    void SwapGeometryByteOrder();
    void CheckStoredIndexBuffer();
    void CheckStoredSubMeshes();
    void CheckStoredBlendShapes();
    void SetBakedCollisionMeshes(const dynamic_array<uint8_t>& convex, const dynamic_array<uint8_t>& triangle);
    void RedoColorExchange();
    void UploadVertexStreams(GfxDevice& device, int usage, int mode);
    // `uploading`: the block whose reference the running upload holds.
    void UploadIndices(GfxDevice& device, int usage, int mode, const MeshGeometryData* uploading);

    MeshGeometryData* m_SharedData = nullptr;
    uint8_t m_MeshCompression = 0;
    bool m_IsReadable = true;
    bool m_KeepVertices = false;
    bool m_KeepIndices = false;
    uint32_t m_ChangeFlags = kMeshVerticesDirty | kMeshIndicesDirty;
    AABB m_LocalAABB;
    BlendShapeData m_Shapes;
    dynamic_array<uint32_t> m_BoneNameHashes;
    dynamic_array<MinMaxBounds> m_CachedBonesAABB;
    uint32_t m_RootBoneNameHash = 0;
    int32_t m_MaxBoneIndex = -1;
    CollisionMeshCache m_CollisionMesh;
    int32_t m_MeshUsageFlags = 0;
    int32_t m_InstanceOwner = 0;
    uint32_t m_MeshHandle = 0;
    int32_t m_BatchKey = 0;
    MeshDeviceBuffers* m_DeviceBuffers = nullptr;
    GfxBuffer* m_SkinBuffers[3] = {};
    dynamic_array<JobTicket> m_SkinningFences{kMemDynamicArray};
    OwnedListNode<Object> m_ObjectUsers;
    OwnedListNode<MeshBoundsListener> m_BoundsListeners;
};

template <typename T>
StrideIterator<T> Mesh::MakeAccessor(int channel, uint32_t format, uint32_t dimension, bool end) const
{
    const VertexData& data = GetVertexData();
    if (!data.HasChannel(channel))
        return StrideIterator<T>(nullptr, 0);
    const ChannelInfo& info = data.GetChannel(channel);
    if (info.format != format || info.dimension < dimension)
        return StrideIterator<T>(nullptr, 0);
    uint32_t stride = 1;
    void* pointer = data.GetChannelData(channel, end ? data.GetVertexCount() : 0, stride);
    return StrideIterator<T>(pointer, pointer ? stride : 1);
}

// A new mesh as scripts and generated geometry make it: allocated under the label, given an instance ID, reset
// and awoken with the mode. Null when no instance ID can be issued.
Mesh* CreateMeshObject(int label, int awakeMode);

// The mesh a component (the owner, may be null) edits as its own: the mesh itself once it is the owner's, else a
// new one: empty and named after the owner without a mesh, a copy named "<source> Instance" of a mesh with its
// CPU vertices, or, when those were freed after upload, the mesh itself renamed. Null only when no mesh can be
// made.
Mesh* GetInstantiatedMesh(Mesh* mesh, Object* owner);

// Records the classes of this area (Mesh) in the class callback table; engine initialisation calls it before
// RegisterAllClasses, beside the other areas' registrations.
void RegisterMeshClassCallbacks();
