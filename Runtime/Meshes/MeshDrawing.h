#pragma once

#include "Runtime/Meshes/Mesh.h"

#include <cstdint>

class GfxBuffer;
class Mesh;
class MeshDeviceBuffers;
class MeshGeometryData;
struct MeshBuffers;
struct ShaderChannelMap;

// Drawing a mesh now on the current device, for the rendering code and the scripting API.
namespace DrawUtil {
// Gathers the mesh's buffers for the channels the pass reads (with the streams of an additional mesh, when given)
// and, when it has any, draws the sub-mesh.
void DrawMeshRaw(const ShaderChannelMap& channels, Mesh& mesh, int subMeshIndex, int instanceCount,
                 Mesh* additionalStreams = nullptr);
} // namespace DrawUtil

// Draws one sub-mesh (the index clamped to the last) from gathered buffers; under tessellation (a hull or domain
// program bound) strips become triangles and quads stay quads.
void DrawSubMeshRaw(const MeshBuffers& buffers, const Mesh& mesh, const ShaderChannelMap& channels, int subMeshIndex,
                    int instanceCount);
// The same from a sub-mesh table (a render node's, which outlives changes of its mesh).
void DrawSubMeshRaw(const MeshBuffers& buffers, const SubMeshArray& subMeshes, const ShaderChannelMap& channels,
                    int subMeshIndex);
// Copies the mesh's vertices (in the default layout of the channels) and indices into a dynamic geometry chunk and
// draws it as triangles.
void DrawMeshWithDynamicBuffer(Mesh& mesh, const ShaderChannelMap& channels, uint32_t channelMask);
// Sub-mesh 0 from the mesh's own buffers, or through a dynamic chunk on the renderers that need it (legacy
// OpenGL and Direct3D 12).
void DrawMeshWithChannels(const ShaderChannelMap& channels, Mesh& mesh, uint32_t channelMask);

// Installs the mesh's draw functions behind DrawMeshNow and the vertex side of the device's batched draws.
void InstallMeshDrawFunctions();

// Every channel of the mask read, none fed to a program input: what a draw without a pass of its own binds.
ShaderChannelMap MakeChannelMapForMask(uint32_t channelMask);
// The pass's channel map when there is one, else MakeChannelMapForMask of the mask.
ShaderChannelMap PassChannelsOrMask(const ShaderChannelMap* channels, uint32_t channelMask);

// What a mesh render node keeps in its queue's data buffer. Its counted references keep the geometry and the
// device buffers alive while queued draws and jobs still use them after the mesh changed or died; Release drops
// them (the node's clean-up).
struct MeshRenderNodeData
{
    MeshGeometryData* sharedData;
    MeshGeometryData* additionalSharedData;
    MeshDeviceBuffers* deviceBuffers;
    MeshDeviceBuffers* additionalDeviceBuffers;
    int32_t rendererInstanceID;
    // Replaces the first stream's buffer (a skinned output); null for mesh renderers.
    GfxBuffer* replacementVertexBuffer;

    void Init(Mesh& mesh, Mesh* additional, int32_t instanceID, GfxBuffer* replacement);
    void Release();
    int GetSubMeshCount() const;
    uint32_t GetChannelMask() const;
    // The draw record for the channels; with skipDeclaration only the streams are appended to `out`.
    bool GetDrawBuffers(const ShaderChannelMap& channels, MeshBuffers& out, bool skipDeclaration) const;
    // Draws the sub-mesh, the index clamped to the last one.
    void Draw(const ShaderChannelMap& channels, int subMeshIndex) const;
};
