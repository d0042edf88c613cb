#pragma once

#include "Runtime/Renderers/IntermediateRenderer.h"

class Camera;
class Mesh;

// A mesh drawn for one frame by a drawing call (scripts, blits), without a scene object. It names its mesh by
// reference, so a mesh destroyed before the frame is drawn draws nothing.
class MeshIntermediateRenderer : public IntermediateRenderer
{
public:
    void SetMesh(Mesh* mesh, int subMeshIndex);
    Mesh* GetMesh() const;
    int GetSubMeshIndex() const { return m_SubMeshIndex; }

    void Render(int subsetIndex, const ShaderChannelMap* channels, ShaderPassContext& context) override;
    int GetSubsetIndex(int /*materialIndex*/) const override { return m_SubMeshIndex; }
    int AddAsRenderNode(RenderNodeQueue& queue, int32_t callerValueA, int32_t callerValueB, int tagID) override;

private:
    PPtr<Mesh> m_Mesh;
    int32_t m_SubMeshIndex = 0;
};

// Queues the mesh for the next render of the camera, or of every camera without one, bounded by the mesh's
// bounds (empty without a mesh); the caller may then set the renderer's probe usage and property block. Null when
// there is no renderer scene to queue into.
MeshIntermediateRenderer* AddMeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh, PPtr<Material> material,
                                                      int layer, int castShadows, bool receiveShadows,
                                                      int subMeshIndex, Camera* camera);
