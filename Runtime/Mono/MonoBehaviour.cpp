#include "Runtime/Mono/MonoBehaviour.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Mono/BehaviourEnabledBinding.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Serialize/RenamedFieldRegistry.h"

namespace {
// The awake that follows an animation writing the object's properties.
constexpr int kAwakeAfterAnimation = 16;
// Due at once: before the fixed steps, in each fixed step or after Update, whichever comes first.
constexpr float kDelayedStartDelay = -10.0f;

void ReportForBehaviour(const EngineString& text, unsigned int mode, const Object& behaviour)
{
    ReportMessage(text.c_str(), 0, "", 0, mode, behaviour.GetInstanceID());
}
} // namespace

bool IsScriptingObjectAlive(MonoObject* object)
{
    return object && ScriptingObjectGetCachedPtr(object) != nullptr;
}

void ResetAndAwakeScriptObject(Object& object, bool awake)
{
    object.Reset();
    object.ResetWithScript();
    if (awake)
        object.AwakeAfterLoad(kAwakeCreatedByCode);
}

MonoBehaviour::MonoBehaviour(int label, ObjectCreationMode mode) : Behaviour(label, mode), m_UpdateNodes(*this)
{
    m_GUINode.behaviour = this;
}

MonoBehaviour::~MonoBehaviour()
{
    // Batch deletion runs destructors on its own thread: the GUI's lists were left when the behaviour was prepared.
    if (!IsBatchDeleteThread())
        LeaveGUI();
    if (m_GUIControlIDs)
        DeleteWithLabel(m_GUIControlIDs, kMemEditorGui);
    StopAllCoroutines();
    ReleaseCache();
}

ControlIDList& MonoBehaviour::GetGUIControlIDList()
{
    if (!m_GUIControlIDs)
        m_GUIControlIDs = NewWithLabel<ControlIDList>(kMemEditorGui);
    return *m_GUIControlIDs;
}

bool MonoBehaviour::DoGUI(int layoutMode, int eventData, int skin)
{
    MonoObject* instance = GetInstance();
    IMGUIModuleInterface* gui = GetIMGUIModuleInterface();
    if (!instance || !HasMethod(kSlotGUI) || !gui)
        return false;
    CallStartIfNeeded();
    // Start may have destroyed the behaviour or dropped its script.
    if (!IsScriptingObjectAlive(instance) || !HasMethod(kSlotGUI))
        return false;
    return gui->CallOnGUI(eventData, GetGUIControlIDList(), layoutMode, skin, m_Methods[kSlotGUI].method, GetClass(),
                          *this);
}

void MonoBehaviour::ReleaseCache()
{
    m_Methods = nullptr;
    if (m_Cache) {
        MonoScriptCache* cache = m_Cache;
        m_Cache = nullptr;
        cache->Release();
    }
}

void MonoBehaviour::LeaveGUI()
{
    m_GUINode.Unlink();
    if (m_GUIControlIDs)
        if (IMGUIModuleInterface* gui = GetIMGUIModuleInterface())
            gui->ForgetControlIDList(*m_GUIControlIDs);
}

void MonoBehaviour::PrepareForDeletion()
{
    LeaveGUI();
    m_UpdateNodes.RemoveFromManager();
    if (AudioModuleInterface* audio = GetAudioModuleInterface())
        audio->DeleteCustomFilter(m_AudioFilter);
    m_AudioFilter = nullptr;
    StopAllCoroutines();
    ReleaseCache();
    Behaviour::PrepareForDeletion();
}

AudioKit::DSP* MonoBehaviour::GetOrCreateAudioFilterDSP()
{
    AudioModuleInterface* audio = GetAudioModuleInterface();
    if (!audio)
        return nullptr;
    if (!m_AudioFilter) {
        const GameObject* gameObject = GetGameObjectPtr();
        if (!HasMethod(kSlotAudioFilterRead) || !gameObject || !gameObject->IsActive())
            return nullptr;
        m_AudioFilter = audio->CreateCustomFilter(*this);
    }
    return m_AudioFilter ? audio->GetOrCreateFilterDSP(m_AudioFilter) : nullptr;
}

AudioKit::DSP* MonoBehaviour::GetAudioFilterDSP() const
{
    AudioModuleInterface* audio = GetAudioModuleInterface();
    return audio && m_AudioFilter ? audio->GetFilterDSP(m_AudioFilter) : nullptr;
}

const char* MonoBehaviour::GetName() const
{
    if (GameObject* gameObject = GetGameObjectPtr())
        return gameObject->GetName();
    return m_Name.c_str();
}

void MonoBehaviour::SetName(const char* name)
{
    if (GameObject* gameObject = GetGameObjectPtr())
        gameObject->SetName(name);
    else
        m_Name = name ? name : "";
}

bool MonoBehaviour::IsInertTemplate() const
{
    return m_Cache && m_Cache->isStateMachineBehaviour && !m_Cache->isSharedBetweenAnimators && IsPersistent();
}

bool MonoBehaviour::IsScriptableObjectLike() const
{
    if (!m_Cache)
        return false;
    if (m_Cache->isStateMachineBehaviour)
        return !IsInertTemplate();
    return m_Cache->scriptType == 1 || m_Cache->scriptType == 2;
}

int MonoBehaviour::GetExecutionOrder() const
{
    MonoScript* script = m_Script.Resolve();
    return script ? script->GetExecutionOrder() : 0;
}

EngineString MonoBehaviour::GetScriptClassName() const
{
    LockObjectCreation();
    MonoScript* script = AsMonoScript(FindObjectInInstanceIDMap(m_Script.GetInstanceID()));
    EngineString name = script ? script->GetScriptClassName() : EngineString();
    UnlockObjectCreation();
    if (!script && GetClass())
        name = Mono().mono_class_get_name(GetClass());
    return name;
}

EngineString MonoBehaviour::GetScriptFullClassName() const
{
    LockObjectCreation();
    MonoScript* script = AsMonoScript(FindObjectInInstanceIDMap(m_Script.GetInstanceID()));
    EngineString name = script ? script->GetScriptFullClassName() : EngineString();
    UnlockObjectCreation();
    if (!script && GetClass()) {
        const char* nameSpace = Mono().mono_class_get_namespace(GetClass());
        name = nameSpace && *nameSpace ? FormatString("%s.%s", nameSpace, Mono().mono_class_get_name(GetClass()))
                                       : EngineString(Mono().mono_class_get_name(GetClass()));
    }
    return name;
}

// ---- Binding ----

bool MonoBehaviour::SetupScriptInstance(MonoClass* klass, MonoObject* instance, MonoScript* script)
{
    if (GetInstance())
        SetManagedObject(nullptr);
    ReleaseCache();

    MonoScriptCache* cache = GetOrCreateMonoScriptCache(script ? script->GetClass() : klass, this);
    cache->Retain();
    m_Cache = cache;
    if (!IsValidScriptType(cache->scriptType)) {
        if (IsInPlayMode())
            ReportForBehaviour(FormatScriptTypeError(cache->scriptType, GetScriptFullClassName().c_str()),
                               kReportWarning, *this);
        return false;
    }
    m_Methods = cache->methods.data();

    if (instance) {
        AttachScriptingWrapper(instance, this);
        return true;
    }
    // Reading on the loading thread makes the instance there; a thread the runtime does not know could not even
    // allocate it safely.
    if (!IsThreadAttachedToScripting()) {
        ORBEL_ERROR("Thread is not attached to scripting runtime");
        return false;
    }
    MonoObject* created = Mono().mono_object_new(Mono().mono_domain_get(), cache->klass);
    if (!created) {
        ReportForBehaviour(
            FormatString("The script behaviour '%s' could not be instantiated!", GetScriptFullClassName().c_str()),
            kReportWarning, *this);
        return false;
    }
    AttachScriptingWrapper(created, this);
    MonoObject* exception = nullptr;
    RunDefaultConstructor(created, &exception);
    if (exception)
        LogScriptingException(exception, GetInstanceID(), "");
    return true;
}

bool MonoBehaviour::SetScript(PPtr<MonoScript> script, MonoObject* instance)
{
    return BindScript(script, nullptr, instance);
}

bool MonoBehaviour::BindScript(PPtr<MonoScript> script, MonoScript* resolved, MonoObject* instance)
{
    if (script == m_Script && (m_Cache || script.GetInstanceID() == 0)) {
        CheckMissingScript();
        return m_Cache && m_Cache->klass;
    }
    m_Script = script;
    if (!resolved)
        resolved = script.Resolve();
    // A script met before its own awake (a file still being read) resolves its class now.
    if (resolved && !resolved->GetScriptCache())
        resolved->Rebuild();
    return RebindScriptInstance(resolved ? resolved->GetClass() : nullptr, instance, resolved);
}

bool MonoBehaviour::RebindScriptInstance(MonoClass* klass, MonoObject* instance, MonoScript* script)
{
    const bool wasAdded = IsAddedToManager();
    if (wasAdded)
        RemoveFromManager();
    const bool bound = SetupScriptInstance(klass, instance, script);
    if (wasAdded && IsAddedToManager())
        AddToManager();
    return bound;
}

bool MonoBehaviour::SetScriptClass(MonoClass* klass, MonoObject* instance)
{
    if (!klass) {
        CheckMissingScript();
        return false;
    }
    MonoManager* manager = GetMonoManager();
    if (MonoScript* script = manager ? manager->FindScriptByClass(klass) : nullptr)
        return SetScript(PPtr<MonoScript>(script), instance);
    return RebindScriptInstance(klass, instance, m_Script.Resolve());
}

void MonoBehaviour::CopyScriptFrom(const MonoBehaviour& other)
{
    if (other.m_Script.Resolve())
        SetScript(other.m_Script);
    else
        SetScriptClass(other.GetClass());
}

void MonoBehaviour::CheckMissingScript()
{
    if (m_Cache && m_Cache->klass)
        return;
    GameObject* gameObject = GetGameObjectPtr();
    const char* name = gameObject && *gameObject->GetName() ? gameObject->GetName() : "<null>";
    ReportForBehaviour(FormatString("The referenced script on this Behaviour (Game Object '%s') is missing!", name),
                       kReportWarning, *this);
}

void MonoBehaviour::ReleaseScriptInstance()
{
    if (GetInstance())
        SetManagedObject(nullptr);
    ReleaseCache();
}

bool MonoBehaviour::WillUnloadScriptableObject()
{
    MonoObject* instance = GetInstance();
    if (!m_Script.Resolve() || !instance || !IsScriptableObjectLike())
        return true;
    CallMethodChecked(kSlotOnDisable);
    if (IsScriptingObjectAlive(instance))
        CallMethodChecked(kSlotOnDisableInternal);
    return IsScriptingObjectAlive(instance);
}

// ---- Script calls ----

bool MonoBehaviour::CallMethodChecked(int slot)
{
    if (!HasMethod(slot))
        return true;
    ManagedCall call(m_Methods[slot]);
    call.SetTarget(GetInstance());
    call.SetLogObject(GetInstanceID());
    call.AdjustArgumentCountToMethod();
    call.InvokeChecked();
    return call.GetException() == nullptr;
}

void MonoBehaviour::CallUpdateMethod(int slot)
{
    if (!HasMethod(slot))
        return;
    GameObject* gameObject = GetGameObjectPtr();
    if (!gameObject || !gameObject->IsActive())
        return;
    MonoObject* exception = nullptr;
    Mono().mono_runtime_invoke(m_Methods[slot].method, GetInstance(), nullptr, &exception);
    if (exception)
        LogScriptingException(exception, GetInstanceID(), "");
}

void MonoBehaviour::CallStartIfNeeded()
{
    if (m_StartCalled)
        return;
    m_StartCalled = true;
    MonoObject* instance = GetInstance();
    if (HasMethod(kSlotCoroutineMain))
        InvokeMethodOrCoroutineChecked(m_Methods[kSlotCoroutineMain], nullptr);
    if (IsScriptingObjectAlive(instance) && HasMethod(kSlotCoroutineStart))
        InvokeMethodOrCoroutineChecked(m_Methods[kSlotCoroutineStart], nullptr);
}

MonoArray* MonoBehaviour::GetRequiredComponentsForClass(MonoClass* klass)
{
    if (!klass || !HasCommonScriptingClasses())
        return nullptr;
    ManagedCall call(GetCommonScriptingClasses().getRequiredComponents);
    call.AddObject(ScriptingTypeObjectForClass(klass));
    MonoObject* exception = nullptr;
    MonoObject* result = call.Invoke(&exception);
    return exception ? nullptr : reinterpret_cast<MonoArray*>(result);
}

void MonoBehaviour::DelayedStartCall(Object* object, void*)
{
    if (object)
        static_cast<MonoBehaviour*>(object)->CallStartIfNeeded();
}

// ---- Lifecycle ----

void MonoBehaviour::AwakeAfterLoad(int mode)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject)
        gameObject->ComputeSupportedMessages();
    MonoObject* instance = GetInstance();
    if (!instance) {
        Behaviour::AwakeAfterLoad(mode);
        return;
    }
    const bool inert = IsInertTemplate();
    const bool active = gameObject && gameObject->IsActive();
    if ((mode & kAwakeAfterAnimation) && active && !inert)
        CallUpdateMethod(kSlotDidApplyAnimationProperties);
    if (!inert && GetEnabled() && active) {
        Behaviour::AwakeAfterLoad(mode);
        return;
    }
    const bool awakeCondition = !inert && !m_AwakeCalled && active;
    const bool scriptableCondition = !m_AwakeCalled && IsScriptableObjectLike();
    if (!awakeCondition && !scriptableCondition) {
        Behaviour::AwakeAfterLoad(mode);
        return;
    }
    m_AwakeCalled = true;
    if (!CallMethodChecked(kSlotAwake))
        SetEnabled(false);
    if (!IsScriptingObjectAlive(instance))
        return;
    if (scriptableCondition && HasMethod(kSlotOnEnable)) {
        CallMethodChecked(kSlotOnEnable);
        if (!IsScriptingObjectAlive(instance))
            return;
    }
    Behaviour::AwakeAfterLoad(mode);
}

void MonoBehaviour::AddToManager()
{
    MonoObject* instance = GetInstance();
    if (!instance || IsInertTemplate())
        return;
    if (HasMethod(kSlotCoroutineStart) || HasMethod(kSlotCoroutineMain)) {
        if (DelayedCallManager* manager = GetDelayedCallManager())
            manager->CallDelayed(&DelayedStartCall, GetInstanceID(), kDelayedStartDelay, nullptr, 0.0f, nullptr,
                                 kDelayedCallStart);
    }
    m_UpdateNodes.AddToManager();
    // Nothing calls OnGUI without the GUI module.
    if (HasMethod(kSlotGUI)) {
        if (IMGUIModuleInterface* gui = GetIMGUIModuleInterface()) {
            m_GUIOptions = gui->GetGUITargetDisplayMask(GetClass());
            gui->AddGUIBehaviour(m_GUINode);
        } else {
            PrintToLog("OnGUI function detected on MonoBehaviour, but not called, because IMGUI module is stripped.\n");
        }
    }
    if (!m_AwakeCalled) {
        m_AwakeCalled = true;
        if (!CallMethodChecked(kSlotAwake))
            SetEnabled(false);
        if (!IsScriptingObjectAlive(instance) || !GetEnabled())
            return;
    }
    if (HasMethod(kSlotOnEnable)) {
        CallUpdateMethod(kSlotOnEnable);
        if (!IsScriptingObjectAlive(instance) || !GetEnabled())
            return;
    }
    AddToCameraHooks();
    // An enabled behaviour's audio filter processes.
    if (AudioKit::DSP* dsp = GetOrCreateAudioFilterDSP())
        GetAudioModuleInterface()->SetDSPBypass(dsp, false);
}

void MonoBehaviour::RemoveFromManager()
{
    m_UpdateNodes.RemoveFromManager();
    m_GUINode.Unlink();
    RemoveFromCameraHooks();
    StopAllCoroutines();
    MonoObject* instance = GetInstance();
    if (!instance || IsInertTemplate())
        return;
    if (IsScriptingObjectAlive(instance) && m_AwakeCalled && HasMethod(kSlotOnDisable))
        CallMethodChecked(kSlotOnDisable);
    if (IsScriptingObjectAlive(instance) && HasMethod(kSlotOnDisableInternal))
        CallMethodChecked(kSlotOnDisableInternal);
    if (IsScriptingObjectAlive(instance) && (HasMethod(kSlotCoroutineStart) || HasMethod(kSlotCoroutineMain))) {
        if (DelayedCallManager* manager = GetDelayedCallManager())
            manager->CancelCallDelayed(GetInstanceID(), &DelayedStartCall, nullptr, nullptr);
    }
    if (IsScriptingObjectAlive(instance))
        if (AudioKit::DSP* dsp = GetAudioFilterDSP())
            GetAudioModuleInterface()->SetDSPBypass(dsp, true);
}

void MonoBehaviour::WillDestroyComponent()
{
    if (m_Destroying) {
        ORBEL_ERROR("DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour");
        return;
    }
    m_Destroying = true;
    MonoObject* instance = GetInstance();
    if (!instance || !m_AwakeCalled)
        return;
    if (GetScriptType() == 1 || GetScriptType() == 2) {
        CallMethodChecked(kSlotOnDisable);
        if (IsScriptingObjectAlive(instance))
            CallMethodChecked(kSlotOnDisableInternal);
    }
    if (IsScriptingObjectAlive(instance))
        CallMethodChecked(kSlotOnDestroy);
}

void MonoBehaviour::RunPerFrameMethod(int slot)
{
    MonoObject* instance = GetInstance();
    if (!instance || IsInertTemplate())
        return;
    if (!m_StartCalled) {
        CallStartIfNeeded();
        if (!IsScriptingObjectAlive(instance))
            return;
    }
    if (!HasMethod(slot))
        return;
    GameObject* gameObject = GetGameObjectPtr();
    if (!gameObject || !gameObject->IsActive())
        return;
    // The per-frame path calls through the method's direct entry point: the generic invoke looks the call
    // wrapper up again on every call.
    using PerFrameThunk = void (*)(MonoObject * self, MonoObject * *exception);
    if (auto thunk = reinterpret_cast<PerFrameThunk>(m_Cache->GetPerFrameThunk(slot))) {
        MonoObject* exception = nullptr;
        thunk(instance, &exception);
        if (exception)
            LogScriptingException(exception, GetInstanceID(), "");
        return;
    }
    CallUpdateMethod(slot);
}

void MonoBehaviour::Update()
{
    RunPerFrameMethod(kSlotUpdate);
}

void MonoBehaviour::FixedUpdate()
{
    RunPerFrameMethod(kSlotFixedUpdate);
}

void MonoBehaviour::LateUpdate()
{
    RunPerFrameMethod(kSlotLateUpdate);
}

void MonoBehaviour::RegisterClass()
{
    RegisterDerivedClass<MonoBehaviour, Behaviour>("MonoBehaviour", false, true);
}

void MonoBehaviour::InitializeClass()
{
    RegisterRenamedField("GUISkin", "m_CustomStyles", "customStyles");
    RegisterRenamedField("MonoBehaviour", "m_ScriptingClassIdentifier", "m_EditorClassIdentifier");
    RegisterAllMessagesHandler(kClassID, &HandleNotifyMessage, &CanHandleNotifyMessage);
    // Curves animate a script's "m_Enabled" through its handler; without the animation module nothing animates.
    if (AnimationModuleInterface* animation = GetAnimationModuleInterface())
        animation->RegisterCustomBinding(kClassID, kBehaviourEnabledBindingIndex, &GetBehaviourEnabledBindingHandler());
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(MonoBehaviour)
