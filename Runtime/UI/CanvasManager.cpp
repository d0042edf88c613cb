#include "Runtime/UI/CanvasManager.h"

#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/HierarchyWalk.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasRenderer.h"

namespace {
CanvasManager* g_CanvasManager = nullptr;

bool RootCanvasLess(const Canvas* a, const Canvas* b)
{
    const int mode = a->GetRenderMode();
    if (mode != b->GetRenderMode())
        return false;
    if (mode == kCanvasScreenSpaceOverlay)
        return a->GetSortingOrder() < b->GetSortingOrder();
    if (mode == kCanvasScreenSpaceCamera)
        return a->GetPlaneDistance() > b->GetPlaneDistance();
    return false;
}
} // namespace

CanvasManager* GetCanvasManager()
{
    return g_CanvasManager;
}

void CreateCanvasManager()
{
    if (!g_CanvasManager)
        g_CanvasManager = NewWithLabel<CanvasManager>(kMemRenderer);
}

void DestroyCanvasManager()
{
    DeleteWithLabel(g_CanvasManager, kMemRenderer);
    g_CanvasManager = nullptr;
}

bool CanvasManager::IsRootListed(const Canvas& canvas) const
{
    for (const Canvas* root : m_RootCanvases)
        if (root == &canvas)
            return true;
    return false;
}

void CanvasManager::AddRootCanvas(Canvas& canvas)
{
    if (IsRootListed(canvas))
        return;
    if (canvas.GetRenderMode() == kCanvasScreenSpaceOverlay) {
        const int order = canvas.GetSortingOrder();
        for (size_t i = 0; i < m_RootCanvases.size(); ++i) {
            if (m_RootCanvases[i]->GetSortingOrder() > order) {
                m_RootCanvases.insert(m_RootCanvases.begin() + static_cast<std::ptrdiff_t>(i), &canvas);
                return;
            }
        }
    }
    m_RootCanvases.push_back(&canvas);
}

void CanvasManager::RemoveRootCanvas(Canvas& canvas)
{
    for (size_t i = 0; i < m_RootCanvases.size(); ++i) {
        if (m_RootCanvases[i] == &canvas) {
            m_RootCanvases.erase(m_RootCanvases.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    // Drops the pending set even when the canvas only changes place (reparent, override off, consistency check):
    // those paths mark the elements dirty, and the rebuild registers every renderer again, which re-queues it.
    ForgetCanvas(canvas);
}

void CanvasManager::SortRootCanvases()
{
    // Insertion sort: the order leaves canvases of different modes unordered, which a library sort may not take.
    for (size_t i = 1; i < m_RootCanvases.size(); ++i) {
        Canvas* moving = m_RootCanvases[i];
        size_t j = i;
        while (j > 0 && RootCanvasLess(moving, m_RootCanvases[j - 1])) {
            m_RootCanvases[j] = m_RootCanvases[j - 1];
            --j;
        }
        m_RootCanvases[j] = moving;
    }
}

int CanvasManager::GetRenderOrder(const Canvas& canvas) const
{
    for (size_t i = 0; i < m_RootCanvases.size(); ++i)
        if (m_RootCanvases[i] == &canvas)
            return static_cast<int>(i);
    return static_cast<int>(m_RootCanvases.size());
}

void CanvasManager::MarkAllForRebuild()
{
    InlineStack<Canvas*> stack;
    for (Canvas* root : m_RootCanvases)
        stack.Push(root);
    size_t visits = 0;
    while (!stack.Empty() && visits++ < 1000000) {
        Canvas* canvas = stack.Top();
        stack.Pop();
        canvas->SetDirty(kCanvasElementsDirty);
        for (Canvas* child : canvas->GetChildCanvases())
            stack.Push(child);
    }
}

void CanvasManager::AddDirtyRenderer(Canvas* canvas, CanvasRenderer& renderer)
{
    if (!canvas || renderer.m_QueuedIn == canvas)
        return;
    GameObject* gameObject = canvas->GetGameObjectPtr();
    if (!gameObject || !gameObject->IsActive())
        return;
    if (renderer.m_QueuedIn)
        RemoveDirtyRenderer(renderer.m_QueuedIn, renderer);
    canvas->GetPendingRenderers().push_back(&renderer);
    renderer.m_QueuedIn = canvas;
}

void CanvasManager::RemoveDirtyRenderer(Canvas* canvas, CanvasRenderer& renderer)
{
    if (!canvas || renderer.m_QueuedIn != canvas)
        return;
    dynamic_array<CanvasRenderer*>& pending = canvas->GetPendingRenderers();
    for (size_t i = 0; i < pending.size(); ++i) {
        if (pending[i] == &renderer) {
            pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    renderer.m_QueuedIn = nullptr;
}

void CanvasManager::SyncDirtyRenderers(Canvas& canvas)
{
    // A sync never queues, so the list stays as it is during the walk.
    dynamic_array<CanvasRenderer*>& pending = canvas.GetPendingRenderers();
    for (CanvasRenderer* renderer : pending) {
        renderer->m_QueuedIn = nullptr;
        renderer->SyncDirtyState();
    }
    pending.clear();
}

void CanvasManager::ForgetCanvas(Canvas& canvas)
{
    dynamic_array<CanvasRenderer*>& pending = canvas.GetPendingRenderers();
    for (CanvasRenderer* renderer : pending)
        if (renderer->m_QueuedIn == &canvas)
            renderer->m_QueuedIn = nullptr;
    pending.clear();
}
