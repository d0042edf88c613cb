#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

#include <cstddef>

// The one walk of a hierarchy below a transform or a game object. Hierarchies can be far deeper than the call
// stack allows, so every subtree walk of the object model goes through here and none recurses.

// A small stack that spills to the heap only for deep hierarchies.
template <typename T> class InlineStack
{
public:
    InlineStack() : m_Spill(kMemTempAlloc) {}
    void Push(const T& value)
    {
        if (m_Count < kInlineCount)
            m_Inline[m_Count] = value;
        else
            m_Spill.push_back(value);
        ++m_Count;
    }
    T& Top() { return (*this)[m_Count - 1]; }
    T& operator[](size_t index) { return index < kInlineCount ? m_Inline[index] : m_Spill[index - kInlineCount]; }
    void Pop()
    {
        if (m_Count > kInlineCount)
            m_Spill.pop_back();
        --m_Count;
    }
    bool Empty() const { return m_Count == 0; }
    size_t Size() const { return m_Count; }

private:
    static constexpr size_t kInlineCount = 32;
    T m_Inline[kInlineCount];
    dynamic_array<T> m_Spill;
    size_t m_Count = 0;
};

struct SubtreeWalkFrame
{
    Transform* transform;
    size_t nextChild;
    int childValue;
};

// Depth-first, parent before children and children in sibling order. enter (transform, value from the parent,
// value for its children) answers whether to go below the transform; leave (transform, its value for its
// children) runs once its subtree is done, for every transform that enter let in. The child count is read
// again at every step, because a visit may change the hierarchy.
template <typename Enter, typename Leave> void WalkSubtree(Transform& root, int value, Enter enter, Leave leave)
{
    InlineStack<SubtreeWalkFrame> stack;
    int childValue = 0;
    if (enter(root, value, childValue))
        stack.Push(SubtreeWalkFrame{&root, 0, childValue});
    while (!stack.Empty()) {
        SubtreeWalkFrame& top = stack.Top();
        if (top.nextChild >= top.transform->GetChildrenCount()) {
            const SubtreeWalkFrame done = top;
            stack.Pop();
            leave(*done.transform, done.childValue);
            continue;
        }
        Transform& child = top.transform->GetChild(top.nextChild++);
        const int inherited = top.childValue;
        childValue = 0;
        if (enter(child, inherited, childValue))
            stack.Push(SubtreeWalkFrame{&child, 0, childValue});
    }
}

template <typename Enter> void WalkSubtree(Transform& root, int value, Enter enter)
{
    WalkSubtree(root, value, enter, [](Transform&, int) {});
}

// The same walk over the game objects of the hierarchy. A transform without a game object is passed over with
// its subtree; a game object without a transform is a subtree of its own.
template <typename Enter, typename Leave> void WalkGameObjectSubtree(GameObject& root, Enter enter, Leave leave)
{
    Transform* transform = root.QueryTransform();
    if (!transform) {
        int childValue = 0;
        if (enter(root, 0, childValue))
            leave(root, childValue);
        return;
    }
    WalkSubtree(
        *transform, 0,
        [&](Transform& node, int inherited, int& childValue) {
            GameObject* gameObject = node.GetGameObjectPtr();
            return gameObject && enter(*gameObject, inherited, childValue);
        },
        [&](Transform& node, int childValue) {
            if (GameObject* gameObject = node.GetGameObjectPtr())
                leave(*gameObject, childValue);
        });
}

template <typename Enter> void WalkGameObjectSubtree(GameObject& root, Enter enter)
{
    WalkGameObjectSubtree(root, enter, [](GameObject&, int) {});
}
