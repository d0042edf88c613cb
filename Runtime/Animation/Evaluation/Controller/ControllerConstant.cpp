#include "Runtime/Animation/Evaluation/Controller/ControllerConstant.h"

#include "Runtime/Animation/Evaluation/Controller/OffsetArray.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Serialize/RenamedFieldRegistry.h"

#include <unordered_map>

namespace animation {

void UpgradeStateConstantFromVersion1(StateConstant& state)
{
    state.m_CycleOffset = 0.0f;
}

void UpgradeStateConstantFromVersion2(StateConstant& state, const LeafInfoArray& leafInfos)
{
    // Scanned in stored order, a later match replaces an earlier one; one pass keeps the cost linear in the data.
    std::unordered_map<uint32_t, uint32_t> clipIndexOf;
    for (uint32_t info = 0; info < leafInfos.m_Count && !leafInfos.m_Array.IsNull(); ++info) {
        const LeafInfoConstant& leafInfo = leafInfos.m_Array[info];
        for (uint32_t position = 0; position < leafInfo.m_IDCount && !leafInfo.m_IDArray.IsNull(); ++position)
            clipIndexOf[leafInfo.m_IDArray[position]] = position + leafInfo.m_IndexOffset;
    }
    if (clipIndexOf.empty() || state.m_BlendTreeConstantArray.IsNull())
        return;
    for (uint32_t treeIndex = 0; treeIndex < state.m_BlendTreeConstantCount; ++treeIndex) {
        const BlendTreeConstant* tree = state.m_BlendTreeConstantArray[treeIndex].Get();
        if (!tree || tree->m_NodeArray.IsNull())
            continue;
        for (uint32_t nodeIndex = 0; nodeIndex < tree->m_NodeCount; ++nodeIndex) {
            BlendTreeNodeConstant* node = tree->m_NodeArray[nodeIndex].Get();
            if (!node)
                continue;
            const auto found = clipIndexOf.find(node->m_ClipID);
            if (found != clipIndexOf.end())
                node->m_ClipID = found->second;
        }
    }
}

void FreeLeafInfoArray(LeafInfoArray& leafInfos, BlobAllocator& allocator)
{
    for (uint32_t info = 0; info < leafInfos.m_Count && !leafInfos.m_Array.IsNull(); ++info)
        FreeBlobArray(leafInfos.m_Array[info].m_IDArray, allocator);
    FreeBlobArray(leafInfos.m_Array, allocator);
    leafInfos.m_Count = 0;
}

LayerConstant* CreateLayerConstant(uint32_t stateMachineIndex, uint32_t motionSetIndex, BlobAllocator& allocator)
{
    LayerConstant* layer = NewBlobElements<LayerConstant>(allocator, 1);
    if (!layer)
        return nullptr;
    layer->m_StateMachineIndex = stateMachineIndex;
    layer->m_StateMachineMotionSetIndex = motionSetIndex;
    layer->m_BodyMask = human::HumanPoseMask{};
    layer->m_SkeletonMask.Reset();
    layer->m_LayerBlendingMode = 0;
    layer->m_IKPass = true;
    layer->m_SyncedLayerAffectsTiming = false;
    // Left open for layers made in code; a single layer plays at full weight and names no layer.
    layer->m_DefaultWeight = 1.0f;
    layer->m_Binding = 0;
    return layer;
}

ControllerConstant* CreateControllerConstant(uint32_t layerCount, LayerConstant* const* layers,
                                             uint32_t stateMachineCount, StateMachineConstant* const* stateMachines,
                                             ValueArrayConstant* values, ValueArray* defaultValues,
                                             BlobAllocator& allocator)
{
    ControllerConstant* constant = NewBlobElements<ControllerConstant>(allocator, 1);
    if (!constant)
        return nullptr;
    if (!NewOffsetArray(constant->m_LayerArray, constant->m_LayerCount, layerCount, layers, allocator) ||
        !NewOffsetArray(constant->m_StateMachineArray, constant->m_StateMachineCount, stateMachineCount, stateMachines,
                        allocator)) {
        DestroyControllerConstant(constant, allocator);
        return nullptr;
    }
    constant->m_Values.Set(values);
    constant->m_DefaultValues.Set(defaultValues);
    return constant;
}

void DestroyControllerConstant(ControllerConstant* constant, BlobAllocator& allocator)
{
    FreeBlobRecord(constant, allocator, &ControllerConstant::m_LayerArray, &ControllerConstant::m_StateMachineArray);
}

void RegisterControllerRenamedFields()
{
    RegisterRenamedField("ControllerConstant", "m_LayerCount", "m_HumanLayerCount");
    RegisterRenamedField("ControllerConstant", "m_LayerArray", "m_HumanLayerArray");
    RegisterRenamedField("StateConstant", "m_PathID", "m_ID");
}

namespace {
void RegisterControllerRenamedFieldsAtStartup(void*)
{
    RegisterControllerRenamedFields();
}

StartupRegistrar g_ControllerRenamedFieldsRegistrar(RegisterControllerRenamedFieldsAtStartup, nullptr);
} // namespace

} // namespace animation
