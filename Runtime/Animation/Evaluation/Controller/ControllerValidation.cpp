#include "Runtime/Animation/Evaluation/Controller/ControllerValidation.h"

#include "Runtime/Animation/Evaluation/Blob/RefuseField.h"
#include "Runtime/Animation/Evaluation/Controller/BlendTree.h"
#include "Runtime/Animation/Evaluation/Values/ValueArrayOps.h"

namespace animation {

namespace {

// Runs check on every record of an offset array; a missing array or entry is refused under the array's name.
template <typename T, typename Check>
bool ValidateRecords(const OffsetPtr<OffsetPtr<T>>& array, uint32_t count, const char* field, const char** failedField,
                     Check check)
{
    if (count == 0)
        return true;
    if (array.IsNull())
        return RefuseField(failedField, field);
    for (uint32_t index = 0; index < count; ++index) {
        const T* record = array[index].Get();
        if (!record)
            return RefuseField(failedField, field);
        if (!check(*record))
            return false;
    }
    return true;
}

bool ValidateConditions(const OffsetPtr<OffsetPtr<ConditionConstant>>& conditions, uint32_t count,
                        const char** failedField)
{
    // A condition's mode and parameter are judged when it is tested (an unknown one does not hold).
    return ValidateRecords(conditions, count, "m_ConditionConstantArray", failedField,
                           [](const ConditionConstant&) { return true; });
}

bool IsDestination(uint32_t destination, const StateMachineConstant& stateMachine)
{
    if (destination == kNoDestination)
        return true;
    if (destination < kSelectorStateBase)
        return destination < stateMachine.m_StateConstantCount;
    return destination - kSelectorStateBase < stateMachine.m_SelectorStateConstantCount;
}

bool ValidateTransitions(const OffsetPtr<OffsetPtr<TransitionConstant>>& transitions, uint32_t count, const char* field,
                         const StateMachineConstant& stateMachine, const char** failedField)
{
    return ValidateRecords(transitions, count, field, failedField, [&](const TransitionConstant& transition) {
        if (!IsDestination(transition.m_DestinationState, stateMachine))
            return RefuseField(failedField, "m_DestinationState");
        return ValidateConditions(transition.m_ConditionConstantArray, transition.m_ConditionConstantCount,
                                  failedField);
    });
}

bool ValidateSelectorState(const SelectorStateConstant& selector, const StateMachineConstant& stateMachine,
                           const char** failedField)
{
    return ValidateRecords(selector.m_TransitionConstantArray, selector.m_TransitionConstantCount,
                           "m_TransitionConstantArray", failedField, [&](const SelectorTransitionConstant& transition) {
                               if (!IsDestination(transition.m_Destination, stateMachine))
                                   return RefuseField(failedField, "m_Destination");
                               return ValidateConditions(transition.m_ConditionConstantArray,
                                                         transition.m_ConditionConstantCount, failedField);
                           });
}

// The evaluation reads one blend-tree index per motion set of the machine, so a shorter index array is refused. A
// longer one (as NewStateConstant makes for a description with more motion sets) is accepted: its extra entries
// are never read, but they are held to the same rule, so any entry a reader meets is -1 or a tree of the state.
bool ValidateBlendTreeIndices(const StateConstant& state, uint32_t motionSetCount, const char** failedField)
{
    const uint32_t count = state.m_BlendTreeConstantIndexCount;
    if (count < motionSetCount || (count > 0 && state.m_BlendTreeConstantIndexArray.IsNull()))
        return RefuseField(failedField, "m_BlendTreeConstantIndexArray");
    for (uint32_t motionSet = 0; motionSet < count; ++motionSet) {
        const int32_t index = state.m_BlendTreeConstantIndexArray[motionSet];
        if (index != -1 && (index < 0 || static_cast<uint32_t>(index) >= state.m_BlendTreeConstantCount))
            return RefuseField(failedField, "m_BlendTreeConstantIndexArray");
    }
    return true;
}

bool ValidateState(const StateConstant& state, const StateMachineConstant& stateMachine, uint32_t clipCount,
                   const char** failedField)
{
    return ValidateTransitions(state.m_TransitionConstantArray, state.m_TransitionConstantCount,
                               "m_TransitionConstantArray", stateMachine, failedField) &&
           ValidateBlendTreeIndices(state, stateMachine.m_MotionSetCount, failedField) &&
           ValidateRecords(
               state.m_BlendTreeConstantArray, state.m_BlendTreeConstantCount, "m_BlendTreeConstantArray", failedField,
               [&](const BlendTreeConstant& tree) { return ValidateBlendTreeConstant(tree, clipCount, failedField); });
}

bool ValidateStateMachine(const StateMachineConstant& stateMachine, uint32_t layerCount, uint32_t clipCount,
                          const char** failedField)
{
    // Each motion set is the one a layer picks; the count sizes the memory's and the scratch's per-set arrays.
    if (stateMachine.m_MotionSetCount > layerCount)
        return RefuseField(failedField, "m_MotionSetCount");
    if (stateMachine.m_StateConstantCount > 0 && stateMachine.m_DefaultState >= stateMachine.m_StateConstantCount)
        return RefuseField(failedField, "m_DefaultState");
    return ValidateRecords(stateMachine.m_StateConstantArray, stateMachine.m_StateConstantCount, "m_StateConstantArray",
                           failedField,
                           [&](const StateConstant& state) {
                               return ValidateState(state, stateMachine, clipCount, failedField);
                           }) &&
           ValidateTransitions(stateMachine.m_AnyStateTransitionConstantArray,
                               stateMachine.m_AnyStateTransitionConstantCount, "m_AnyStateTransitionConstantArray",
                               stateMachine, failedField) &&
           ValidateRecords(stateMachine.m_SelectorStateConstantArray, stateMachine.m_SelectorStateConstantCount,
                           "m_SelectorStateConstantArray", failedField, [&](const SelectorStateConstant& selector) {
                               return ValidateSelectorState(selector, stateMachine, failedField);
                           });
}

// Runs after the state machines passed: the array and every entry are present.
bool ValidateLayer(const LayerConstant& layer, const ControllerConstant& constant, const char** failedField)
{
    if (layer.m_StateMachineIndex >= constant.m_StateMachineCount)
        return RefuseField(failedField, "m_StateMachineIndex");
    const StateMachineConstant& stateMachine = *constant.m_StateMachineArray[layer.m_StateMachineIndex];
    if (layer.m_StateMachineMotionSetIndex >= stateMachine.m_MotionSetCount)
        return RefuseField(failedField, "m_StateMachineMotionSetIndex");
    const SkeletonMask* mask = layer.m_SkeletonMask.Get();
    if (mask && mask->m_Count > 0 && mask->m_Data.IsNull())
        return RefuseField(failedField, "m_SkeletonMask");
    return true;
}

// The elements of a value array's part: none when they are null.
template <typename T> uint32_t HeldElements(uint32_t count, const OffsetPtr<T>& elements)
{
    return elements.IsNull() ? 0 : count;
}

// Whether defaults hold every element the layout gives each part (bools and triggers share the bool part). The
// memory copies the defaults into an array laid out from the constant; a missing default leaves a value unset.
bool DefaultsCoverLayout(const ValueArray& defaults, const ValueArrayConstant& layout)
{
    const ValueArray& d = defaults;
    uint32_t bools = 0, ints = 0, floats = 0, positions = 0, quaternions = 0, scales = 0;
    for (uint32_t index = 0; index < layout.m_Count; ++index) {
        switch (layout.m_ValueArray[index].m_Type) {
        case kBoolValue:
        case kTriggerValue:
            ++bools;
            break;
        case kIntValue:
            ++ints;
            break;
        case kFloatValue:
            ++floats;
            break;
        case kPositionValue:
            ++positions;
            break;
        case kQuaternionValue:
            ++quaternions;
            break;
        case kScaleValue:
            ++scales;
            break;
        default:
            break;
        }
    }
    return bools <= HeldElements(d.m_BoolCount, d.m_BoolValues) && ints <= HeldElements(d.m_IntCount, d.m_IntValues) &&
           floats <= HeldElements(d.m_FloatCount, d.m_FloatValues) &&
           positions <= HeldElements(d.m_PositionCount, d.m_PositionValues) &&
           quaternions <= HeldElements(d.m_QuaternionCount, d.m_QuaternionValues) &&
           scales <= HeldElements(d.m_ScaleCount, d.m_ScaleValues);
}

bool ValidateValues(const ControllerConstant& constant, const char** failedField)
{
    const ValueArrayConstant* layout = constant.m_Values.Get();
    if (!layout) {
        // Layers read their parameters through it; a controller without layers has none to read.
        if (constant.m_LayerCount > 0)
            return RefuseField(failedField, "m_Values");
    } else if (!ValidateValueArrayConstant(*layout, failedField)) {
        return false;
    }
    const ValueArray* defaults = constant.m_DefaultValues.Get();
    if (defaults && layout && !DefaultsCoverLayout(*defaults, *layout))
        return RefuseField(failedField, "m_DefaultValues");
    return true;
}

} // namespace

bool ValidateControllerConstant(const ControllerConstant& constant, uint32_t clipCount, const char** failedField)
{
    return ValidateRecords(constant.m_StateMachineArray, constant.m_StateMachineCount, "m_StateMachineArray",
                           failedField,
                           [&](const StateMachineConstant& stateMachine) {
                               return ValidateStateMachine(stateMachine, constant.m_LayerCount, clipCount, failedField);
                           }) &&
           ValidateRecords(constant.m_LayerArray, constant.m_LayerCount, "m_LayerArray", failedField,
                           [&](const LayerConstant& layer) { return ValidateLayer(layer, constant, failedField); }) &&
           ValidateValues(constant, failedField);
}

} // namespace animation
