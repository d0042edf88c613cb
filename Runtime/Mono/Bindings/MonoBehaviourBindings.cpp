// The internal calls of OrbelEngine.MonoBehaviour (delayed calls by name and coroutines) and the finalizer of the
// managed Coroutine. The work itself is the behaviour's: MonoBehaviourInvoke.h and Coroutine.h.
#include "Runtime/Mono/ApplicationScriptBindings.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoBehaviourInvoke.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Objects/ClassRegistry.h"

namespace {
constexpr const char* kStartOnMonoBehaviourOnly = "Coroutines can only be started from a MonoBehaviour";
constexpr const char* kStopOnMonoBehaviourOnly = "Coroutines can only be stopped on a MonoBehaviour";

MonoBehaviour& ThisBehaviour(MonoObject* self)
{
    return ScriptingThis<MonoBehaviour>(self);
}

// The checks before a coroutine starts or stops: the routine, then the behaviour, then its class.
MonoBehaviour& CoroutineBehaviour(MonoObject* self, const void* routine, const char* wrongClassMessage)
{
    RaiseNullExceptionIfNull(routine);
    Object& object = ScriptingThisObject(self);
    if (object.GetInstanceID() == 0 || !IsDerivedFrom(object, MonoBehaviour::kClassID))
        RaiseArgumentException("%s", wrongClassMessage);
    return static_cast<MonoBehaviour&>(object);
}

void MonoBehaviour_Invoke(MonoObject* self, MonoString* methodName, float time)
{
    MonoBehaviourInvoke(ThisBehaviour(self), methodName, time, 0.0f);
}

void MonoBehaviour_InvokeRepeating(MonoObject* self, MonoString* methodName, float time, float repeatRate)
{
    MonoBehaviourInvoke(ThisBehaviour(self), methodName, time, repeatRate);
}

void MonoBehaviour_CancelInvoke(MonoObject* self, MonoString* methodName)
{
    MonoBehaviourCancelInvoke(ThisBehaviour(self), methodName);
}

void MonoBehaviour_Internal_CancelInvokeAll(MonoObject* self)
{
    MonoBehaviourCancelAllInvokes(ThisBehaviour(self));
}

int32_t MonoBehaviour_IsInvoking(MonoObject* self, MonoString* methodName)
{
    return MonoBehaviourIsInvoking(ThisBehaviour(self), methodName) ? 1 : 0;
}

int32_t MonoBehaviour_Internal_IsInvokingAll(MonoObject* self)
{
    return MonoBehaviourIsInvokingAny(ThisBehaviour(self)) ? 1 : 0;
}

MonoObject* MonoBehaviour_StartCoroutine_Auto(MonoObject* self, MonoObject* routine)
{
    return CoroutineBehaviour(self, routine, kStartOnMonoBehaviourOnly).StartCoroutineManaged(routine);
}

MonoObject* MonoBehaviour_StartCoroutine(MonoObject* self, MonoString* methodName, MonoObject* value)
{
    MonoBehaviour& behaviour = CoroutineBehaviour(self, methodName, kStartOnMonoBehaviourOnly);
    return behaviour.StartCoroutineByNameManaged(ScriptingStringArg(methodName).ToUTF8().c_str(), value);
}

// A null name is taken as the empty name.
void MonoBehaviour_StopCoroutine(MonoObject* self, MonoString* methodName)
{
    MonoBehaviour& behaviour = ThisBehaviour(self);
    behaviour.StopCoroutineByName(ScriptingStringArg(methodName).ToUTF8().c_str());
}

void MonoBehaviour_StopCoroutineViaEnumerator_Auto(MonoObject* self, MonoObject* routine)
{
    CoroutineBehaviour(self, routine, kStopOnMonoBehaviourOnly).StopCoroutineByEnumerator(routine);
}

void MonoBehaviour_StopCoroutine_Auto(MonoObject* self, MonoObject* coroutine)
{
    Coroutine* record = CoroutineFromManaged(coroutine);
    CoroutineBehaviour(self, record, kStopOnMonoBehaviourOnly).StopCoroutine(record);
}

void MonoBehaviour_StopAllCoroutines(MonoObject* self)
{
    ThisBehaviour(self).StopAllCoroutines();
}

int32_t MonoBehaviour_get_useGUILayout(MonoObject* self)
{
    return ThisBehaviour(self).GetUseGUILayout() ? 1 : 0;
}

void MonoBehaviour_set_useGUILayout(MonoObject* self, int32_t value)
{
    ThisBehaviour(self).SetUseGUILayout(ScriptingBoolArg(value));
}

void MonoBehaviour_ctor(MonoObject*) {}

// Runs on the runtime's finalizer thread; the release itself is posted to the main thread.
void Coroutine_ReleaseCoroutine(MonoObject* self)
{
    Coroutine::ReleaseFromScript(CoroutineFromManaged(self));
}

const char* const kMonoBehaviourNames[] = {
    "OrbelEngine.MonoBehaviour::Invoke",
    "OrbelEngine.MonoBehaviour::InvokeRepeating",
    "OrbelEngine.MonoBehaviour::CancelInvoke",
    "OrbelEngine.MonoBehaviour::Internal_CancelInvokeAll",
    "OrbelEngine.MonoBehaviour::IsInvoking",
    "OrbelEngine.MonoBehaviour::Internal_IsInvokingAll",
    "OrbelEngine.MonoBehaviour::StartCoroutine_Auto",
    "OrbelEngine.MonoBehaviour::StartCoroutine",
    "OrbelEngine.MonoBehaviour::StopCoroutine",
    "OrbelEngine.MonoBehaviour::StopCoroutineViaEnumerator_Auto",
    "OrbelEngine.MonoBehaviour::StopCoroutine_Auto",
    "OrbelEngine.MonoBehaviour::StopAllCoroutines",
    "OrbelEngine.MonoBehaviour::get_useGUILayout",
    "OrbelEngine.MonoBehaviour::set_useGUILayout",
    "OrbelEngine.MonoBehaviour::.ctor",
    nullptr,
};

const void* const kMonoBehaviourFunctions[] = {
    InternalCallEntry(&MonoBehaviour_Invoke),
    InternalCallEntry(&MonoBehaviour_InvokeRepeating),
    InternalCallEntry(&MonoBehaviour_CancelInvoke),
    InternalCallEntry(&MonoBehaviour_Internal_CancelInvokeAll),
    InternalCallEntry(&MonoBehaviour_IsInvoking),
    InternalCallEntry(&MonoBehaviour_Internal_IsInvokingAll),
    InternalCallEntry(&MonoBehaviour_StartCoroutine_Auto),
    InternalCallEntry(&MonoBehaviour_StartCoroutine),
    InternalCallEntry(&MonoBehaviour_StopCoroutine),
    InternalCallEntry(&MonoBehaviour_StopCoroutineViaEnumerator_Auto),
    InternalCallEntry(&MonoBehaviour_StopCoroutine_Auto),
    InternalCallEntry(&MonoBehaviour_StopAllCoroutines),
    InternalCallEntry(&MonoBehaviour_get_useGUILayout),
    InternalCallEntry(&MonoBehaviour_set_useGUILayout),
    InternalCallEntry(&MonoBehaviour_ctor),
};
static_assert(sizeof(kMonoBehaviourNames) / sizeof(kMonoBehaviourNames[0]) ==
                  sizeof(kMonoBehaviourFunctions) / sizeof(kMonoBehaviourFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterMonoBehaviourBindings()
{
    RegisterInternalCallFamily(kMonoBehaviourNames, kMonoBehaviourFunctions);
}

void RegisterCoroutineBindings()
{
    AddInternalCall("OrbelEngine.Coroutine::ReleaseCoroutine", InternalCallEntry(&Coroutine_ReleaseCoroutine));
    RegisterSystemInfoProfilerScriptableObjectBindings();
    // Beside the profiler's stubs, so that scripts of the full API bind before any game code runs.
    RegisterAbsentFeatureStubBindings();
}
