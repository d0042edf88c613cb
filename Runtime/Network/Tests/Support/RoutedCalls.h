#pragma once

#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

// What the tests, the fuzz programs and the benchmark share to run managers and route calls without scripts.

// A loaded-looking manager made by the class factory (the network classes registered).
inline NetworkManager* MakeNetworkManager()
{
    auto* manager = static_cast<NetworkManager*>(
        ProduceObject(NetworkManager::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    manager->Reset();
    manager->AwakeAfterLoad(0);
    return manager;
}

// A view of the given ID and mode on an active game object of its own, observing its Transform, in the lists of
// the manager in the manager-context slot; returns that Transform.
inline Transform* MakeViewedTransform(const NetworkViewID& id, int mode)
{
    auto* gameObject =
        static_cast<GameObject*>(ProduceObject(GameObject::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    auto* transform =
        static_cast<Transform*>(ProduceObject(Transform::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    auto* view =
        static_cast<NetworkView*>(ProduceObject(NetworkView::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    gameObject->Reset();
    transform->Reset();
    gameObject->AddComponentInternal(transform);
    view->Reset();
    view->SetStateSynchronization(mode);
    view->SetViewID(id);
    view->SetObserved(transform);
    gameObject->AddComponentInternal(view);
    gameObject->AwakeAfterLoad(kAwakeCreatedByCode);
    gameObject->Activate();
    return transform;
}

// An arriving call's body as script calls carry it: the view ID and the 3-bit mode first, read past here.
struct ArrivingCall
{
    BitStream body;
    NetworkViewID view;
    uint8_t mode = 0;
    const uint64_t* timestamp = nullptr;

    // False when the bits hold no view ID and mode.
    bool Read(const RPCParameters& call)
    {
        body.WriteStreamBits(call.input, call.numberOfBitsOfData);
        timestamp = call.hasTimestamp ? &call.remoteTimestamp : nullptr;
        return view.Read(body) && body.ReadBits(&mode, 3);
    }
    // Lets the manager pass the call on or buffer it, in the given group.
    bool Forward(NetworkManager& manager, const RPCParameters& call, int group = 0) const
    {
        return manager.ForwardArrivingRPC(call.functionName, mode, view, group, timestamp, call.sender, &body);
    }
};
