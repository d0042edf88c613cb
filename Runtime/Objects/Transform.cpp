#include "Runtime/Objects/Transform.h"

#include "Runtime/Objects/ClassRegistry.h"

Transform::Transform(int label, ObjectCreationMode mode) : Component(label, mode), m_Children(label)
{
}

bool Transform::LinkToParent(Transform* parent)
{
    if (parent == m_Father)
        return true;
    if (parent && parent->IsChildOf(*this))
        return false;
    if (m_Father)
        m_Father->RemoveChild(this);
    if (parent)
        parent->m_Children.push_back(this);
    m_Father = parent;
    return true;
}

void Transform::RemoveChild(Transform* child)
{
    for (size_t index = 0; index < m_Children.size(); ++index) {
        if (m_Children[index] == child) {
            m_Children.erase(m_Children.begin() + index);
            return;
        }
    }
}

bool Transform::IsChildOf(const Transform& ancestor) const
{
    for (const Transform* walk = this; walk; walk = walk->m_Father)
        if (walk == &ancestor)
            return true;
    return false;
}

void Transform::RegisterClass()
{
    RegisterDerivedClass<Transform, Component>("Transform", false);
}
