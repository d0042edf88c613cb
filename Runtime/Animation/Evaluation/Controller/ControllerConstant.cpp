#include "Runtime/Animation/Evaluation/Controller/ControllerConstant.h"

#include "Runtime/Animation/Evaluation/Controller/OffsetArray.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Serialize/RenamedFieldRegistry.h"

namespace animation {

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
