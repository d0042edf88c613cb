// Reads a network view (class 148) from arbitrary bytes in both byte orders and applies state messages made of the
// same bytes to it, first with what it read as its observed object and then observing each kind in turn: a
// Transform, a rigid body (13 floats through a stand-in physics module), an animation (through a stand-in state
// provider whose state count the first bytes choose, up to past the stack buffer), a script behaviour, a class that
// cannot be synchronised and nothing; each in both modes, as an initial state and as an update. Reads never run past
// the stream, a rigid body or an animation is written only with whole states of its own count, and the view's
// group stays within 0 to 31.
#include "fuzz/FuzzGameObjects.h"
#include "fuzz/FuzzSupport.h"

#include "Platform/PeerLayer/BitStream.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Foundation/Utilities/PhysicsModuleInterface.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"

#include <cmath>

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Components of the classes the networking reaches only by class ID.
template <int ID> class StandIn : public Component
{
public:
    static constexpr int kClassID = ID;
    StandIn(int label, ObjectCreationMode mode) : Component(label, mode) {}
    int GetClassIDVirtual() const override { return ID; }
};

void RegisterStandIns()
{
    RegisterObjectClass(54, Component::kClassID, "Rigidbody", sizeof(StandIn<54>), &ProduceInstance<StandIn<54>>, false,
                        false);
    RegisterObjectClass(111, Component::kClassID, "Animation", sizeof(StandIn<111>), &ProduceInstance<StandIn<111>>,
                        false, false);
    RegisterObjectClass(114, Component::kClassID, "MonoBehaviour", sizeof(StandIn<114>), &ProduceInstance<StandIn<114>>,
                        false, false);
}

void RegisterViewClasses()
{
    RegisterNetworkClassCallbacks();
    RegisterClassCallbacks(54, &RegisterStandIns, nullptr, nullptr, nullptr);
}

class CountingPhysics : public PhysicsModuleInterface
{
public:
    void SetRigidbodyState(Component&, const float*) override { ++writes; }
    void GetRigidbodyState(Component&, float* state) override
    {
        for (int i = 0; i < 13; ++i)
            state[i] = 0.0f;
    }
    Vector3f GetRigidbodyVelocity(Component&) override { return Vector3f(0, 0, 0); }
    Vector3f GetGravity() override { return Vector3f(0, 0, 0); }
    void SetCapsuleColliderHeight(Component&, float) override {}
    PhysicsMeshHandle CreateCollisionMesh(Mesh*, bool, const Matrix4x4f&, int) override { return 0; }
    void ReleasePhysicsObject(PhysicsMeshHandle) override {}
    PhysicsMeshHandle CreateMeshFromCookedData(bool, const void*, int) override { return 0; }
    int writes = 0;
};

class CountingAnimations : public AnimationStateSyncProvider
{
public:
    int32_t GetStateCount(Animation&) override { return count; }
    void ReadStates(Animation&, AnimationStateSyncRecord* records, int32_t n) override
    {
        Check(n == count);
        for (int32_t i = 0; i < n; ++i)
            records[i] = AnimationStateSyncRecord{1, 0.5f, 0.25f};
    }
    void WriteStates(Animation&, const AnimationStateSyncRecord* records, int32_t n) override
    {
        Check(n == count);
        for (int32_t i = 0; i < n; ++i)
            Check(records[i].enabled <= 1);
    }
    int32_t count = 0;
};

struct Observed
{
    GameObject* holder = nullptr;
    Component* kinds[6] = {};
};

Observed& ObservedOnce()
{
    static Observed observed = [] {
        Observed made;
        made.holder = MakeFuzzGameObject("Viewed", nullptr);
        made.kinds[0] = made.holder->QueryTransform();
        const int classes[] = {54, 111, 114, NetworkView::kClassID};
        for (int i = 0; i < 4; ++i) {
            auto* component =
                static_cast<Component*>(ProduceObject(classes[i], 0, kMemBaseObject, ObjectCreationMode::Default));
            made.holder->AddComponentInternal(component);
            made.kinds[i + 1] = component;
        }
        made.kinds[5] = nullptr;
        return made;
    }();
    return observed;
}

CountingPhysics g_Physics;
CountingAnimations g_Animations;

void Apply(NetworkView& view, const uint8_t* data, size_t size, uint8_t messageID)
{
    BitStream stream(data, size);
    NetworkMessageInfo info;
    info.viewID = view.GetViewID();
    view.ReceiveState(stream, info, messageID);
    Check(stream.GetReadOffset() <= stream.GetNumberOfBitsUsed());
}

void Exercise(NetworkView& view, const uint8_t* data, size_t size, int32_t group)
{
    DetachStoredComponent(view);
    // What it read: whatever object the stored reference names, or none.
    Apply(view, data, size, NET_STATE_FULL);
    Apply(view, data, size, NET_STATE_CHANGE);
    view.SetGroup(group);
    Check(view.GetGroup() >= 0 && view.GetGroup() <= 31);
    for (Component* kind : ObservedOnce().kinds)
        for (int32_t mode : {NetworkView::kReliableDeltaCompressed, NetworkView::kUnreliable}) {
            view.SetObserved(kind);
            view.SetStateSynchronization(mode);
            Apply(view, data, size, NET_STATE_CHANGE);
            Apply(view, data, size, NET_STATE_FULL);
            Apply(view, data + size / 2, size - size / 2, NET_STATE_CHANGE);
        }
    view.SetObserved(nullptr);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterViewClasses);
    SetPhysicsModuleInterface(&g_Physics);
    SetAnimationStateSyncProvider(&g_Animations);
    FuzzInput input(data, size);
    g_Animations.count = static_cast<int32_t>(input.TakeSize(400));
    const int32_t group = static_cast<int32_t>(input.TakeSize(0xFFFF)) - 0x8000;
    ReadObjectInBothByteOrders<NetworkView>(NetworkView::kClassID, input.Rest(), input.RestSize(),
                                            [&](NetworkView& view) { Exercise(view, data, size, group); });
    return 0;
}
