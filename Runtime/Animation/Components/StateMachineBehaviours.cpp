#include "Runtime/Animation/Components/StateMachineBehaviours.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/CloneObject.h"
#include "Runtime/Objects/DestroyObject.h"

#include <algorithm>
#include <new>

// Handed to managed code by value: the managed struct has the same nine 32-bit fields.
static_assert(sizeof(AnimatorStateInfo) == 9 * sizeof(int32_t));

namespace {
constexpr StateMachineBehaviourMessageInfo kBehaviourMessages[] = {
    {kOnStateEnterMessage, kSlotFirstStateMessage + 0, "OnStateEnter", true},
    {kOnStateExitMessage, kSlotFirstStateMessage + 1, "OnStateExit", true},
    {kOnStateUpdateMessage, kSlotFirstStateMessage + 2, "OnStateUpdate", true},
    {kOnStateMoveMessage, kSlotFirstStateMessage + 3, "OnStateMove", true},
    {kOnStateIKMessage, kSlotFirstStateMessage + 4, "OnStateIK", true},
    {kOnStateMachineEnterMessage, kSlotFirstStateMessage + 5, "OnStateMachineEnter", false},
    {kOnStateMachineExitMessage, kSlotFirstStateMessage + 6, "OnStateMachineExit", false},
};
static_assert(kSlotFirstStateMessage + 7 == kScriptMethodSlotCount);

MonoClass* EngineClass(const char* nameSpace, const char* name)
{
    return GetScriptingClass(kEngineAssemblyName, nameSpace, name);
}

MonoClass* Int32Class()
{
    ScriptingManager* scripting = GetScriptingManager();
    return scripting ? scripting->GetCorlibClassCache().int32 : nullptr;
}

// The first method of that name in the class or its bases, stopping before the engine's behaviour base, whose
// empty virtual methods would otherwise make every behaviour look as if it had them all.
ScriptingMethod FindBehaviourMethod(MonoClass* klass, const char* name)
{
    MonoClass* stop = HasCommonScriptingClasses() ? GetCommonScriptingClasses().stateMachineBehaviour : nullptr;
    return FindMethodInHierarchy(name, klass, stop);
}

// Accepts the method with or without the trailing controller playable; a parameterless method is called without
// arguments. Any other list is refused (and reported): the call hands the arguments over by position, so a method
// that expects other ones would read them as something they are not.
ScriptingMethod CheckBehaviourSignature(ScriptingMethod method, MonoClass* klass, Object* context,
                                        std::initializer_list<MonoClass*> shortForm)
{
    if (!method)
        return method;
    const int count = GetMethodParameterCount(method.method);
    if (count == 0)
        return method;
    MonoClass* parameters[4] = {};
    std::copy(shortForm.begin(), shortForm.end(), parameters);
    const int shortCount = static_cast<int>(shortForm.size());
    parameters[shortCount] = EngineClass("OrbelEngine.Experimental.Director", "AnimatorControllerPlayable");
    const int expected = count == shortCount + 1 ? shortCount + 1 : shortCount;
    return CheckMethodParameters(method, klass, parameters, expected, context) ? method : ScriptingMethod();
}

MonoClass* AnimatorClass()
{
    return HasCommonScriptingClasses() ? GetCommonScriptingClasses().animator : nullptr;
}

template <int Slot> ScriptingMethod FindStateCallback(ScriptingMethod, MonoClass* klass, Object* context)
{
    const ScriptingMethod method =
        FindBehaviourMethod(klass, kBehaviourMessages[Slot - kSlotFirstStateMessage].methodName);
    return CheckBehaviourSignature(method, klass, context,
                                   {AnimatorClass(), EngineClass("OrbelEngine", "AnimatorStateInfo"), Int32Class()});
}

template <int Slot> ScriptingMethod FindStateMachineCallback(ScriptingMethod, MonoClass* klass, Object* context)
{
    const ScriptingMethod method =
        FindBehaviourMethod(klass, kBehaviourMessages[Slot - kSlotFirstStateMessage].methodName);
    return CheckBehaviourSignature(method, klass, context, {AnimatorClass(), Int32Class()});
}

constexpr ScriptMethodValidator kBehaviourFinders[] = {
    &FindStateCallback<kSlotFirstStateMessage + 0>,        &FindStateCallback<kSlotFirstStateMessage + 1>,
    &FindStateCallback<kSlotFirstStateMessage + 2>,        &FindStateCallback<kSlotFirstStateMessage + 3>,
    &FindStateCallback<kSlotFirstStateMessage + 4>,        &FindStateMachineCallback<kSlotFirstStateMessage + 5>,
    &FindStateMachineCallback<kSlotFirstStateMessage + 6>,
};

bool IsSharedBetweenAnimators(const MonoBehaviour& behaviour)
{
    const MonoScriptCache* cache = behaviour.GetScriptCache();
    return cache && cache->isSharedBetweenAnimators;
}

// Null when the clone cannot be made; a clone that runs out of memory is reported, not thrown on.
MonoBehaviour* CloneBehaviour(MonoBehaviour& source)
{
    Object* clone = nullptr;
    try {
        clone = CloneObject(&source);
    } catch (const std::bad_alloc&) {
        ReportMessage(
            FormatString("Out of memory while cloning the state machine behaviour '%s'", source.GetName()).c_str(), 0,
            "", __LINE__, kReportError, source.GetInstanceID());
        return nullptr;
    }
    return clone && IsDerivedFrom(*clone, MonoBehaviour::kClassID) ? static_cast<MonoBehaviour*>(clone) : nullptr;
}
} // namespace

const StateMachineBehaviourMessageInfo* FindStateMachineBehaviourMessage(uint32_t messageID)
{
    for (const StateMachineBehaviourMessageInfo& message : kBehaviourMessages)
        if (message.messageID == messageID)
            return &message;
    return nullptr;
}

void RegisterStateMachineBehaviourMethodSlots()
{
    for (size_t i = 0; i < std::size(kBehaviourMessages); ++i)
        RegisterScriptMethodSlot(kBehaviourMessages[i].slot, kBehaviourFinders[i], kBehaviourMessages[i].methodName);
}

// ---- Instances ----

StateMachineBehaviourInstances::StateMachineBehaviourInstances()
    : m_Instances(kMemDynamicArray), m_IsClone(kMemDynamicArray)
{
}

StateMachineBehaviourInstances::~StateMachineBehaviourInstances()
{
    DestroyClones();
}

void StateMachineBehaviourInstances::Build(const StateMachineBehaviourList& controllerBehaviours)
{
    if (!m_Instances.empty())
        return;
    m_Instances.reserve(controllerBehaviours.size());
    m_IsClone.reserve(controllerBehaviours.size());
    for (const PPtr<MonoBehaviour>& reference : controllerBehaviours) {
        MonoBehaviour* behaviour = reference.Resolve();
        if (!behaviour || !behaviour->GetClass() || IsSharedBetweenAnimators(*behaviour)) {
            m_Instances.push_back(reference);
            m_IsClone.push_back(0);
            continue;
        }
        MonoBehaviour* clone = CloneBehaviour(*behaviour);
        if (clone)
            clone->SetHideFlags(kCloneHideFlags);
        m_Instances.push_back(PPtr<MonoBehaviour>(clone));
        m_IsClone.push_back(clone ? 1 : 0);
    }
}

void StateMachineBehaviourInstances::DestroyClones()
{
    for (size_t i = 0; i < m_Instances.size(); ++i)
        if (m_IsClone[i])
            if (MonoBehaviour* clone = m_Instances[i].Resolve())
                DestroyObjectWithChecks(clone);
    m_Instances.clear();
    m_IsClone.clear();
}

// ---- Dispatch ----

// What every behaviour of one message receives, before the optional controller playable.
struct AnimatorBehaviourDispatcher::PreparedArguments
{
    MonoObject* animator = nullptr;
    AnimatorStateInfo stateInfo; // state messages only
    int32_t integer = 0;         // the layer index of a state message, the hash of a state machine message
};

AnimatorBehaviourDispatcher::AnimatorBehaviourDispatcher(Object* animator, MonoObject* controllerPlayableObject,
                                                         const StateMachineBehaviourOwner& owner)
    : m_Animator(animator), m_ControllerPlayableObject(controllerPlayableObject), m_Owner(owner)
{
}

bool AnimatorBehaviourDispatcher::SendStateMessage(const AnimatorStateInfo& stateInfo, int32_t layerIndex,
                                                   uint32_t messageID)
{
    PreparedArguments arguments;
    arguments.animator = ScriptingWrapperFor(m_Animator);
    arguments.stateInfo = stateInfo;
    arguments.integer = layerIndex;
    const StateKey key{static_cast<uint32_t>(stateInfo.fullPathHash), layerIndex};
    return DispatchBehaviourMessage(key, arguments, messageID, true);
}

bool AnimatorBehaviourDispatcher::SendStateMachineMessage(uint32_t fullPathHash, int32_t layerIndex, uint32_t messageID)
{
    PreparedArguments arguments;
    arguments.animator = ScriptingWrapperFor(m_Animator);
    arguments.integer = static_cast<int32_t>(fullPathHash);
    return DispatchBehaviourMessage(StateKey{fullPathHash, layerIndex}, arguments, messageID, false);
}

bool AnimatorBehaviourDispatcher::IsValid() const
{
    return m_Owner.IsValid();
}

bool AnimatorBehaviourDispatcher::HasBehaviours(int32_t) const
{
    return m_Owner.HasStateMachineBehaviours();
}

void AnimatorBehaviourDispatcher::Send(uint32_t fullPathID, int32_t layerIndex, uint32_t messageMask)
{
    SendStateMachineMessage(fullPathID, layerIndex, messageMask);
}

bool AnimatorBehaviourDispatcher::DispatchBehaviourMessage(const StateKey& key, const PreparedArguments& arguments,
                                                           uint32_t messageID, bool isStateMessage)
{
    const StateMachineBehaviourVectorDescription* description = m_Owner.GetStateMachineBehaviourVectorDescription();
    if (!description)
        return false;
    const StateRange range = FindBehaviourRange(*description, key);
    const uint64_t end = uint64_t(range.m_StartIndex) + range.m_Count;
    bool result = false;
    for (uint64_t position = range.m_StartIndex; position < end; ++position) {
        // A callback may have released the controller or the Animator.
        if (!m_Owner.IsValid())
            return result;
        // Read anew each time: a callback may have changed the lists, and stored ranges are not trusted.
        description = m_Owner.GetStateMachineBehaviourVectorDescription();
        if (!description || position >= description->m_StateMachineBehaviourIndices.size())
            break;
        const auto& indices = description->m_StateMachineBehaviourIndices;
        const uint32_t index = indices[static_cast<size_t>(position)];
        const StateMachineBehaviourList& instances = m_Owner.GetStateMachineBehaviours();
        if (index >= instances.size())
            continue;
        MonoBehaviour* behaviour = instances[index].Resolve();
        if (!behaviour || !behaviour->GetInstance() || !behaviour->GetEnabled())
            continue;
        const StateMachineBehaviourMessageInfo* message = FindStateMachineBehaviourMessage(messageID);
        // A message of the other kind would hand the method arguments it reads as something else.
        if (!message || message->isStateMessage != isStateMessage) {
            ReportMessage(FormatString("Unknow Message ID: %x", messageID).c_str(), 0, "", __LINE__, kReportWarning,
                          m_Animator ? m_Animator->GetInstanceID() : 0);
            continue;
        }
        if (!behaviour->HasMethod(message->slot))
            continue;
        const ScriptingMethod& method = behaviour->GetScriptCache()->GetMethod(message->slot);

        ManagedCall call(method);
        call.SetTarget(behaviour->GetInstance());
        call.SetLogObject(behaviour->GetInstanceID());
        AnimatorStateInfo stateInfo = arguments.stateInfo;
        call.AddObject(arguments.animator);
        if (isStateMessage)
            call.AddStruct(&stateInfo);
        call.AddInt(arguments.integer);
        if (GetMethodParameterCount(method.method) == (isStateMessage ? 4 : 3))
            call.AddObject(m_ControllerPlayableObject);
        call.AdjustArgumentCountToMethod();
        MonoObject* exception = nullptr;
        call.Invoke(&exception);
        if (!exception)
            result = true;
    }
    return result;
}
