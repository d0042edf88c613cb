// Internal calls of OrbelEngine.AsyncOperation, a pointer wrapper: its m_Ptr field holds one reference to the
// native operation, dropped by the finalizer.
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Mono/ApplicationScriptBindings.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Objects/AsyncOperation.h"

namespace {
MonoClassField* AsyncOperation_PointerField()
{
    MonoClass* klass = GetCommonScriptingClasses().asyncOperation;
    return klass ? Mono().mono_class_get_field_from_name(klass, "m_Ptr") : nullptr;
}

AsyncOperation* AsyncOperation_Peek(MonoObject* self)
{
    MonoClassField* field = AsyncOperation_PointerField();
    AsyncOperation* operation = nullptr;
    if (self && field)
        Mono().mono_field_get_value(self, field, &operation);
    return operation;
}

// A disposed or finished wrapper holds no pointer.
AsyncOperation& AsyncOperation_Ref(MonoObject* self)
{
    return ScriptingHandleRef(AsyncOperation_Peek(self));
}

void AsyncOperation_InternalDestroy(MonoObject* self)
{
    MonoClassField* field = AsyncOperation_PointerField();
    AsyncOperation* operation = AsyncOperation_Peek(self);
    if (!operation || !field)
        return;
    AsyncOperation* none = nullptr;
    Mono().mono_field_set_value(self, field, &none);
    operation->Release();
}

int32_t AsyncOperation_get_isDone(MonoObject* self)
{
    return AsyncOperation_Ref(self).IsDone();
}

float AsyncOperation_get_progress(MonoObject* self)
{
    return AsyncOperation_Ref(self).GetProgress();
}

int32_t AsyncOperation_get_priority(MonoObject* self)
{
    return AsyncOperation_Ref(self).GetPriority();
}

void AsyncOperation_set_priority(MonoObject* self, int32_t priority)
{
    AsyncOperation& operation = AsyncOperation_Ref(self);
    if (priority < 0) {
        ORBEL_ERROR("Priority can't be set to negative value");
        priority = 0;
    }
    operation.SetPriority(priority);
}

int32_t AsyncOperation_get_allowSceneActivation(MonoObject* self)
{
    return AsyncOperation_Ref(self).GetAllowSceneActivation();
}

void AsyncOperation_set_allowSceneActivation(MonoObject* self, int32_t allow)
{
    AsyncOperation_Ref(self).SetAllowSceneActivation(ScriptingBoolArg(allow));
}

const char* const kAsyncOperationNames[] = {
    "OrbelEngine.AsyncOperation::InternalDestroy",
    "OrbelEngine.AsyncOperation::get_isDone",
    "OrbelEngine.AsyncOperation::get_progress",
    "OrbelEngine.AsyncOperation::get_priority",
    "OrbelEngine.AsyncOperation::set_priority",
    "OrbelEngine.AsyncOperation::get_allowSceneActivation",
    "OrbelEngine.AsyncOperation::set_allowSceneActivation",
    nullptr,
};

const void* const kAsyncOperationFunctions[] = {
    reinterpret_cast<const void*>(&AsyncOperation_InternalDestroy),
    reinterpret_cast<const void*>(&AsyncOperation_get_isDone),
    reinterpret_cast<const void*>(&AsyncOperation_get_progress),
    reinterpret_cast<const void*>(&AsyncOperation_get_priority),
    reinterpret_cast<const void*>(&AsyncOperation_set_priority),
    reinterpret_cast<const void*>(&AsyncOperation_get_allowSceneActivation),
    reinterpret_cast<const void*>(&AsyncOperation_set_allowSceneActivation),
};
static_assert(sizeof(kAsyncOperationNames) / sizeof(kAsyncOperationNames[0]) ==
                  sizeof(kAsyncOperationFunctions) / sizeof(kAsyncOperationFunctions[0]) + 1,
              "one function per name");
} // namespace

MonoObject* NewAsyncOperationWrapper(AsyncOperation* operation)
{
    return NewAsyncOperationWrapperOfClass(operation, GetCommonScriptingClasses().asyncOperation);
}

MonoObject* NewAsyncOperationWrapperOfClass(AsyncOperation* operation, MonoClass* klass)
{
    if (!operation)
        return nullptr;
    MonoClassField* field = klass ? AsyncOperation_PointerField() : nullptr;
    MonoObject* wrapper = field ? Mono().mono_object_new(Mono().mono_domain_get(), klass) : nullptr;
    if (!wrapper) {
        operation->Release();
        return nullptr;
    }
    Mono().mono_field_set_value(wrapper, field, &operation);
    return wrapper;
}

void RegisterAsyncOperationBindings()
{
    RegisterInternalCallFamily(kAsyncOperationNames, kAsyncOperationFunctions);
}
