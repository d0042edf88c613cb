#include "Runtime/Animation/Playables/ControllerUpdatePlan.h"

#include "Runtime/Animation/Evaluation/Controller/ControllerBlockAccess.h"
#include "Runtime/Animation/Evaluation/Controller/ControllerWorkspace.h"

#include <algorithm>
#include <new>

using namespace animation;
using namespace controllerblocks;

namespace {
// The counts every block agrees on: an update never reads past the shortest of them.
struct PlanLimits
{
    uint32_t machines = 0;
    uint32_t layers = 0;
};

PlanLimits LimitsOf(const ControllerConstant& constant, const ControllerInput& input, const ControllerMemory& memory,
                    const ControllerWorkspace& workspace)
{
    PlanLimits limits;
    limits.machines = std::min({constant.m_StateMachineArray.IsNull() ? 0 : constant.m_StateMachineCount,
                                memory.m_StateMachineCount, workspace.m_StateMachineCount});
    limits.layers =
        std::min({constant.m_LayerArray.IsNull() ? 0 : constant.m_LayerCount, memory.m_LayerCount, input.m_LayerCount});
    return limits;
}

// The memory's own records are looked up when the plan is refreshed: they move with the memory.
bool MachineComplete(const ControllerConstant& constant, const ControllerWorkspace& workspace, uint32_t s)
{
    return StateMachineAt(constant, s) && workspace.m_StateMachineOutput[s] && workspace.m_StateMachineScratch[s];
}

// The last layer below count that plays machine s with motion set m, or -1.
int32_t LastLayerOf(const ControllerConstant& constant, uint32_t count, uint32_t s, uint32_t m)
{
    int32_t found = -1;
    for (uint32_t c = 0; c < count; ++c) {
        const LayerConstant* layer = LayerAt(constant, c);
        if (layer && layer->m_StateMachineIndex == s && layer->m_StateMachineMotionSetIndex == m)
            found = static_cast<int32_t>(c);
    }
    return found;
}

// Calls visit (motion set, layer) for every motion set of machine s whose weight a synced layer sets.
template <typename Visit>
void ForEachSyncedTiming(const ControllerConstant& constant, const ControllerWorkspace& workspace, uint32_t layerCount,
                         uint32_t s, Visit visit)
{
    // Motion set 0 is the machine's own: its weight is 1.0 whoever plays it.
    for (uint32_t m = 1; m < workspace.m_MotionSetCount; ++m) {
        const int32_t c = LastLayerOf(constant, layerCount, s, m);
        if (c >= 0 && LayerAt(constant, uint32_t(c))->m_SyncedLayerAffectsTiming)
            visit(m, uint32_t(c));
    }
}

const float* AutoWeightOf(const ControllerMemory& memory, const LayerConstant& layer)
{
    const StateMachineMemory* machineMemory = StateMachineMemoryAt(memory, layer.m_StateMachineIndex);
    const uint32_t m = layer.m_StateMachineMotionSetIndex;
    if (!machineMemory || m >= machineMemory->m_MotionSetCount || machineMemory->m_MotionSetAutoWeightArray.IsNull())
        return nullptr;
    return &machineMemory->m_MotionSetAutoWeightArray[m];
}

void FillMachines(ControllerUpdatePlan& plan, const ControllerConstant& constant, ControllerInput& input,
                  ControllerWorkspace& workspace, const PlanLimits& limits)
{
    for (uint32_t s = 0; s < limits.machines; ++s) {
        if (!MachineComplete(constant, workspace, s))
            continue;
        ControllerMachineStep& step = plan.machines[plan.machineCount++];
        step.constant = StateMachineAt(constant, s);
        step.output = workspace.m_StateMachineOutput[s];
        step.scratch = workspace.m_StateMachineScratch[s];
        step.stateMachine = s;
        const int32_t owner = LastLayerOf(constant, limits.layers, s, 0);
        if (owner >= 0) {
            step.gotoRequest = &input.m_GotoStateRequests[owner];
            step.layerIndex = owner;
        }
        step.firstTiming = plan.timingCount;
        ForEachSyncedTiming(constant, workspace, limits.layers, s, [&](uint32_t m, uint32_t c) {
            plan.timings[plan.timingCount++] = ControllerSyncedTiming{m, c};
        });
        step.timingCount = plan.timingCount - step.firstTiming;
        step.scratch->m_ValueConstant = constant.m_Values.Get();
        step.scratch->m_TriggerFlags = workspace.m_TriggerFlags;
        step.scratch->m_TriggerFlagCount = workspace.m_TriggerFlagCount;
    }
}

void FillLayers(ControllerUpdatePlan& plan, const ControllerConstant& constant)
{
    for (uint32_t i = 0; i < plan.layerCount; ++i) {
        const LayerConstant* layer = LayerAt(constant, i);
        ControllerLayerStep& step = plan.layers[i];
        step.present = layer != nullptr;
        step.additive = layer && layer->m_LayerBlendingMode == 1 ? 1 : 0;
    }
}

template <typename T> T* Carve(char*& cursor, uint32_t count)
{
    T* first = reinterpret_cast<T*>(cursor);
    for (uint32_t index = 0; index < count; ++index)
        new (first + index) T();
    cursor += sizeof(T) * count;
    return count > 0 ? first : nullptr;
}
} // namespace

ControllerUpdatePlan* CreateControllerUpdatePlan(const ControllerConstant& constant, ControllerInput& input,
                                                 ControllerMemory& memory, ControllerWorkspace& workspace,
                                                 BlobAllocator& allocator)
{
    const PlanLimits limits = LimitsOf(constant, input, memory, workspace);
    uint32_t machineCount = 0;
    uint32_t timingCount = 0;
    for (uint32_t s = 0; s < limits.machines; ++s) {
        if (!MachineComplete(constant, workspace, s))
            continue;
        ++machineCount;
        ForEachSyncedTiming(constant, workspace, limits.layers, s, [&](uint32_t, uint32_t) { ++timingCount; });
    }
    // One block, the most aligned records first.
    static_assert(alignof(ControllerMachineStep) >= alignof(ControllerLayerStep) &&
                  alignof(ControllerLayerStep) >= alignof(ControllerSyncedTiming));
    const size_t size = sizeof(ControllerUpdatePlan) + sizeof(ControllerMachineStep) * machineCount +
                        sizeof(ControllerLayerStep) * limits.layers + sizeof(ControllerSyncedTiming) * timingCount;
    void* block = allocator.Allocate(size, alignof(ControllerUpdatePlan));
    if (!block)
        return nullptr;
    auto* plan = new (block) ControllerUpdatePlan();
    char* cursor = static_cast<char*>(block) + sizeof(ControllerUpdatePlan);
    plan->machines = Carve<ControllerMachineStep>(cursor, machineCount);
    plan->layers = Carve<ControllerLayerStep>(cursor, limits.layers);
    plan->layerCount = limits.layers;
    plan->timings = Carve<ControllerSyncedTiming>(cursor, timingCount);
    plan->triggerFlagCount = workspace.m_TriggerFlagCount;
    FillMachines(*plan, constant, input, workspace, limits);
    FillLayers(*plan, constant);
    RefreshControllerUpdatePlan(*plan, constant, memory);
    return plan;
}

void RefreshControllerUpdatePlan(ControllerUpdatePlan& plan, const ControllerConstant& constant,
                                 ControllerMemory& memory)
{
    for (uint32_t index = 0; index < plan.machineCount; ++index)
        plan.machines[index].memory = StateMachineMemoryAt(memory, plan.machines[index].stateMachine);
    for (uint32_t i = 0; i < plan.layerCount; ++i) {
        const LayerConstant* layer = LayerAt(constant, i);
        plan.layers[i].autoWeight = layer ? AutoWeightOf(memory, *layer) : nullptr;
    }
    plan.values = memory.m_Values.Get();
    plan.layerWeights = memory.m_LayerWeights.Get();
    plan.triggerValues = nullptr;
    plan.triggerValueCount = 0;
    if (plan.values && !plan.values->m_BoolValues.IsNull()) {
        plan.triggerValues = plan.values->m_BoolValues.Get();
        plan.triggerValueCount = std::min(plan.triggerFlagCount, plan.values->m_BoolCount);
    }
}

void DestroyControllerUpdatePlan(ControllerUpdatePlan* plan, BlobAllocator& allocator)
{
    if (plan)
        allocator.Deallocate(plan);
}
