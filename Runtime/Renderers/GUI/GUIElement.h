#pragma once

#include "Runtime/Foundation/Math/Rectf.h"
#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Objects/Behaviour.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

class Camera;

// A legacy screen-space element placed by its transform in viewport units (class ID 133, abstract). While
// enabled on an active game object it is in the GUI element registry, from the next GUI layer draw on.
class GUIElement : public Behaviour
{
public:
    static constexpr int kClassID = 133;

    GUIElement(int label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    void AddToManager() override;
    void RemoveFromManager() override;

    // Draws the element into the camera's viewport (pixels from its lower left corner).
    virtual void RenderGUIElement(const Rectf& cameraRect) = 0;
    // The element's rectangle in pixels from the lower left corner of the camera's viewport.
    virtual Rectf GetScreenRect(const Rectf& cameraRect) = 0;
    // Left and bottom edges inside, right and top outside.
    bool HitTest(const Vector2f& point, const Rectf& cameraRect);

    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer) { Behaviour::Transfer(transfer); }
};

// Set nodes come from a pool of node-sized blocks ("mempoolalloc"), so that registering costs no general
// allocation.
template <typename T> struct GUIElementNodeAllocator
{
    using value_type = T;
    GUIElementNodeAllocator() noexcept = default;
    template <typename U> GUIElementNodeAllocator(const GUIElementNodeAllocator<U>&) noexcept {}
    T* allocate(size_t count);
    void deallocate(T* block, size_t count) noexcept;
    template <typename U> bool operator==(const GUIElementNodeAllocator<U>&) const noexcept { return true; }
};
void* AllocateGUIElementNode(size_t size);
void FreeGUIElementNode(void* block, size_t size);

template <typename T> T* GUIElementNodeAllocator<T>::allocate(size_t count)
{
    void* block = AllocateGUIElementNode(count * sizeof(T));
    if (!block)
        throw std::bad_alloc();
    return static_cast<T*>(block);
}

template <typename T> void GUIElementNodeAllocator<T>::deallocate(T* block, size_t count) noexcept
{
    FreeGUIElementNode(block, count * sizeof(T));
}

// The registered elements by instance ID (ascending: run-time objects first) and the requests not applied yet.
class GUIElementRegistry
{
public:
    using ElementSet = std::set<int, std::less<int>, GUIElementNodeAllocator<int>>;

    void QueueAdd(int instanceID) { m_Pending.push_back({true, instanceID}); }
    void QueueRemove(int instanceID) { m_Pending.push_back({false, instanceID}); }
    // Applies the requests in arrival order: an add then a remove of one element leaves it out, the reverse in.
    void ApplyPending();

    const ElementSet& GetElements() const { return m_Elements; }
    size_t GetPendingCount() const { return m_Pending.size(); }

    struct DrawEntry
    {
        GUIElement* element;
        float depth;
    };
    // The elements resolved and sorted back to front by local z. Kept between draws: resolved again when the set
    // or the instance-ID map changed (or an ID did not resolve last time), sorted again only when a depth moved.
    const std::vector<DrawEntry>& GetDrawOrder();

private:
    struct Request
    {
        bool add;
        int instanceID;
    };
    void ResolveDrawOrder();

    ElementSet m_Elements;
    std::vector<Request> m_Pending;
    std::vector<DrawEntry> m_DrawOrder;
    uint64_t m_DrawOrderMapChanges = 0;
    bool m_DrawOrderCurrent = false;
};

// Null before the GUI layer class starts and after it ends.
GUIElementRegistry* GetGUIElementRegistry();

// Draws the registered elements of the layers its camera renders, back to front by local z, after the camera's
// image filters (class ID 92), and answers which element is under a screen point.
class GUILayer : public Behaviour
{
public:
    static constexpr int kClassID = 92;

    GUILayer(int label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    int GetClassIDVirtual() const override { return kClassID; }

    void AddToManager() override {}
    void RemoveFromManager() override {}

    void Render();
    // The topmost element under the screen position (pixels), null outside the camera's viewport or over none.
    GUIElement* HitTest(const Vector2f& screenPosition);

    static void RegisterClass();
    static void InitializeClass();
    static void CleanupClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer) { Behaviour::Transfer(transfer); }

private:
    Camera* GetCamera() const;
};

void RegisterGUIElementClassCallbacks();
// The "GUI elements" family: the rectangle offsets' calls, the elements' screen rectangles and hit tests, the GUI
// textures' values and the layers' hit test.
void RegisterGUIElementBindings();
