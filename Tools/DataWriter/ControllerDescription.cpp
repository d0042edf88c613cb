#include "Tools/DataWriter/ControllerDescription.h"

#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Assets/AnimatorController.h"
#include "Runtime/Animation/Evaluation/Controller/BlendTree.h"
#include "Runtime/Animation/Evaluation/Controller/ControllerConstant.h"
#include "Runtime/Animation/Evaluation/Controller/ControllerValidation.h"
#include "Runtime/Animation/Evaluation/Controller/StateMachineMemory.h"
#include "Runtime/Animation/Evaluation/Values/ValueArrayOps.h"
#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Tools/DataWriter/DescriptionKeys.h"
#include "Tools/DataWriter/DescriptionMembers.h"

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace {
using JsonValue = rapidjson::Value;
using namespace animation;

// What a description may ask for: far more than a hand-written controller needs, little enough to build at once.
constexpr rapidjson::SizeType kMaxParameters = 1024;
constexpr rapidjson::SizeType kMaxLayers = 64;
constexpr rapidjson::SizeType kMaxStates = 1024;      // per layer
constexpr rapidjson::SizeType kMaxTransitions = 4096; // per layer
constexpr rapidjson::SizeType kMaxConditions = 64;    // per transition
constexpr size_t kMaxConditionsInAll = 65536;
constexpr size_t kMaxNameBytes = 1024;
// The player hashes layer names over this many bytes; a longer name would not be found by its text.
constexpr size_t kMaxLayerNameBytes = 127;

struct DescribedParameter
{
    std::string name;
    uint32_t type = kFloatValue;
    bool boolDefault = false;
    int32_t intDefault = 0;
    float floatDefault = 0.0f;
};

struct DescribedState
{
    std::string name;
    int32_t clipIndex = -1; // in the controller's clip list; -1 for no motion
    float speed = 1.0f;
    bool loop = false;
};

struct DescribedTransition
{
    uint32_t from = 0;
    uint32_t to = 0;
    uint32_t id = 0;
    float duration = 0.0f;
    bool hasExitTime = false;
    float exitTime = TransitionConstant().m_ExitTime;
    std::vector<ConditionConstant> conditions;
};

struct DescribedLayer
{
    std::string name;
    uint32_t binding = 0;
    std::vector<DescribedState> states;
    std::vector<uint32_t> stateIDs; // the full path hash of each state
    uint32_t defaultState = 0;
    std::vector<DescribedTransition> transitions;
};

struct DescribedController
{
    std::vector<DescribedParameter> parameters;
    std::vector<DescribedLayer> layers;
    std::vector<int> clips; // instance IDs, in order of first use
    std::map<uint32_t, std::string> texts;
    size_t conditionsInAll = 0;
    bool unchecked = false;
};

struct TypeName
{
    const char* name;
    uint32_t type;
};
constexpr TypeName kParameterTypes[] = {
    {"bool", kBoolValue}, {"float", kFloatValue}, {"int", kIntValue}, {"trigger", kTriggerValue}};

// The hash of text, entered in the table of strings; two texts of one hash cannot both be named.
bool HashText(DescribedController& controller, const std::string& text, uint32_t& hash, const std::string& path,
              std::string& error)
{
    hash = ComputeStringCRC32(text.c_str());
    auto [entry, added] = controller.texts.emplace(hash, text);
    if (!added && entry->second != text)
        return DescriptionError(error, path,
                                "\"" + text + "\" has the hash of \"" + entry->second + "\"; rename one of them");
    return true;
}

bool ReadName(const JsonValue& entry, size_t maxBytes, std::string& name, const std::string& path, std::string& error)
{
    if (!ReadDescriptionText(entry, "name", name, path, error))
        return false;
    if (name.empty() || name.size() > maxBytes)
        return DescriptionError(error, path, "name: expected text of 1 to " + std::to_string(maxBytes) + " bytes");
    return true;
}

// An array member of 0 to max entries; absent is empty.
bool ReadList(const JsonValue& parent, const char* name, rapidjson::SizeType max, const JsonValue*& out,
              const std::string& path, std::string& error)
{
    static const JsonValue kEmpty(rapidjson::kArrayType);
    auto member = parent.FindMember(name);
    out = &kEmpty;
    if (member == parent.MemberEnd())
        return true;
    if (!member->value.IsArray() || member->value.Size() > max)
        return DescriptionError(
            error, path, std::string(name) + ": expected an array of at most " + std::to_string(max) + " entries");
    out = &member->value;
    return true;
}

bool ReadFloatMember(const JsonValue& parent, const char* name, float& out, const std::string& path, std::string& error)
{
    auto member = parent.FindMember(name);
    if (member != parent.MemberEnd() && !ReadFiniteFloat(member->value, out))
        return DescriptionError(error, path, std::string(name) + ": expected a finite number");
    return true;
}

bool ReadBoolMember(const JsonValue& parent, const char* name, bool& out, const std::string& path, std::string& error)
{
    auto member = parent.FindMember(name);
    if (member == parent.MemberEnd())
        return true;
    if (!member->value.IsBool())
        return DescriptionError(error, path, std::string(name) + ": expected true or false");
    out = member->value.GetBool();
    return true;
}

bool ReadParameterDefault(const JsonValue& entry, DescribedParameter& parameter, const std::string& path,
                          std::string& error)
{
    auto value = entry.FindMember("default");
    if (value == entry.MemberEnd())
        return true;
    switch (parameter.type) {
    case kBoolValue:
    case kTriggerValue:
        return ReadBoolMember(entry, "default", parameter.boolDefault, path, error);
    case kIntValue:
        if (!value->value.IsInt())
            return DescriptionError(error, path, "default: expected a whole number that an int holds");
        parameter.intDefault = value->value.GetInt();
        return true;
    default:
        return ReadFloatMember(entry, "default", parameter.floatDefault, path, error);
    }
}

bool ReadParameters(const JsonValue& description, DescribedController& controller, const std::string& path,
                    std::string& error)
{
    const JsonValue* list = nullptr;
    if (!ReadList(description, "parameters", kMaxParameters, list, path, error))
        return false;
    for (rapidjson::SizeType index = 0; index < list->Size(); ++index) {
        const JsonValue& entry = (*list)[index];
        const std::string entryPath = path + "parameters[" + std::to_string(index) + "].";
        DescribedParameter parameter;
        std::string type;
        if (!CheckDescriptionMembers(entry, kParameterDescriptionKeys, entryPath, error) ||
            !ReadName(entry, kMaxNameBytes, parameter.name, entryPath, error) ||
            !ReadDescriptionText(entry, "type", type, entryPath, error))
            return false;
        bool known = false;
        for (const TypeName& name : kParameterTypes)
            if (type == name.name) {
                parameter.type = name.type;
                known = true;
            }
        if (!known)
            return DescriptionError(error, entryPath, "type: expected \"bool\", \"float\", \"int\" or \"trigger\"");
        for (const DescribedParameter& earlier : controller.parameters)
            if (earlier.name == parameter.name)
                return DescriptionError(error, entryPath, "name: \"" + parameter.name + "\" is given twice");
        uint32_t hash = 0;
        if (!ReadParameterDefault(entry, parameter, entryPath, error) ||
            !HashText(controller, parameter.name, hash, entryPath, error))
            return false;
        controller.parameters.push_back(parameter);
    }
    return true;
}

// The clip's place in the controller's list, added at its first use.
bool ReadStateClip(const JsonValue& entry, DescribedController& controller, DescribedState& state,
                   const std::function<int(int64_t)>& clipInstanceID, const std::string& path, std::string& error)
{
    auto clip = entry.FindMember("clip");
    if (clip == entry.MemberEnd())
        return true;
    int64_t pathID = 0;
    if (!ReadLocalReference(clip->value, pathID))
        return DescriptionError(error, path, "clip: expected a reference to an AnimationClip of this file");
    const int instanceID = clipInstanceID(pathID);
    Object* object = instanceID != 0 ? FindObjectInInstanceIDMap(instanceID) : nullptr;
    if (!object || object->GetClassID() != AnimationClip::kClassID)
        return DescriptionError(error, path,
                                "clip: m_PathID " + std::to_string(pathID) + " names no AnimationClip of this file");
    for (size_t index = 0; index < controller.clips.size(); ++index)
        if (controller.clips[index] == instanceID)
            state.clipIndex = static_cast<int32_t>(index);
    if (state.clipIndex < 0) {
        state.clipIndex = static_cast<int32_t>(controller.clips.size());
        controller.clips.push_back(instanceID);
    }
    return true;
}

bool ReadStates(const JsonValue& entry, DescribedController& controller, DescribedLayer& layer,
                const std::function<int(int64_t)>& clipInstanceID, const std::string& path, std::string& error)
{
    const JsonValue* list = nullptr;
    if (!ReadList(entry, "states", kMaxStates, list, path, error))
        return false;
    if (list->Empty())
        return DescriptionError(error, path, "states: a layer needs at least one state");
    for (rapidjson::SizeType index = 0; index < list->Size(); ++index) {
        const JsonValue& stateEntry = (*list)[index];
        const std::string statePath = path + "states[" + std::to_string(index) + "].";
        DescribedState state;
        uint32_t hash = 0;
        if (!CheckDescriptionMembers(stateEntry, kStateDescriptionKeys, statePath, error) ||
            !ReadName(stateEntry, kMaxNameBytes, state.name, statePath, error) ||
            !ReadStateClip(stateEntry, controller, state, clipInstanceID, statePath, error) ||
            !ReadFloatMember(stateEntry, "speed", state.speed, statePath, error) ||
            !ReadBoolMember(stateEntry, "loop", state.loop, statePath, error) ||
            !HashText(controller, state.name, hash, statePath, error) ||
            !HashText(controller, layer.name + "." + state.name, hash, statePath, error))
            return false;
        for (const DescribedState& earlier : layer.states)
            if (earlier.name == state.name)
                return DescriptionError(error, statePath, "name: \"" + state.name + "\" is given twice in the layer");
        layer.states.push_back(state);
        layer.stateIDs.push_back(hash);
    }
    return true;
}

bool FindState(const DescribedLayer& layer, const JsonValue& parent, const char* name, uint32_t& index,
               const std::string& path, std::string& error)
{
    std::string stateName;
    if (!ReadDescriptionText(parent, name, stateName, path, error))
        return false;
    for (size_t state = 0; state < layer.states.size(); ++state)
        if (layer.states[state].name == stateName) {
            index = static_cast<uint32_t>(state);
            return true;
        }
    return DescriptionError(
        error, path, std::string(name) + ": \"" + stateName + "\" is not a state of layer \"" + layer.name + "\"");
}

// The mode's parameter types: which ones the player's test reads.
bool ModeTakesType(uint32_t mode, uint32_t type)
{
    switch (mode) {
    case 1:
    case 2:
        return type == kBoolValue || type == kTriggerValue;
    case 3:
    case 4:
        return type == kFloatValue || type == kIntValue;
    default:
        return type == kIntValue;
    }
}

bool ReadCondition(const JsonValue& entry, const DescribedController& controller, ConditionConstant& condition,
                   const std::string& path, std::string& error)
{
    if (!CheckDescriptionMembers(entry, kConditionDescriptionKeys, path, error))
        return false;
    auto mode = entry.FindMember("mode");
    if (mode == entry.MemberEnd() || !mode->value.IsUint() || mode->value.GetUint() < 1 || mode->value.GetUint() > 7)
        return DescriptionError(error, path, "mode: expected a condition mode from 1 to 7");
    condition.m_ConditionMode = mode->value.GetUint();
    if (!ReadFloatMember(entry, "threshold", condition.m_EventThreshold, path, error))
        return false;
    const bool namesParameter = entry.HasMember("parameter");
    if (condition.m_ConditionMode == 5)
        return !namesParameter || DescriptionError(error, path, "parameter: mode 5 tests no parameter");
    if (!namesParameter)
        return DescriptionError(error, path,
                                "parameter: required for mode " + std::to_string(condition.m_ConditionMode));
    std::string name;
    if (!ReadDescriptionText(entry, "parameter", name, path, error))
        return false;
    for (const DescribedParameter& parameter : controller.parameters) {
        if (parameter.name != name)
            continue;
        if (!ModeTakesType(condition.m_ConditionMode, parameter.type))
            return DescriptionError(error, path,
                                    "mode: mode " + std::to_string(condition.m_ConditionMode) +
                                        " cannot test parameter \"" + name + "\" of its type");
        condition.m_EventID = ComputeStringCRC32(name.c_str());
        return true;
    }
    return DescriptionError(error, path, "parameter: \"" + name + "\" is not a parameter of the controller");
}

bool ReadTransitionTarget(const JsonValue& entry, DescribedController& controller, DescribedLayer& layer,
                          DescribedTransition& transition, const std::string& path, std::string& error)
{
    auto unchecked = entry.FindMember("uncheckedTo");
    if (unchecked == entry.MemberEnd())
        return FindState(layer, entry, "to", transition.to, path, error);
    if (entry.HasMember("to"))
        return DescriptionError(error, path, "give either \"to\" or \"uncheckedTo\"");
    if (!unchecked->value.IsUint())
        return DescriptionError(error, path, "uncheckedTo: expected a state index from 0 to 4294967295");
    transition.to = unchecked->value.GetUint();
    controller.unchecked = true;
    return true;
}

bool ReadTransitions(const JsonValue& entry, DescribedController& controller, DescribedLayer& layer,
                     const std::string& path, std::string& error)
{
    const JsonValue* list = nullptr;
    if (!ReadList(entry, "transitions", kMaxTransitions, list, path, error))
        return false;
    for (rapidjson::SizeType index = 0; index < list->Size(); ++index) {
        const JsonValue& transitionEntry = (*list)[index];
        const std::string transitionPath = path + "transitions[" + std::to_string(index) + "].";
        DescribedTransition transition;
        if (!CheckDescriptionMembers(transitionEntry, kTransitionDescriptionKeys, transitionPath, error) ||
            !FindState(layer, transitionEntry, "from", transition.from, transitionPath, error) ||
            !ReadTransitionTarget(transitionEntry, controller, layer, transition, transitionPath, error) ||
            !ReadFloatMember(transitionEntry, "duration", transition.duration, transitionPath, error) ||
            !ReadFloatMember(transitionEntry, "exitTime", transition.exitTime, transitionPath, error))
            return false;
        if (transition.duration < 0.0f)
            return DescriptionError(error, transitionPath, "duration: expected a number of at least 0");
        transition.hasExitTime = transitionEntry.HasMember("exitTime");
        const JsonValue* conditions = nullptr;
        if (!ReadList(transitionEntry, "conditions", kMaxConditions, conditions, transitionPath, error))
            return false;
        controller.conditionsInAll += conditions->Size();
        if (controller.conditionsInAll > kMaxConditionsInAll)
            return DescriptionError(error, transitionPath,
                                    "conditions: more than " + std::to_string(kMaxConditionsInAll) + " in all");
        transition.conditions.resize(conditions->Size());
        for (rapidjson::SizeType condition = 0; condition < conditions->Size(); ++condition)
            if (!ReadCondition((*conditions)[condition], controller, transition.conditions[condition],
                               transitionPath + "conditions[" + std::to_string(condition) + "].", error))
                return false;
        const std::string& from = layer.states[transition.from].name;
        const std::string to =
            transition.to < layer.states.size() ? layer.states[transition.to].name : std::to_string(transition.to);
        if (!HashText(controller, layer.name + "." + from + " -> " + layer.name + "." + to, transition.id,
                      transitionPath, error))
            return false;
        layer.transitions.push_back(std::move(transition));
    }
    return true;
}

bool ReadLayers(const JsonValue& description, DescribedController& controller,
                const std::function<int(int64_t)>& clipInstanceID, const std::string& path, std::string& error)
{
    const JsonValue* list = nullptr;
    if (!ReadList(description, "layers", kMaxLayers, list, path, error))
        return false;
    for (rapidjson::SizeType index = 0; index < list->Size(); ++index) {
        const JsonValue& entry = (*list)[index];
        const std::string layerPath = path + "layers[" + std::to_string(index) + "].";
        DescribedLayer& layer = controller.layers.emplace_back();
        if (!CheckDescriptionMembers(entry, kLayerDescriptionKeys, layerPath, error) ||
            !ReadName(entry, kMaxLayerNameBytes, layer.name, layerPath, error) ||
            !HashText(controller, layer.name, layer.binding, layerPath, error))
            return false;
        for (size_t earlier = 0; earlier + 1 < controller.layers.size(); ++earlier)
            if (controller.layers[earlier].name == layer.name)
                return DescriptionError(error, layerPath, "name: \"" + layer.name + "\" is given twice");
        if (!ReadStates(entry, controller, layer, clipInstanceID, layerPath, error) ||
            (entry.HasMember("defaultState") &&
             !FindState(layer, entry, "defaultState", layer.defaultState, layerPath, error)) ||
            !ReadTransitions(entry, controller, layer, layerPath, error))
            return false;
    }
    return true;
}

// Building: every record a block of the controller's allocator; null when it refuses one.

TransitionConstant* BuildTransition(const DescribedTransition& described, BlobAllocator& allocator)
{
    TransitionConstant* transition = NewTransitionConstant(
        described.to, described.conditions.data(), static_cast<uint32_t>(described.conditions.size()), allocator);
    if (!transition)
        return nullptr;
    transition->m_FullPathID = described.id;
    transition->m_ID = described.id;
    transition->m_TransitionDuration = described.duration;
    transition->m_ExitTime = described.exitTime;
    transition->m_HasExitTime = described.hasExitTime;
    return transition;
}

StateConstant* BuildState(const DescribedLayer& layer, uint32_t index, BlobAllocator& allocator)
{
    const DescribedState& described = layer.states[index];
    std::vector<TransitionConstant*> transitions;
    for (const DescribedTransition& transition : layer.transitions) {
        if (transition.from != index)
            continue;
        transitions.push_back(BuildTransition(transition, allocator));
        if (!transitions.back())
            return nullptr;
    }
    BlendTreeConstant* tree = nullptr;
    if (described.clipIndex >= 0 &&
        !(tree = CreateSingleClipBlendTree(static_cast<uint32_t>(described.clipIndex), allocator)))
        return nullptr;
    StateDescription state;
    state.transitions = transitions.data();
    state.transitionCount = static_cast<uint32_t>(transitions.size());
    state.blendTrees = &tree;
    state.motionSetCount = 1;
    state.m_Speed = described.speed;
    state.m_Loop = described.loop;
    state.m_NameID = ComputeStringCRC32(described.name.c_str());
    state.m_PathID = layer.stateIDs[index];
    state.m_FullPathID = layer.stateIDs[index];
    return NewStateConstant(state, allocator);
}

StateMachineConstant* BuildStateMachine(const DescribedLayer& layer, BlobAllocator& allocator)
{
    std::vector<StateConstant*> states;
    for (uint32_t index = 0; index < layer.states.size(); ++index) {
        states.push_back(BuildState(layer, index, allocator));
        if (!states.back())
            return nullptr;
    }
    return NewStateMachineConstant(states.data(), static_cast<uint32_t>(states.size()), layer.defaultState, nullptr, 0,
                                   nullptr, 0, 1, allocator);
}

bool BuildParameters(const DescribedController& described, ValueArrayConstant*& constant, ValueArray*& defaults,
                     BlobAllocator& allocator)
{
    std::vector<ValueConstant> entries(described.parameters.size());
    for (size_t index = 0; index < entries.size(); ++index) {
        entries[index].m_ID = ComputeStringCRC32(described.parameters[index].name.c_str());
        entries[index].m_Type = described.parameters[index].type;
    }
    constant = CreateParameterValueConstant(entries.data(), static_cast<uint32_t>(entries.size()), allocator);
    defaults = constant ? CreateValueArray(*constant, allocator) : nullptr;
    if (!defaults)
        return false;
    for (size_t index = 0; index < entries.size(); ++index) {
        const DescribedParameter& parameter = described.parameters[index];
        const uint32_t at = constant->m_ValueArray[index].m_Index;
        if (parameter.type == kFloatValue)
            defaults->m_FloatValues[at] = parameter.floatDefault;
        else if (parameter.type == kIntValue)
            defaults->m_IntValues[at] = parameter.intDefault;
        else
            defaults->m_BoolValues[at] = parameter.boolDefault;
    }
    return true;
}

ControllerConstant* BuildControllerConstant(BlobAllocator& allocator, void* context)
{
    const DescribedController& described = *static_cast<const DescribedController*>(context);
    ValueArrayConstant* values = nullptr;
    ValueArray* defaults = nullptr;
    if (!BuildParameters(described, values, defaults, allocator))
        return nullptr;
    std::vector<LayerConstant*> layers;
    std::vector<StateMachineConstant*> stateMachines;
    for (uint32_t index = 0; index < described.layers.size(); ++index) {
        stateMachines.push_back(BuildStateMachine(described.layers[index], allocator));
        layers.push_back(CreateLayerConstant(index, 0, allocator));
        if (!stateMachines.back() || !layers.back())
            return nullptr;
        layers.back()->m_Binding = described.layers[index].binding;
    }
    return CreateControllerConstant(static_cast<uint32_t>(layers.size()), layers.data(),
                                    static_cast<uint32_t>(stateMachines.size()), stateMachines.data(), values, defaults,
                                    allocator);
}
} // namespace

bool DescribeController(const JsonValue& description, AnimatorController& controller,
                        const std::function<int(int64_t)>& clipInstanceID, const std::string& path, std::string& error)
{
    DescribedController described;
    if (!CheckDescriptionMembers(description, kControllerDescriptionKeys, path, error) ||
        !ReadParameters(description, described, path, error) ||
        !ReadLayers(description, described, clipInstanceID, path, error))
        return false;
    if (!controller.BuildController(&BuildControllerConstant, &described))
        return DescriptionError(error, path, "the controller could not be built");
    AnimationClipReferences clips(kMemDynamicArray);
    for (int instanceID : described.clips)
        clips.push_back(PPtr<AnimationClip>(instanceID));
    controller.SetAnimationClips(clips);
    for (const auto& [hash, text] : described.texts)
        controller.SetString(hash, EngineString(text.c_str()));
    const char* failedField = nullptr;
    if (!described.unchecked &&
        !ValidateControllerConstant(*controller.GetAsset(), static_cast<uint32_t>(described.clips.size()),
                                    &failedField))
        return DescriptionError(error, path,
                                std::string("the compiled controller fails the player's load check at ") +
                                    (failedField ? failedField : "m_Controller"));
    return true;
}
