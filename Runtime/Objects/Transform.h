#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Objects/Component.h"

#include <cstddef>

// The component that places a game object in the hierarchy (class ID 4). Every game object holds exactly
// one, at index 0 of its component list. So far it carries the parent and the ordered children.
class Transform : public Component
{
public:
    static constexpr int kClassID = 4;

    Transform(int label, ObjectCreationMode mode);

    int GetClassIDVirtual() const override { return kClassID; }

    Transform* GetParent() const { return m_Father; }
    size_t GetChildrenCount() const { return m_Children.size(); }
    Transform& GetChild(size_t index) const { return *m_Children[index]; }

    // The bare link step of re-parenting: leaves the old parent's child list, joins the end of the new
    // one's and sets the parent; no pose change, message or activation refresh. Refused (false) for itself
    // or one of its descendants as parent.
    bool LinkToParent(Transform* parent);
    // Removes the child from the child list, keeping the order of the others; nothing else.
    void RemoveChild(Transform* child);
    // True when the ancestor is this transform or one of its parents.
    bool IsChildOf(const Transform& ancestor) const;

    static void RegisterClass();

private:
    dynamic_array<Transform*> m_Children;
    Transform* m_Father = nullptr;
};
