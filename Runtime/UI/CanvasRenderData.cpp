#include "Runtime/UI/CanvasRenderData.h"

#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/UI/Canvas.h"

#include <cmath>

void CanvasRenderElement::SetMesh(MeshGeometryData* data)
{
    if (data)
        data->AddRef();
    if (meshData)
        meshData->Release();
    meshData = data;
}

void CanvasRenderElement::UpdateCanvasBounds()
{
    canvasBounds = localBounds.IsValid() ? TransformMinMaxAABB(localBounds, localToCanvas) : MinMaxBounds();
    const Vector3f& lo = canvasBounds.m_Min;
    const Vector3f& hi = canvasBounds.m_Max;
    rectMin[0] = lo.x;
    rectMin[1] = lo.y;
    rectMin[2] = -hi.x;
    rectMin[3] = -hi.y;
    rectMax[0] = hi.x;
    rectMax[1] = hi.y;
    rectMax[2] = -lo.x;
    rectMax[3] = -lo.y;
    isFlat = std::fabs(lo.z) <= 0.001f && std::fabs(hi.z) <= 0.001f;
}

CanvasRenderData::CanvasRenderData() : elementPointers(kMemDynamicArray), elements(kMemDynamicArray)
{
}

CanvasRenderData::~CanvasRenderData()
{
    Release();
}

void CanvasRenderData::Register(CanvasRendererHandle& handle)
{
    handle.renderData = this;
    handle.elementIndex = static_cast<int32_t>(elements.size());
    handle.listPosition = static_cast<int32_t>(elementPointers.size());
    AppendElement();
    elementPointers.push_back(&handle);
    SetDirty(kCanvasGeometryDirty | kCanvasElementsDirty);
}

void CanvasRenderData::WaitForBatchJobs()
{
    // The instruction jobs read the elements until the batch job is done.
    if (owner)
        WaitForJobTicket(owner->GetBatchData().jobTicket);
}

CanvasRenderElement& CanvasRenderData::AppendElement()
{
    WaitForBatchJobs();
    elements.push_back(CanvasRenderElement());
    CanvasRenderElement& element = elements.back();
    return element;
}

CanvasRenderElement* CanvasRenderData::ElementOf(const CanvasRendererHandle& handle)
{
    if (handle.renderData != this || handle.elementIndex < 0 ||
        static_cast<size_t>(handle.elementIndex) >= elements.size())
        return nullptr;
    return &elements[static_cast<size_t>(handle.elementIndex)];
}

void CanvasRenderData::ReleaseHandle(CanvasRendererHandle& handle)
{
    if (handle.renderData != this)
        return;
    WaitForBatchJobs();
    if (CanvasRenderElement* element = ElementOf(handle))
        element->ReleaseMesh();
    if (handle.listPosition >= 0 && static_cast<size_t>(handle.listPosition) < elementPointers.size() &&
        elementPointers[static_cast<size_t>(handle.listPosition)] == &handle)
        elementPointers[static_cast<size_t>(handle.listPosition)] = nullptr;
    handle.Reset();
    SetDirty(kCanvasGeometryDirty | kCanvasElementsDirty);
}

void CanvasRenderData::Clear()
{
    WaitForBatchJobs();
    for (CanvasRendererHandle* handle : elementPointers)
        if (handle && handle->renderData == this)
            handle->Reset();
    for (CanvasRenderElement& element : elements)
        element.ReleaseMesh();
    elementPointers.resize_uninitialized(0);
    elements.resize_uninitialized(0);
    vertexTotal = 0;
    indexTotal = 0;
}

void CanvasRenderData::Release()
{
    Clear();
    elementPointers.clear_dealloc();
    elements.clear_dealloc();
}
