#include "Runtime/CommandBuffer/CommandBufferHandles.h"

#include "Runtime/CommandBuffer/CommandBufferLists.h"
#include "Runtime/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptWrappedTransfer.h"
#include "Runtime/Mono/ScriptingObjects.h"

RenderingCommandBuffer* CommandBufferOfHandle(MonoObject* handle)
{
    return handle ? GetWrappedNative<RenderingCommandBuffer>(handle) : nullptr;
}

MonoArray* NewCommandBufferHandleArray(const CommandBufferLists& lists, int event)
{
    MonoClass* klass = GetCommonScriptingClasses().commandBuffer;
    if (!klass)
        return nullptr;
    const dynamic_array<RenderingCommandBuffer*>* list = lists.IsValidEvent(event) ? lists.Get(event) : nullptr;
    const size_t count = list ? list->size() : 0;
    MonoArray* array = NewScriptingArray(klass, count);
    if (!array)
        return nullptr;
    for (size_t index = 0; index < count; ++index) {
        // No constructor runs: it would make a buffer of its own.
        MonoObject* handle = Mono().mono_object_new(Mono().mono_domain_get(), klass);
        if (!handle)
            return array;
        RenderingCommandBuffer* buffer = (*list)[index];
        buffer->AddRef();
        SetWrappedNativePointer(handle, buffer);
        StoreScriptingReference(ScriptingArrayElements(array) + index * sizeof(MonoObject*), handle);
    }
    return array;
}
