#include "Runtime/Renderers/GUI/GUIElement.h"

#include "Runtime/Renderers/GUI/GUITexture.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Foundation/Containers/BlockPool.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Objects/Transform.h"

#include <algorithm>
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
    const Transform* transform = element.GetGameObject().QueryTransform();
    return transform ? transform->GetLocalPosition().z : 0.0f;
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
    for (const Request& request : m_Pending) {
        if (request.add)
            m_Elements.insert(request.instanceID);
        else
            m_Elements.erase(request.instanceID);
    }
    m_Pending.clear();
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
    std::vector<GUIElement*> elements;
    elements.reserve(registry->GetElements().size());
    for (int instanceID : registry->GetElements())
        if (GUIElement* element = PPtr<GUIElement>(instanceID).Resolve())
            elements.push_back(element);
    std::sort(elements.begin(), elements.end(),
              [](const GUIElement* a, const GUIElement* b) { return LocalDepthOf(*a) < LocalDepthOf(*b); });
    const uint32_t mask = camera->GetCullingMask();
    const Rectf pixels = camera->GetPixelRect();
    GfxDevice* device = GetGfxDevice();
    const bool sRGB = device && device->GetSRGBWrite();
    if (device)
        device->SetSRGBWrite(false);
    for (GUIElement* element : elements)
        if (element->GetGameObjectPtr() && InLayerMask(*element, mask))
            element->RenderGUIElement(pixels);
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
