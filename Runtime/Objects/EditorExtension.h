#pragma once

#include "Runtime/Objects/Object.h"

// Common base of game objects, components and assets (class ID 18); adds nothing in the player.
class EditorExtension : public Object
{
public:
    static constexpr int kClassID = 18;

    EditorExtension(int label, ObjectCreationMode mode) : Object(label, mode) {}

    int GetClassIDVirtual() const override { return kClassID; }

    static void RegisterClass();
};
