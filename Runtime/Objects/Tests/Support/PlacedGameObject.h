#pragma once

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/Transform.h"

#include <gtest/gtest.h>

// An active game object at the position with a transform and the named components (ended by null).
template <typename... Names>
GameObject& MakePlacedGameObject(const char* name, const Vector3f& position, Names... components)
{
    GameObject* gameObject = CreateGameObjectWithComponents(name, "Transform", components..., nullptr);
    EXPECT_NE(gameObject, nullptr);
    gameObject->QueryTransform()->SetPosition(position);
    return *gameObject;
}

// The game object's first component of the class or a class derived from it, or null.
template <typename T> T* FindComponentOf(GameObject& gameObject)
{
    return static_cast<T*>(gameObject.FindComponentDerivedFrom(T::kClassID));
}
