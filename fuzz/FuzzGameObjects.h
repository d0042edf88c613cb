#pragma once

// A game object with its transform, made as loading makes one (reset, not awake), for fuzz programs that build
// hierarchies.
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"

inline GameObject* MakeFuzzGameObject(const char* name, Transform* parent)
{
    GameObject* gameObject =
        static_cast<GameObject*>(ProduceObject(GameObject::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    Transform* transform =
        static_cast<Transform*>(ProduceObject(Transform::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    gameObject->Reset();
    transform->Reset();
    if (name)
        gameObject->SetName(name);
    gameObject->AddComponentInternal(transform);
    if (parent)
        transform->SetParent(parent, kParentNoNotification);
    return gameObject;
}
