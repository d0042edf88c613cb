#pragma once

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Meshes/VertexData.h"

#include <atomic>
#include <cstdint>

class Mesh;
struct SubMesh;

// A mesh's device buffers: one index buffer and one vertex buffer per used stream, shared by reference with
// draws that are still queued. The last reference deletes the buffers through the current device.
class MeshDeviceBuffers
{
public:
    struct Stream
    {
        GfxBuffer* buffer = nullptr;
        uint32_t stride = 0;
    };

    // Made and freed with the label "VertexData", alignment 16; the count starts at 1.
    static MeshDeviceBuffers* Create();
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last one deletes the buffers and frees the block.
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    void CreateIndexBuffer(GfxDevice& device);
    void ReleaseIndexBuffer();
    void ReleaseStreamBuffer(int stream);
    // The index buffer, the four streams and the vertex format.
    void ReleaseAll();

    GfxBuffer* indexBuffer = nullptr;
    Stream streams[kMaxVertexStreams];
    MeshVertexFormat* vertexFormat = nullptr;

private:
    MeshDeviceBuffers() = default;
    ~MeshDeviceBuffers() = default;

    std::atomic<int32_t> m_RefCount{1};
};

// What a draw of a mesh needs: its index buffer, its streams (then a second mesh's and the device's default
// streams) and the declaration for the pass.
struct MeshBuffers
{
    GfxBuffer* indexBuffer = nullptr;
    uint32_t streamCount = 0;
    VertexStreamSource streams[kMaxDrawStreams];
    VertexDeclaration* vertexDeclaration = nullptr;
};

// The range of a sub-mesh as the device must draw it: strips as triangles under tessellation, quads as
// triangles without it.
DrawBufferRange GetSubMeshDrawRange(const SubMesh& subMesh, bool tessellationActive);

// Fills the draw record from a mesh's device buffers: its index buffer and streams (the first stream's buffer
// replaced when a replacement is given), a second mesh's streams, then, unless appending only, the device's
// default streams for wanted channels the meshes lack and the declaration. False without vertices or a format.
bool AssembleMeshBuffers(const MeshDeviceBuffers& main, uint32_t vertexCount, const MeshDeviceBuffers* second,
                         uint32_t secondChannels, GfxBuffer* replacementStream, uint32_t wantedChannels,
                         bool appendOnly, MeshBuffers& buffers);

// Appends triangle lists for strip and quad sub-meshes to indices and records each one's triangulated range.
void TriangulateSubMeshes(SubMesh* subMeshes, size_t subMeshCount, dynamic_array<uint16_t>& indices);
