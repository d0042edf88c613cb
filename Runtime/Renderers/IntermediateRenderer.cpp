#include "Runtime/Renderers/IntermediateRenderer.h"

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Renderers/PropertyBlock.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace {
// Tolerance of the scale classification of an intermediate renderer's fixed matrix.
constexpr float kIntermediateScaleTolerance = 1e-5f;
} // namespace

IntermediateRenderer::IntermediateRenderer() : RenderNodeSource(kRendererIntermediate)
{
}

IntermediateRenderer::~IntermediateRenderer()
{
    m_IsVisibleInScene = 0;
    ReleasePropertyBlock(m_PropertyBlock);
}

void IntermediateRenderer::Initialize(const Matrix4x4f& worldMatrix, const AABB& localBounds, PPtr<Material> material,
                                      int layer, bool castShadows, bool receiveShadows)
{
    m_Material = material;
    m_Layer = layer >= 0 && layer <= 31 ? layer : 0;
    m_CastShadows = castShadows ? 1 : 0;
    m_ReceiveShadows = receiveShadows ? 1 : 0;
    m_WorldMatrix = worldMatrix;
    m_TransformType = ClassifyMatrixScale(worldMatrix, kIntermediateScaleTolerance);
    m_LocalAABB = localBounds;
    m_WorldAABB = TransformAABB(localBounds, worldMatrix);
    BecameVisible();
    m_TransformDirty = 0;
    m_BoundsDirty = 0;
}

int IntermediateRenderer::GetMaterialInstanceID(int /*index*/) const
{
    return m_Material.GetInstanceID();
}

void IntermediateRenderer::SetPropertyBlock(ShaderPropertySheet* block)
{
    if (block)
        block->AddRef();
    ReleasePropertyBlock(m_PropertyBlock);
    m_PropertyBlock = block;
}

ShaderPropertySheet* IntermediateRenderer::GetWritablePropertyBlock()
{
    return MakePropertyBlockWritable(m_PropertyBlock, kMemRenderer);
}

int IntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue, int32_t callerValueA, int32_t callerValueB, int tagID)
{
    return queue.AddRenderer(*this, callerValueA, callerValueB, tagID);
}
