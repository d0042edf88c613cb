#include "Runtime/Camera/RenderNodeQueue.h"

#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Lights/ReflectionProbe.h"
#include "Runtime/Lights/ReflectionProbeRegistry.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace {
// Every record in the data buffer starts on a boundary that suits pointers and vectors alike.
constexpr size_t kDataAlignment = 16;
} // namespace

RenderNodeQueue::RenderNodeQueue() = default;

RenderNodeQueue::~RenderNodeQueue()
{
    Cleanup();
}

uint32_t RenderNodeQueue::AllocateData(size_t size)
{
    const size_t offset = (m_Data.size() + kDataAlignment - 1) & ~(kDataAlignment - 1);
    m_Data.resize_uninitialized(offset + size);
    return static_cast<uint32_t>(offset);
}

const RenderNodeMaterial& RenderNodeQueue::GetMaterial(const RenderNode& node, int slot) const
{
    return reinterpret_cast<const RenderNodeMaterial*>(GetData(node.materialsOffset))[slot];
}

int32_t RenderNodeQueue::GetSubsetIndex(const RenderNode& node, int slot) const
{
    return reinterpret_cast<const int32_t*>(GetData(node.subsetsOffset))[slot];
}

int RenderNodeQueue::AddRenderer(RenderNodeSource& source, int32_t callerValueA, int32_t callerValueB, int tagID)
{
    source.RefreshTransformInfoIfDirty();
    const int materialCount = source.GetMaterialCount() > 0 ? source.GetMaterialCount() : 0;
    const uint32_t materialsOffset = AllocateData(sizeof(RenderNodeMaterial) * size_t(materialCount));
    const uint32_t subsetsOffset = AllocateData(sizeof(int32_t) * size_t(materialCount));
    auto* materials = reinterpret_cast<RenderNodeMaterial*>(GetData(materialsOffset));
    auto* subsets = reinterpret_cast<int32_t*>(GetData(subsetsOffset));
    for (int slot = 0; slot < materialCount; ++slot) {
        bool hadMaterial = false;
        Material* material = ResolveSlotMaterial(source.GetMaterialInstanceID(slot), hadMaterial);
        materials[slot].sharedState = material->AcquireSharedProperties();
        materials[slot].tagValue = hadMaterial ? material->GetOverrideTagValue(tagID) : -1;
        subsets[slot] = source.GetSubsetIndex(slot);
    }

    RenderNode node;
    node.callerValues[0] = callerValueA;
    node.callerValues[1] = callerValueB;
    node.worldMatrix = source.m_WorldMatrix;
    node.transformType = source.m_TransformType;
    node.materialCount = materialCount;
    node.propertySheet = source.m_PropertyBlock;
    node.propertySheetHash = node.propertySheet ? static_cast<int32_t>(node.propertySheet->GetHash()) : 0;
    if (node.propertySheet)
        node.propertySheet->AddRef();
    node.batchKey = 0;
    node.batchBreak = 0;
    node.worldAABB = source.m_WorldAABB;
    node.materialsOffset = materialsOffset;
    node.subsetsOffset = subsetsOffset;
    node.customDataOffset = -1;
    node.draw = nullptr;
    node.drawBatch = nullptr;
    node.cleanup = nullptr;
    node.flags = static_cast<uint8_t>((source.SupportsBatchedRender() ? kRenderNodeBatchable : 0) |
                                      (source.m_CastShadows == 2 ? kRenderNodeTwoSidedShadows : 0) |
                                      (source.m_ReceiveShadows ? kRenderNodeReceivesShadows : 0));
    node.batchKind = source.m_RendererType;
    node.source = &source;
    node.anchorProbeIndex = -1;
    node.anchorProbeImportance = -1;
    if (source.m_ProbeAnchor != 0) {
        AABB bounds = source.m_WorldAABB;
        if (const ReflectionProbe* probe = FindAnchorProbe(PPtr<Transform>(source.m_ProbeAnchor).Resolve(), bounds)) {
            node.anchorProbeIndex = probe->m_RegistryIndex;
            node.anchorProbeImportance = probe->m_Importance;
        }
    }
    m_Nodes.push_back(node);
    return GetNodeCount() - 1;
}

void RenderNodeQueue::Cleanup()
{
    for (RenderNode& node : m_Nodes) {
        if (node.cleanup)
            node.cleanup(*this, node);
        for (int slot = 0; slot < node.materialCount; ++slot)
            if (MaterialSharedState* state = GetMaterial(node, slot).sharedState)
                state->Release();
        if (node.propertySheet)
            node.propertySheet->Release();
    }
    m_Nodes.clear();
    m_Data.clear();
}
