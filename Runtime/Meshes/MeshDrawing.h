#pragma once

#include <cstdint>

class Mesh;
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
// Copies the mesh's vertices (in the default layout of the channels) and indices into a dynamic geometry chunk and
// draws it as triangles.
void DrawMeshWithDynamicBuffer(Mesh& mesh, const ShaderChannelMap& channels, uint32_t channelMask);
// Sub-mesh 0 from the mesh's own buffers, or through a dynamic chunk on the renderers that need it (legacy
// OpenGL and Direct3D 12).
void DrawMeshWithChannels(const ShaderChannelMap& channels, Mesh& mesh, uint32_t channelMask);

// Installs the mesh's draw functions behind DrawMeshNow.
void InstallMeshDrawFunctions();
