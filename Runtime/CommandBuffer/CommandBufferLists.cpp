#include "Runtime/CommandBuffer/CommandBufferLists.h"

#include "Runtime/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"

CommandBufferLists::CommandBufferLists(int eventCount)
    : m_EventCount(eventCount), m_Lists(new dynamic_array<RenderingCommandBuffer*>[size_t(eventCount)])
{
}

CommandBufferLists::CommandBufferLists(const CommandBufferLists& other) : CommandBufferLists(other.m_EventCount)
{
    for (int event = 0; event < m_EventCount; ++event)
        for (const RenderingCommandBuffer* buffer : other.m_Lists[event])
            m_Lists[event].push_back(new RenderingCommandBuffer(*buffer));
}

CommandBufferLists::~CommandBufferLists()
{
    RemoveAll();
    delete[] m_Lists;
}

void CommandBufferLists::Add(int event, RenderingCommandBuffer* buffer)
{
    if (!buffer) {
        ORBEL_ERROR("A null command buffer was passed to Camera.AddCommandBuffer");
        return;
    }
    if (!IsValidEvent(event))
        return;
    buffer->AddRef();
    m_Lists[event].push_back(buffer);
}

void CommandBufferLists::Remove(int event, RenderingCommandBuffer* buffer)
{
    if (!IsValidEvent(event))
        return;
    dynamic_array<RenderingCommandBuffer*>& list = m_Lists[event];
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] == buffer)
            buffer->Release();
        else
            list[kept++] = list[i];
    }
    list.resize_uninitialized(kept);
}

void CommandBufferLists::RemoveEvent(int event)
{
    if (!IsValidEvent(event))
        return;
    for (RenderingCommandBuffer* buffer : m_Lists[event])
        buffer->Release();
    m_Lists[event].clear_dealloc();
}

void CommandBufferLists::RemoveAll()
{
    for (int event = 0; event < m_EventCount; ++event)
        RemoveEvent(event);
}

const dynamic_array<RenderingCommandBuffer*>* CommandBufferLists::Get(int event) const
{
    return IsValidEvent(event) ? &m_Lists[event] : nullptr;
}

int CommandBufferLists::Count() const
{
    size_t count = 0;
    for (int event = 0; event < m_EventCount; ++event)
        count += m_Lists[event].size();
    return static_cast<int>(count);
}

void CommandBufferLists::Execute(int event, ShaderPassContext& context) const
{
    if (!IsValidEvent(event))
        return;
    // A buffer's run may add to or remove from this list (a plug-in callback): each buffer is held meanwhile and
    // the list is read by index.
    const dynamic_array<RenderingCommandBuffer*>& list = m_Lists[event];
    for (size_t i = 0; i < list.size(); ++i) {
        RenderingCommandBuffer* buffer = list[i];
        buffer->AddRef();
        buffer->Execute(context);
        buffer->Release();
    }
}

void CommandBufferLists::ReleaseTemporaryTextures() const
{
    for (int event = 0; event < m_EventCount; ++event)
        for (RenderingCommandBuffer* buffer : m_Lists[event])
            buffer->ReleaseTemporaryTextures();
}
