#pragma once

#include "Runtime/Mono/MonoTypes.h"

class CommandBufferLists;
class RenderingCommandBuffer;

// The native buffer behind a managed CommandBuffer handle; null for a null or released handle.
RenderingCommandBuffer* CommandBufferOfHandle(MonoObject* handle);

// A new managed handle for each buffer of the event's list, each holding a reference of its own; an empty array
// for an event outside the lists. Null only when the runtime cannot make the array.
MonoArray* NewCommandBufferHandleArray(const CommandBufferLists& lists, int event);
