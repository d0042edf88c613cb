#include "Runtime/Renderers/GUI/GUIElement.h"

#include "Runtime/Renderers/GUI/GUITexture.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Foundation/Containers/BlockPool.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Objects/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {
GUIElementRegistry* g_GUIElementRegistry = nullptr;
BlockPool* g_GUIElementNodePool = nullptr;
bool g_GUIElementNodePoolOwned = false;

constexpr uint32_t kGUIElementNodeBubble = 32768;
// Layer 2 is drawn but never hit.
constexpr uint32_t kNoHitLayerBit = 1u << 2;

float LocalDepthOf(const GUIElement& element)
{
    const GameObject* gameObject = element.GetGameObjectPtr();
    const Transform* transform = gameObject ? gameObject->QueryTransform() : nullptr;
    return transform ? transform->GetLocalPosition().z : 0.0f;
}

// NaN sorts as minus infinity, so that the order stays a strict weak one.
float DepthKey(float depth)
{
    return std::isnan(depth) ? -std::numeric_limits<float>::infinity() : depth;
}

void SortByDepth(std::vector<GUIElementRegistry::DrawEntry>& entries)
{
    std::sort(entries.begin(), entries.end(),
              [](const GUIElementRegistry::DrawEntry& a, const GUIElementRegistry::DrawEntry& b) {
                  return DepthKey(a.depth) < DepthKey(b.depth);
              });
}

bool InLayerMask(const GUIElement& element, uint32_t mask)
{
    const uint32_t layer = element.GetGameObject().GetLayer();
    return layer < 32 && (mask & (1u << layer)) != 0;
}

void RenderCameraGUI(Camera& camera)
{
    const GameObject* gameObject = camera.GetGameObjectPtr();
    auto* layer =
        gameObject ? static_cast<GUILayer*>(gameObject->FindComponentExactClass(GUILayer::kClassID)) : nullptr;
    if (layer && layer->GetEnabled())
        layer->Render();
}
} // namespace

void* AllocateGUIElementNode(size_t size)
{
    if (!g_GUIElementNodePool) {
        g_GUIElementNodePool =
            NewWithLabel<BlockPool>(kMemPoolAlloc, false, "mempoolalloc", static_cast<uint32_t>(size),
                                    kGUIElementNodeBubble, kMemPoolAlloc, 16u);
        // The pool list frees it at shutdown; without a list (tools, tests) the registry's end does.
        g_GUIElementNodePoolOwned = g_GUIElementNodePool && !RegisterBlockPool(g_GUIElementNodePool);
    }
    return g_GUIElementNodePool && size <= g_GUIElementNodePool->GetBlockSize() ? g_GUIElementNodePool->Allocate()
                                                                                : nullptr;
}

void FreeGUIElementNode(void* block, size_t)
{
    if (g_GUIElementNodePool)
        g_GUIElementNodePool->Free(block);
}

void GUIElementRegistry::ApplyPending()
{
    if (!m_Pending.empty())
        m_DrawOrderCurrent = false;
    for (const Request& request : m_Pending) {
        if (request.add)
            m_Elements.insert(request.instanceID);
        else
            m_Elements.erase(request.instanceID);
    }
    m_Pending.clear();
}

void GUIElementRegistry::ResolveDrawOrder()
{
    m_DrawOrder.clear();
    bool allResolved = true;
    for (int instanceID : m_Elements) {
        if (GUIElement* element = PPtr<GUIElement>(instanceID).Resolve())
            m_DrawOrder.push_back({element, LocalDepthOf(*element)});
        else
            allResolved = false;
    }
    SortByDepth(m_DrawOrder);
    // Read after resolving: a load on the way may have replaced entries.
    m_DrawOrderMapChanges = InstanceIDMap::GetChangeCount();
    m_DrawOrderCurrent = allResolved;
}

const std::vector<GUIElementRegistry::DrawEntry>& GUIElementRegistry::GetDrawOrder()
{
    // A destroyed element leaves the instance-ID map, which changes its count: no kept pointer outlives its object.
    if (!m_DrawOrderCurrent || m_DrawOrderMapChanges != InstanceIDMap::GetChangeCount()) {
        ResolveDrawOrder();
        return m_DrawOrder;
    }
    bool moved = false;
    for (DrawEntry& entry : m_DrawOrder) {
        const float depth = LocalDepthOf(*entry.element);
        // By bytes, so that a NaN depth does not sort again every frame.
        if (std::memcmp(&depth, &entry.depth, sizeof depth) != 0) {
            entry.depth = depth;
            moved = true;
        }
    }
    if (moved)
        SortByDepth(m_DrawOrder);
    return m_DrawOrder;
}

GUIElementRegistry* GetGUIElementRegistry()
{
    return g_GUIElementRegistry;
}

void GUIElement::AddToManager()
{
    if (g_GUIElementRegistry)
        g_GUIElementRegistry->QueueAdd(GetInstanceID());
}

void GUIElement::RemoveFromManager()
{
    if (g_GUIElementRegistry)
        g_GUIElementRegistry->QueueRemove(GetInstanceID());
}

bool GUIElement::HitTest(const Vector2f& point, const Rectf& cameraRect)
{
    const Rectf r = GetScreenRect(cameraRect);
    return r.x <= point.x && point.x < r.x + r.width && r.y <= point.y && point.y < r.y + r.height;
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(GUIElement)

void GUIElement::RegisterClass()
{
    if (!FindClassInfo(Behaviour::kClassID))
        Behaviour::RegisterClass();
    RegisterObjectClass(kClassID, Behaviour::kClassID, "GUIElement", static_cast<int>(sizeof(GUIElement)),
                        &ProduceNothing, true, false);
}

Camera* GUILayer::GetCamera() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject ? static_cast<Camera*>(gameObject->FindComponentExactClass(Camera::kClassID)) : nullptr;
}

void GUILayer::Render()
{
    GUIElementRegistry* registry = g_GUIElementRegistry;
    if (!registry)
        return;
    registry->ApplyPending();
    Camera* camera = GetCamera();
    if (registry->GetElements().empty() || !camera)
        return;
    const std::vector<GUIElementRegistry::DrawEntry>& elements = registry->GetDrawOrder();
    const uint32_t mask = camera->GetCullingMask();
    const Rectf pixels = camera->GetPixelRect();
    GfxDevice* device = GetGfxDevice();
    const bool sRGB = device && device->GetSRGBWrite();
    if (device)
        device->SetSRGBWrite(false);
    // By index: the list is the registry's, and only this draw changes it, before the loop.
    for (size_t i = 0; i < elements.size(); ++i) {
        GUIElement* element = elements[i].element;
        if (element->GetGameObjectPtr() && InLayerMask(*element, mask))
            element->RenderGUIElement(pixels);
    }
    if (device)
        device->SetSRGBWrite(sRGB);
}

GUIElement* GUILayer::HitTest(const Vector2f& screenPosition)
{
    Camera* camera = GetCamera();
    GUIElementRegistry* registry = g_GUIElementRegistry;
    if (!camera || !registry)
        return nullptr;
    const Vector3f viewport =
        camera->ScreenToViewportPoint(Vector3f(screenPosition.x, screenPosition.y, camera->GetNear()));
    if (!(viewport.x >= 0.0f && viewport.x < 1.0f && viewport.y >= 0.0f && viewport.y < 1.0f))
        return nullptr;
    // The point scales by the whole screen, the rectangles by the camera's pixels.
    const Rectf screen = GetCameraOrScreenPixelRect(nullptr);
    const Vector2f point(viewport.x * screen.width, viewport.y * screen.height);
    const Rectf pixels = camera->GetPixelRect();
    const uint32_t mask = camera->GetCullingMask() & ~kNoHitLayerBit;
    GUIElement* best = nullptr;
    float bestZ = -std::numeric_limits<float>::infinity();
    for (int instanceID : registry->GetElements()) {
        GUIElement* element = PPtr<GUIElement>(instanceID).Resolve();
        if (!element || !element->GetGameObjectPtr() || !InLayerMask(*element, mask))
            continue;
        const float z = LocalDepthOf(*element);
        if (element->HitTest(point, pixels) && (z > bestZ || !best)) {
            best = element;
            bestZ = z;
        }
    }
    return best;
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(GUILayer)

void GUILayer::RegisterClass()
{
    RegisterDerivedClass<GUILayer, Behaviour>("GUILayer", false);
}

void GUILayer::InitializeClass()
{
    if (!g_GUIElementRegistry)
        g_GUIElementRegistry = new GUIElementRegistry();
    SetCameraGUIHook(&RenderCameraGUI);
}

void GUILayer::CleanupClass()
{
    SetCameraGUIHook(nullptr);
    delete g_GUIElementRegistry;
    g_GUIElementRegistry = nullptr;
    if (g_GUIElementNodePoolOwned)
        DeleteWithLabel(g_GUIElementNodePool, kMemPoolAlloc);
    // A pool the list owns goes with the list at shutdown.
    g_GUIElementNodePool = g_GUIElementNodePoolOwned ? nullptr : g_GUIElementNodePool;
    g_GUIElementNodePoolOwned = false;
}

void RegisterGUIElementClassCallbacks()
{
    RegisterClassCallbacks(GUIElement::kClassID, &GUIElement::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(GUILayer::kClassID, &GUILayer::RegisterClass, &GUILayer::InitializeClass, nullptr,
                           &GUILayer::CleanupClass);
    RegisterGUITextureClassCallbacks();
}
