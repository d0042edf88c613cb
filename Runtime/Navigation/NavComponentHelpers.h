#pragma once

#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"

// What the navigation components share: the smallest size they keep and their transform.

constexpr float kNavMinComponentSize = 1e-5f;

// Comparisons let NaN fall to the floor.
inline float AtLeastNavMinSize(float value)
{
    return value > kNavMinComponentSize ? value : kNavMinComponentSize;
}

// Null without a game object.
inline Transform* NavComponentTransform(const Component& component)
{
    const GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject ? gameObject->QueryTransform() : nullptr;
}
