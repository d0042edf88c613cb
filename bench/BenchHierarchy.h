#pragma once

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Transform.h"

#include <cstdint>

// Animated hierarchies for the animation benchmarks: active game objects with transforms, and bone i hanging
// below bone (i - 1) / 2, bone 0 below the root (a balanced tree of path names).
inline Transform* MakeBenchTransform(const char* name, Transform* parent)
{
    GameObject* gameObject =
        static_cast<GameObject*>(ProduceObject(GameObject::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    gameObject->Reset();
    gameObject->SetName(name);
    Transform* transform =
        static_cast<Transform*>(ProduceObject(Transform::kClassID, 0, kMemTransform, ObjectCreationMode::Default));
    transform->Reset();
    gameObject->AddComponentInternal(transform);
    if (parent)
        transform->SetParent(parent, kParentNoNotification);
    gameObject->Activate();
    return transform;
}

inline int32_t ParentBone(uint32_t bone)
{
    return bone == 0 ? -1 : int32_t((bone - 1) / 2);
}
