#include "Runtime/Mono/Coroutine.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Threads/MainThreadCallQueue.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/MonoShim.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/AsyncOperation.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"

#include <cstring>

namespace {
int g_LiveCoroutines = 0;
YieldedDownloadWait g_YieldedDownloadWait = nullptr;

void ReportForBehaviour(const char* text, unsigned int mode, const MonoBehaviour* behaviour)
{
    ReportMessage(text, 0, "", 0, mode, behaviour ? behaviour->GetInstanceID() : 0);
}

int InstanceIDOf(const MonoBehaviour* behaviour)
{
    return behaviour ? behaviour->GetInstanceID() : 0;
}

bool Derives(MonoClass* klass, MonoClass* base, bool withInterfaces = false)
{
    return klass && base && Mono().mono_class_is_subclass_of(klass, base, withInterfaces ? 1 : 0);
}

// The first field of a managed object of the given class: a native pointer the engine stored there.
void* FirstPointerField(MonoObject* object, MonoClass* klass)
{
    MonoClassField* field = klass ? Mono().mono_class_get_field_from_name(klass, "m_Ptr") : nullptr;
    if (!object || !field)
        return nullptr;
    void* pointer = nullptr;
    Mono().mono_field_get_value(object, field, &pointer);
    return pointer;
}

bool StartedByMethodNamed(void* record, void* name)
{
    const Coroutine* coroutine = static_cast<const Coroutine*>(record);
    return coroutine->startMethod &&
           std::strcmp(Mono().mono_method_get_name(coroutine->startMethod.method), static_cast<const char*>(name)) == 0;
}

bool IsRecord(void* record, void* wanted)
{
    return record == wanted;
}
} // namespace

void SetYieldedDownloadWait(YieldedDownloadWait wait)
{
    g_YieldedDownloadWait = wait;
}

Coroutine* CoroutineFromManaged(MonoObject* coroutine)
{
    if (!coroutine || !HasCommonScriptingClasses())
        return nullptr;
    return static_cast<Coroutine*>(FirstPointerField(coroutine, GetCommonScriptingClasses().coroutine));
}

int GetLiveCoroutineCount()
{
    return g_LiveCoroutines;
}

bool Coroutine::IsListHead() const
{
    return behaviour && behaviour->GetCoroutines() == this;
}

void Coroutine::Run()
{
    ++refCount;
    bool hasNext = false;
    MonoObject* exception = nullptr;
    // Every step of every coroutine comes here: the direct entry point skips the generic invoke's wrapper lookup
    // and argument boxing.
    using MoveNextThunk = uint8_t (*)(MonoObject * enumerator, intptr_t hasNextAddress, MonoObject * *exception);
    if (auto thunk = reinterpret_cast<MoveNextThunk>(GetInvokeMoveNextThunk())) {
        thunk(enumerator, reinterpret_cast<intptr_t>(&hasNext), &exception);
        if (exception)
            LogScriptingException(exception, InstanceIDOf(behaviour), "");
    } else {
        ManagedCall call(GetCommonScriptingClasses().invokeMoveNext);
        call.AddObject(enumerator);
        call.AddIntPtr(reinterpret_cast<intptr_t>(&hasNext));
        call.SetLogObject(InstanceIDOf(behaviour));
        call.Invoke(&exception);
    }
    // Only this step holds the record: it was stopped or abandoned while it ran.
    const bool abandoned = refCount == 1;
    Release(this);
    if (abandoned || exception)
        return;
    if (hasNext) {
        if (behaviour)
            TakeCurrentValue();
        return;
    }
    if (Coroutine* waiter = continueWhenFinished) {
        continueWhenFinished = nullptr;
        waiter->waitingFor = nullptr;
        if (waiter->behaviour)
            waiter->Run();
        Release(waiter);
    }
}

void Coroutine::ScheduleStep(float delay, int mode)
{
    ++refCount;
    CallDelayed(&ContinueCoroutine, behaviour, delay, this, 0.0f, &Release, mode);
}

void Coroutine::TakeCurrentValue()
{
    MonoObject* exception = nullptr;
    using CurrentThunk = MonoObject* (*)(MonoObject * self, MonoObject * *exception);
    MonoObject* value = getCurrentThunk
                            ? reinterpret_cast<CurrentThunk>(getCurrentThunk)(enumerator, &exception)
                            : Mono().mono_runtime_invoke(getCurrent.method, enumerator, nullptr, &exception);
    if (exception) {
        LogScriptingException(exception, InstanceIDOf(behaviour), "");
        return;
    }
    if (!value) {
        ScheduleStep(0.0f, kDelayedCallCoroutine);
        return;
    }
    const CommonScriptingClasses& classes = GetCommonScriptingClasses();
    MonoClass* klass = Mono().mono_object_get_class(value);
    if (Derives(klass, classes.waitForSeconds)) {
        float seconds = 0.0f;
        if (MonoClassField* field = Mono().mono_class_get_field_from_name(classes.waitForSeconds, "m_Seconds"))
            Mono().mono_field_get_value(value, field, &seconds);
        ScheduleStep(seconds, kDelayedCallCoroutine);
    } else if (Derives(klass, classes.waitForFixedUpdate)) {
        ScheduleStep(0.0f, kDelayedCallFixedStep);
    } else if (Derives(klass, classes.waitForEndOfFrame)) {
        ScheduleStep(-1.0f, kDelayedCallAfterRendering);
    } else if (Derives(klass, GetScriptingManager()->GetCorlibClassCache().iEnumerator, true)) {
        Coroutine* nested = behaviour->StartCoroutine(value, ScriptingMethod());
        if (nested) {
            ++refCount;
            nested->continueWhenFinished = this;
            waitingFor = nested;
        } else {
            ScheduleStep(0.0f, kDelayedCallCoroutine);
        }
    } else if (Derives(klass, classes.coroutine)) {
        Coroutine* other = static_cast<Coroutine*>(FirstPointerField(value, classes.coroutine));
        if (!other) {
            ScheduleStep(0.0f, kDelayedCallCoroutine);
        } else if (other->done) {
            ContinueCoroutine(behaviour, this);
        } else if (other->continueWhenFinished) {
            ReportForBehaviour("Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine "
                               "can wait for another coroutine!",
                               kReportLog, behaviour);
        } else {
            ++refCount;
            other->continueWhenFinished = this;
            waitingFor = other;
        }
    } else if (Derives(klass, classes.asyncOperation)) {
        AsyncOperation* operation = static_cast<AsyncOperation*>(FirstPointerField(value, classes.asyncOperation));
        if (!operation || operation->IsDone()) {
            ScheduleStep(0.0f, kDelayedCallCoroutine);
        } else if (operation->HasCompletionCallback()) {
            ReportForBehaviour("This asynchronous operation is already being yielded from another coroutine. An "
                               "asynchronous operation can only be yielded once.",
                               kReportError, behaviour);
            ScheduleStep(0.0f, kDelayedCallCoroutine);
        } else {
            ++refCount;
            operation->SetCompletionCallback(&ContinueCoroutine, behaviour, this, &Release);
            if (asyncOperation)
                asyncOperation->Release();
            asyncOperation = operation;
            operation->Retain();
        }
    } else if (g_YieldedDownloadWait && Derives(klass, classes.www)) {
        void* download = FirstPointerField(value, classes.www);
        if (!download) {
            ScheduleStep(0.0f, kDelayedCallCoroutine);
        } else {
            ++refCount;
            g_YieldedDownloadWait(download, behaviour, &ContinueCoroutine, this, &Release);
        }
    } else {
        ScheduleStep(0.0f, kDelayedCallCoroutine);
    }
}

void Coroutine::ContinueCoroutine(Object* object, void* record)
{
    Coroutine* coroutine = static_cast<Coroutine*>(record);
    if (!object || static_cast<Object*>(coroutine->behaviour) != object) {
        ORBEL_ERROR("Coroutine continue failure");
        return;
    }
    coroutine->Run();
}

void Coroutine::Release(void* record)
{
    Coroutine* coroutine = static_cast<Coroutine*>(record);
    if (--coroutine->refCount > 0)
        return;
    coroutine->done = true;
    if (Coroutine* waiter = coroutine->continueWhenFinished) {
        coroutine->continueWhenFinished = nullptr;
        waiter->waitingFor = nullptr;
        Release(waiter);
    }
    if (Coroutine* waited = coroutine->waitingFor) {
        waited->continueWhenFinished = nullptr;
        coroutine->waitingFor = nullptr;
    }
    if (coroutine->behaviour)
        coroutine->behaviour->UnlinkCoroutine(coroutine);
    // A record kept for its managed object must not point to a behaviour that may go first.
    coroutine->behaviour = nullptr;
    // The operation's hook held a reference, so it has run or been cancelled by now.
    if (AsyncOperation* operation = coroutine->asyncOperation) {
        coroutine->asyncOperation = nullptr;
        operation->Release();
    }
    if (coroutine->enumeratorHandle) {
        Mono().mono_gchandle_free(coroutine->enumeratorHandle);
        coroutine->enumeratorHandle = 0;
    }
    if (!coroutine->heldByScript) {
        --g_LiveCoroutines;
        delete coroutine;
    }
}

void Coroutine::ReleaseFromScript(Coroutine* record)
{
    // The finalizer thread must not touch the count or the flag: both belong to the main thread.
    if (record)
        MainThreadCallQueue::Post(&ReleaseFromScriptOnMainThread, record);
}

void Coroutine::ReleaseFromScriptOnMainThread(void* record)
{
    Coroutine* coroutine = static_cast<Coroutine*>(record);
    if (!coroutine->heldByScript)
        return;
    if (coroutine->refCount > 0) {
        coroutine->heldByScript = false;
        return;
    }
    if (coroutine->IsInList()) {
        ORBEL_ERROR("coroutine->IsInList()");
        if (coroutine->behaviour)
            coroutine->behaviour->UnlinkCoroutine(coroutine);
    }
    --g_LiveCoroutines;
    delete coroutine;
}

// ---- The behaviour's side ----

void MonoBehaviour::UnlinkCoroutine(Coroutine* record)
{
    if (record->previous)
        record->previous->next = record->next;
    else if (m_Coroutines == record)
        m_Coroutines = record->next;
    if (record->next)
        record->next->previous = record->previous;
    record->next = nullptr;
    record->previous = nullptr;
}

Coroutine* MonoBehaviour::StartCoroutine(MonoObject* enumerator, ScriptingMethod startMethod)
{
    if (!enumerator)
        return nullptr;
    const CorlibClassCache& corlib = GetScriptingManager()->GetCorlibClassCache();
    MonoMethod* moveNext =
        corlib.moveNext ? Mono().mono_object_get_virtual_method(enumerator, corlib.moveNext.method) : nullptr;
    MonoMethod* getCurrent =
        corlib.getCurrent ? Mono().mono_object_get_virtual_method(enumerator, corlib.getCurrent.method) : nullptr;
    if (!moveNext || !getCurrent) {
        const EngineString text = startMethod ? FormatString("Coroutine '%s' couldn't be started!",
                                                             Mono().mono_method_get_name(startMethod.method))
                                              : EngineString("Coroutine couldn't be started!");
        ReportForBehaviour(text.c_str(), kReportLog, this);
        return nullptr;
    }
    Coroutine* record = new Coroutine();
    ++g_LiveCoroutines;
    record->enumerator = enumerator;
    record->enumeratorHandle = Mono().mono_gchandle_new(enumerator, 1);
    record->startMethod = startMethod;
    record->moveNext = MakeScriptingMethod(moveNext);
    record->getCurrent = MakeScriptingMethod(getCurrent);
    record->getCurrentThunk = GetMonoMethodUnmanagedThunk(getCurrent);
    record->behaviour = this;
    record->next = m_Coroutines;
    if (m_Coroutines)
        m_Coroutines->previous = record;
    m_Coroutines = record;

    record->Run();
    if (record->refCount > 1) {
        --record->refCount;
        return record;
    }
    Coroutine::Release(record);
    return nullptr;
}

namespace {
bool GameObjectIsActive(const MonoBehaviour& behaviour)
{
    GameObject* gameObject = behaviour.GetGameObjectPtr();
    return gameObject && gameObject->IsActive();
}

// A managed Coroutine object for a record; the record then lives until that object is finalized.
MonoObject* ManagedCoroutineFor(Coroutine* record)
{
    if (!record)
        return nullptr;
    MonoClass* klass = GetCommonScriptingClasses().coroutine;
    MonoClassField* field = klass ? Mono().mono_class_get_field_from_name(klass, "m_Ptr") : nullptr;
    if (!field)
        return nullptr;
    MonoObject* object = Mono().mono_object_new(Mono().mono_domain_get(), klass);
    if (!object)
        return nullptr;
    record->heldByScript = true;
    Mono().mono_field_set_value(object, field, &record);
    return object;
}
} // namespace

MonoObject* MonoBehaviour::StartCoroutineManaged(MonoObject* enumerator)
{
    if (!GameObjectIsActive(*this)) {
        const EngineString text =
            FormatString("Coroutine couldn't be started because the the game object '%s' is inactive!", GetName());
        ReportForBehaviour(text.c_str(), kReportError, this);
        return nullptr;
    }
    return ManagedCoroutineFor(StartCoroutine(enumerator, ScriptingMethod()));
}

Coroutine* MonoBehaviour::StartCoroutineByName(const char* name, MonoObject* argument)
{
    if (!GameObjectIsActive(*this)) {
        const EngineString text = FormatString(
            "Coroutine '%s' couldn't be started because the the game object '%s' is inactive!", name, GetName());
        ReportForBehaviour(text.c_str(), kReportError, this);
        return nullptr;
    }
    const ScriptingMethod method = FindMethod(name);
    if (!method) {
        ReportForBehaviour(FormatString("Coroutine '%s' couldn't be started!", name).c_str(), kReportError, this);
        return nullptr;
    }
    return InvokeMethodOrCoroutineChecked(method, argument);
}

MonoObject* MonoBehaviour::StartCoroutineByNameManaged(const char* name, MonoObject* argument)
{
    return ManagedCoroutineFor(StartCoroutineByName(name, argument));
}

Coroutine* MonoBehaviour::StartCoroutineIfEnumerator(ScriptingMethod method, MonoObject* returned)
{
    if (!method || !returned)
        return nullptr;
    MonoType* returnType = Mono().mono_signature_get_return_type(Mono().mono_method_signature(method.method));
    MonoClass* returnClass = returnType ? Mono().mono_class_from_mono_type(returnType) : nullptr;
    if (!returnClass || returnClass != GetScriptingManager()->GetCorlibClassCache().iEnumerator)
        return nullptr;
    return StartCoroutine(returned, method);
}

void MonoBehaviour::StopLinkedCoroutine(Coroutine* record)
{
    UnlinkCoroutine(record);
    record->behaviour = nullptr;
    if (Coroutine* waited = record->waitingFor) {
        waited->continueWhenFinished = nullptr;
        record->waitingFor = nullptr;
        Coroutine::Release(record);
    } else if (AsyncOperation* operation = record->asyncOperation) {
        // The hook's release is that reference: run it now and only once.
        operation->CancelCompletionCallback();
    }
}

template <typename Matches> void MonoBehaviour::StopOldestCoroutine(Matches&& matches)
{
    Coroutine* oldest = nullptr;
    for (Coroutine* record = m_Coroutines; record; record = record->next)
        if (matches(record))
            oldest = record;
    if (!oldest)
        return;
    // Held while it is stopped: the cancelled step may have been its last holder.
    ++oldest->refCount;
    // Only the stopped record's pending step goes: cancelling by name would strand the younger ones of that name.
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->CancelCallDelayed(GetInstanceID(), &Coroutine::ContinueCoroutine, &IsRecord, oldest);
    StopLinkedCoroutine(oldest);
    Coroutine::Release(oldest);
}

void MonoBehaviour::StopCoroutineByName(const char* name)
{
    if (name)
        StopOldestCoroutine(
            [name](Coroutine* record) { return StartedByMethodNamed(record, const_cast<char*>(name)); });
}

void MonoBehaviour::StopCoroutineByEnumerator(MonoObject* enumerator)
{
    if (enumerator)
        StopOldestCoroutine([enumerator](Coroutine* record) { return record->enumerator == enumerator; });
}

void MonoBehaviour::StopCoroutine(Coroutine* record)
{
    if (!record)
        return;
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->CancelCallDelayed(GetInstanceID(), &Coroutine::ContinueCoroutine, &IsRecord, record);
    StopOldestCoroutine([record](Coroutine* candidate) { return candidate == record; });
}

void MonoBehaviour::StopAllCoroutines()
{
    if (!m_Coroutines)
        return;
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->CancelCallDelayed(GetInstanceID(), &Coroutine::ContinueCoroutine, nullptr, nullptr);
    while (m_Coroutines)
        StopOldestCoroutine([](Coroutine*) { return true; });
}
