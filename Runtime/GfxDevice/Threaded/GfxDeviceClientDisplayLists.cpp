// The client's display lists: recording into context 1, and replaying a list with the current values patched in.
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/GfxDisplayList.h"

#include <algorithm>

bool GfxDeviceClient::BeginDisplayListRecording()
{
    // One recording at a time: a pass applied inside another's recording is simply recorded with it.
    if (m_RecordingDepth > 0)
        return false;
    ++m_RecordingDepth;
    DisplayListRecordingContext& previous = *m_CurrentContext;
    DisplayListRecordingContext& context = m_Contexts[1];
    std::copy(std::begin(previous.stageActive), std::end(previous.stageActive), std::begin(context.stageActive));
    context.shadersSet = false;
    context.stencilRef = 0;
    context.notReusable = false;
    m_CurrentContext = &context;
    m_CurrentStream = &context.stream;
    m_Queueing = true;
    return true;
}

bool GfxDeviceClient::EndDisplayListRecording(DisplayList** displayList, bool)
{
    if (displayList)
        *displayList = nullptr;
    if (m_RecordingDepth == 0)
        return false;
    DisplayListRecordingContext& context = m_Contexts[1];
    BeginGfxCommand<kGfxCmdEndDisplayList>(context.stream);
    const bool notReusable = context.notReusable;
    auto* list = new GfxDisplayList(*this, context.stream.GetBuffer(), context.stream.GetDataSize(), context.patches);
    list->shadersSet = context.shadersSet;
    std::copy(std::begin(context.stageActive), std::end(context.stageActive), std::begin(list->stageActive));
    list->stencilRef = context.stencilRef;
    list->innerLists.swap(m_RecordingInnerLists);
    m_RecordingInnerLists.clear();

    context.notReusable = false;
    context.shadersSet = false;
    std::fill(std::begin(context.stageActive), std::end(context.stageActive), uint8_t(0));
    context.stencilRef = 0;
    context.stream.ResetPositions();
    for (dynamic_array<DisplayListPatch>* patches :
         {&context.patches.floats, &context.patches.vectors, &context.patches.matrices, &context.patches.textures,
          &context.patches.buffers})
        patches->clear();

    --m_RecordingDepth;
    m_Queueing = m_Threaded && m_OwnershipCount == 0;
    m_CurrentContext = &m_Contexts[0];
    m_CurrentStream = m_Worker->IsStopped() ? &m_DiscardStream : &m_Contexts[0].stream;

    // The recorded work happens now, with the values it was recorded with.
    list->Call(nullptr);
    if (notReusable || !displayList) {
        list->Release();
        return false;
    }
    *displayList = list;
    return true;
}

void GfxDeviceClient::CallDisplayList(GfxDisplayList& list, const ShaderPropertySheet* sheet)
{
    if (m_Queueing) {
        // The worker drops this reference at the list's EndDisplayList; a recording keeps its own for the list
        // it becomes, and the worker takes one per replay of it.
        list.AddRef();
        if (m_RecordingDepth > 0)
            m_RecordingInnerLists.push_back(&list);
        Begin<kGfxCmdCallDisplayList>().Pointer(&list);
        list.WritePatchValues(Stream(), sheet);
    } else {
        list.ApplyPatchesInPlace(sheet);
        m_Worker->ExecuteDisplayList(list);
    }
    if (list.shadersSet)
        std::copy(std::begin(list.stageActive), std::end(list.stageActive), std::begin(m_CurrentContext->stageActive));
    SetStencilRef(list.stencilRef);
}
