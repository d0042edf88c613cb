// A small 2D scene whose component lists the input damages, loaded as a scene file's objects are: a puck (a body and
// two colliders) and a ledge (a collider) are made unread, the input writes each game object's stored component
// list (entries naming any of the scene's components, nothing, an object that is not there, with any class ID) and
// gives each component its game object (either, or none), then the loader's consistency pass and after-load steps
// run over the group and the world steps. Whatever the lists said, afterwards every entry resolves, names its own
// class and a component whose game object lists it, no component is listed twice, and everything goes again.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

#include <algorithm>
#include <vector>

namespace {
constexpr size_t kMaxEntries = 8;
// An instance ID no object has: the entry resolves to nothing, as one naming a file that is not there does.
constexpr int32_t kUnknownInstanceID = 0x7FFFFFF0;
constexpr int kClasses[] = {
    Transform::kClassID, Rigidbody2D::kClassID, CircleCollider2D::kClassID, BoxCollider2D::kClassID, 17, 0};

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

template <typename T> T* MakeUnread()
{
    return static_cast<T*>(ProduceObject(T::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
}

void Put32(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(uint8_t(value >> shift));
}

// The stored form of a game object named "G" (active) with the entries as (class ID, instance ID); references are
// stored as instance IDs, as a read from memory resolves them.
dynamic_array<uint8_t> StoredGameObject(const std::vector<std::pair<int32_t, int32_t>>& entries)
{
    std::vector<uint8_t> bytes;
    Put32(bytes, uint32_t(entries.size()));
    for (const auto& [classID, instanceID] : entries) {
        Put32(bytes, uint32_t(classID));
        Put32(bytes, uint32_t(instanceID));
        Put32(bytes, 0);
        Put32(bytes, 0);
    }
    Put32(bytes, 0); // layer
    Put32(bytes, 1);
    bytes.insert(bytes.end(), {'G', 0, 0, 0});
    bytes.insert(bytes.end(), {0, 0, 1}); // tag, active
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    stored.assign(bytes.data(), bytes.data() + bytes.size());
    return stored;
}

void CheckRepaired(const GameObject& gameObject)
{
    std::vector<const Component*> seen;
    for (size_t index = 0; index < gameObject.GetComponentCount(); ++index) {
        const Component* component = gameObject.GetComponentPtrAtIndex(index);
        Check(component != nullptr);
        Check(gameObject.GetComponentClassIDAtIndex(index) == component->GetClassID());
        Check(component->GetGameObjectPtr() == &gameObject);
        Check(std::find(seen.begin(), seen.end(), component) == seen.end());
        seen.push_back(component);
    }
    Check(gameObject.QueryTransform() != nullptr &&
          gameObject.GetComponentPtrAtIndex(0) == gameObject.QueryTransform());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterPhysics2DClassCallbacks);
    if (!GetPhysics2DModuleInterface())
        InitializePhysics2DModule();
    if (!GetPhysics2DWorld())
        CreatePhysics2DWorld();
    FuzzInput input(data, size);

    GameObject* gameObjects[] = {MakeUnread<GameObject>(), MakeUnread<GameObject>()};
    Component* components[] = {MakeUnread<Transform>(), MakeUnread<Rigidbody2D>(), MakeUnread<CircleCollider2D>(),
                               MakeUnread<Transform>(), MakeUnread<BoxCollider2D>()};
    std::vector<int32_t> componentIDs;
    for (Component* component : components) {
        GameObject* owner = nullptr;
        switch (input.TakeSize(2)) {
        case 1:
            owner = gameObjects[0];
            break;
        case 2:
            owner = gameObjects[1];
            break;
        default:
            break;
        }
        component->SetGameObjectInternal(owner);
        componentIDs.push_back(component->GetInstanceID());
    }
    for (GameObject* gameObject : gameObjects) {
        std::vector<std::pair<int32_t, int32_t>> entries;
        const size_t count = input.TakeSize(kMaxEntries);
        for (size_t entry = 0; entry < count; ++entry) {
            const size_t target = input.TakeSize(std::size(components) + 1);
            int32_t instanceID = target < std::size(components)    ? components[target]->GetInstanceID()
                                 : target == std::size(components) ? kUnknownInstanceID
                                                                   : 0;
            const size_t classChoice = input.TakeSize(std::size(kClasses));
            const int32_t classID = classChoice < std::size(kClasses) ? kClasses[classChoice]
                                    : target < std::size(components)  ? components[target]->GetClassID()
                                                                      : Rigidbody2D::kClassID;
            entries.emplace_back(classID, instanceID);
        }
        Check(ReadObjectFromBuffer(*gameObject, StoredGameObject(entries)));
    }

    AwakeFromLoadQueue queue(kMemTempAlloc);
    for (GameObject* gameObject : gameObjects)
        queue.Add(gameObject);
    for (Component* component : components)
        queue.Add(component);
    queue.AwakeAfterLoadSortedByID(true);
    for (GameObject* gameObject : gameObjects)
        CheckRepaired(*gameObject);
    for (int step = 0; step < 3; ++step)
        GetPhysics2DModuleInterface()->FixedStep();

    for (GameObject* gameObject : gameObjects)
        DestroyGameObjectHierarchy(*gameObject);
    // Components no game object took in: they had none of their own.
    for (int32_t instanceID : componentIDs)
        if (Object* left = FindObjectInInstanceIDMap(instanceID)) {
            Check(static_cast<Component*>(left)->GetGameObjectPtr() == nullptr);
            DeleteObject(left);
        }
    return 0;
}
