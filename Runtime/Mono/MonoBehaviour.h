#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Foundation/Utilities/IMGUIModuleInterface.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/TransferScriptFields.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <type_traits>

class AudioCustomFilter;
namespace AudioKit {
class DSP;
} // namespace AudioKit

// The component that runs one instance of a script class (class ID 114); without a game object it is the native
// half of a ScriptableObject. Its managed instance is the object's managed wrapper; every method it calls comes
// from the class's shared cache by slot.
class MonoBehaviour : public Behaviour
{
public:
    static constexpr int kClassID = 114;

    MonoBehaviour(int label, ObjectCreationMode mode);
    ~MonoBehaviour() override;

    int GetClassIDVirtual() const override { return kClassID; }
    void PrepareForDeletion() override;
    // Leaves the GUI's behaviour list and stops any display using this behaviour's control IDs.
    void LeaveGUI();
    void AwakeAfterLoad(int mode) override;
    const char* GetName() const override;
    void SetName(const char* name) override;
    bool IsScriptBehaviour() const override { return true; }
    void WillDestroyComponent() override;
    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    DECLARE_OBJECT_TRANSFER_SLOTS

    bool SetScript(PPtr<MonoScript> script, MonoObject* instance = nullptr);
    // As SetScript with the script object already at hand (a file being read on the loading thread).
    bool BindScript(PPtr<MonoScript> script, MonoScript* resolved, MonoObject* instance);
    bool SetScriptClass(MonoClass* klass, MonoObject* instance = nullptr);
    void CopyScriptFrom(const MonoBehaviour& other);
    bool SetupScriptInstance(MonoClass* klass, MonoObject* instance, MonoScript* script);
    void CheckMissingScript();
    // Detaches the instance and releases the cache (before the assemblies reload).
    void ReleaseScriptInstance();
    // OnDisable and OnDisableINTERNAL of a ScriptableObject-like behaviour before its asset unloads; whether
    // the instance is still alive afterwards.
    bool WillUnloadScriptableObject();

    MonoObject* GetInstance() const { return static_cast<MonoObject*>(GetManagedObject()); }
    MonoClass* GetClass() const { return m_Cache ? m_Cache->klass : nullptr; }
    int GetScriptType() const { return m_Cache ? m_Cache->scriptType : kScriptTypeNotInitialized; }
    MonoScriptCache* GetScriptCache() const { return m_Cache; }
    bool IsScriptableObject() const { return m_Cache && (m_Cache->scriptType == 1 || m_Cache->scriptType == 2); }
    bool IsScriptableObjectLike() const;
    bool IsInertTemplate() const;
    bool HasMethod(int slot) const { return m_Methods && m_Cache->HasMethod(slot); }
    PPtr<MonoScript> GetScript() const { return m_Script; }
    EngineString GetScriptClassName() const;
    EngineString GetScriptFullClassName() const;
    bool GetUseGUILayout() const { return m_UseGUILayout; }
    void SetUseGUILayout(bool use) { m_UseGUILayout = use; }
    bool IsDestroying() const { return m_Destroying; }
    // What the GUI module reported for OnGUI (1 until the behaviour enters its lists); kept for the GUI hooks.
    uint32_t GetGUIOptions() const { return m_GUIOptions; }
    // The GUI module's call of OnGUI (Start first when due) with the layout flag, the display index and the skin
    // mode; whether the event was used. False without an instance, an OnGUI method or the module.
    bool DoGUI(int layoutMode, int eventData, int skin);
    // The IDs of this behaviour's controls, made on first use.
    ControlIDList& GetGUIControlIDList();
    bool IsInGUIList() const { return m_GUINode.IsLinked(); }
    // The audio module's filter for a script that reads "OnAudioFilterRead" (null for none): made with its DSP on
    // first need while the game object is active; the DSP only when it exists. Null without the audio module.
    AudioCustomFilter* GetAudioFilter() const { return m_AudioFilter; }
    AudioKit::DSP* GetOrCreateAudioFilterDSP();
    AudioKit::DSP* GetAudioFilterDSP() const;
    bool WasAwakeCalled() const { return m_AwakeCalled; }
    bool WasStartCalled() const { return m_StartCalled; }
    // The sort key of the update lists: the script's execution order, 0 when it does not resolve.
    int GetExecutionOrder() const;
    const ScriptUpdateNodes& GetUpdateNodes() const { return m_UpdateNodes; }

    // A slot's method on the instance, exceptions logged; true when none was raised (also for an empty slot).
    bool CallMethodChecked(int slot);
    // A per-frame call: nothing for an empty slot or an object that is not active.
    void CallUpdateMethod(int slot);
    void CallStartIfNeeded();
    static void DelayedStartCall(Object* object, void* userData);

    // Calls by name. FindMethod: the first instance method of the name in the class or its bases (empty without an
    // instance). CallMethodByName: a parameterless method, static ones too; false when there is none.
    ScriptingMethod FindMethod(const char* name) const;
    bool CallMethodByName(const char* name);
    // The method with the argument converted to its one parameter (or dropped when it takes none); exceptions are
    // handed back, mismatched arguments reported; the call's result.
    MonoObject* InvokeMethodWithArgument(ScriptingMethod method, MonoObject* argument, MonoObject** exception);
    // As above with the exception logged; a returned enumerator starts a coroutine.
    Coroutine* InvokeMethodOrCoroutineChecked(ScriptingMethod method, MonoObject* argument);

    // Coroutines; the list runs from the newest to the oldest.
    Coroutine* StartCoroutine(MonoObject* enumerator, ScriptingMethod startMethod);
    MonoObject* StartCoroutineManaged(MonoObject* enumerator);
    Coroutine* StartCoroutineByName(const char* name, MonoObject* argument);
    MonoObject* StartCoroutineByNameManaged(const char* name, MonoObject* argument);
    Coroutine* StartCoroutineIfEnumerator(ScriptingMethod method, MonoObject* returned);
    void StopCoroutineByName(const char* name);
    void StopCoroutineByEnumerator(MonoObject* enumerator);
    void StopCoroutine(Coroutine* record);
    void StopAllCoroutines();
    Coroutine* GetCoroutines() const { return m_Coroutines; }

    // Camera hooks: OnRenderObject after the camera's render (Start first when due), OnRenderImage with the
    // managed wrappers of the two render textures as one of the camera's image filters.
    void RenderObject();
    void RenderImageFilter(Object* source, Object* destination);
    // Joins and leaves the camera's lists (AddToManager and RemoveFromManager).
    void AddToCameraHooks();
    void RemoveFromCameraHooks();

    // Component messages reach scripts through the class's catch-all handler.
    static void HandleNotifyMessage(Component* component, int messageID, MessageData& data);
    static bool CanHandleNotifyMessage(Component* component, int messageID, MessageData& data);
    uint32_t GetSupportedMessages() override;

    // The component types the class requires (its RequireComponent attributes), a managed array of type objects or
    // null; an exception in the managed query is logged and gives null.
    MonoArray* GetRequiredComponents() const { return GetRequiredComponentsForClass(GetClass()); }
    static MonoArray* GetRequiredComponentsForClass(MonoClass* klass);

    static void RegisterClass();
    static void InitializeClass();

    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

private:
    // SetupScriptInstance out of the update lists and back in when the behaviour was in them.
    bool RebindScriptInstance(MonoClass* klass, MonoObject* instance, MonoScript* script);
    // Start first when it is still due, then the slot's per-frame method.
    void RunPerFrameMethod(int slot);
    void ReleaseCache();
    friend struct Coroutine;
    void UnlinkCoroutine(Coroutine* record);
    // Stops the oldest coroutine the predicate accepts.
    template <typename Matches> void StopOldestCoroutine(Matches&& matches);
    void StopLinkedCoroutine(Coroutine* record);

    PPtr<MonoScript> m_Script;
    EngineString m_Name;
    MonoScriptCache* m_Cache = nullptr;
    const ScriptingMethod* m_Methods = nullptr;
    ScriptUpdateNodes m_UpdateNodes;
    uint32_t m_GUIOptions = 1;
    GUIBehaviourNode m_GUINode;
    ControlIDList* m_GUIControlIDs = nullptr;
    bool m_AwakeCalled = false;
    bool m_StartCalled = false;
    bool m_UseGUILayout = true;
    bool m_Destroying = false;
    AudioCustomFilter* m_AudioFilter = nullptr;
    Coroutine* m_Coroutines = nullptr;
};

// Stored form after Behaviour's: m_Script, then m_Name padded to 4, then the script's own fields. A read binds the
// behaviour to the script read first, so the fields land in the new instance.
template <typename TransferFunction> void MonoBehaviour::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    PPtr<MonoScript> script = m_Script;
    transfer.Transfer(script, "m_Script");
    transfer.Transfer(m_Name, "m_Name", 1);
    transfer.Align();
    if constexpr (TransferFunction::kIsReading) {
        SetScript(script);
    } else if constexpr (std::is_same_v<TransferFunction, ReferenceRemapTransfer>) {
        if (transfer.IsWritingBack())
            SetScript(script);
    }
    // Without a bound instance (missing script) there are no fields to move.
    MonoObject* instance = GetInstance();
    if (instance && m_Cache && m_Cache->klass)
        TransferScriptFields(transfer, instance, m_Cache->klass, &m_Cache->transferCommandCache);
}

// Whether a managed engine object exists and still has its native object.
bool IsScriptingObjectAlive(MonoObject* object);
// Reset and ResetWithScript, then with the flag the awake of a created object.
void ResetAndAwakeScriptObject(Object& object, bool awake);
