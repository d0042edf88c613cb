#pragma once

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

// The one walk of a hierarchy below a transform or a game object. Hierarchies can be far deeper than the call
// stack allows, so every subtree walk of the object model goes through here and none recurses.

// A small stack of plain values that moves to the heap only for deep hierarchies.
template <typename T> class InlineStack
{
    static_assert(std::is_trivially_copyable_v<T>, "InlineStack holds plain values only");

public:
    InlineStack() = default;
    ~InlineStack()
    {
        if (m_Data != m_Inline)
            ORBEL_FREE(kMemTempAlloc, m_Data);
    }
    InlineStack(const InlineStack&) = delete;
    InlineStack& operator=(const InlineStack&) = delete;

    void Push(const T& value)
    {
        if (m_Count == m_Capacity)
            Grow();
        m_Data[m_Count++] = value;
    }
    T& Top() { return m_Data[m_Count - 1]; }
    T& operator[](size_t index) { return m_Data[index]; }
    void Pop() { --m_Count; }
    bool Empty() const { return m_Count == 0; }
    size_t Size() const { return m_Count; }

private:
    static constexpr size_t kInlineCount = 64;

    __attribute__((noinline)) void Grow()
    {
        const size_t capacity = m_Capacity * 4;
        T* data = static_cast<T*>(ORBEL_MALLOC(kMemTempAlloc, capacity * sizeof(T)));
        std::memcpy(data, m_Data, m_Count * sizeof(T));
        if (m_Data != m_Inline)
            ORBEL_FREE(kMemTempAlloc, m_Data);
        m_Data = data;
        m_Capacity = capacity;
    }

    T m_Inline[kInlineCount];
    T* m_Data = m_Inline;
    size_t m_Capacity = kInlineCount;
    size_t m_Count = 0;
};

// Ends a walk up the parent links when the links come round again. Repaired data never loops, but stored data
// can, and every walk up must end whatever the links say. Brent's method: one remembered node, moved on after
// 1, 2, 4, ... steps, finds a loop within a few rounds of it for one comparison per step.
template <typename T> class UpwardWalkGuard
{
public:
    // The origin counts as visited: a walk that starts at its parent stops when it comes back to it.
    explicit UpwardWalkGuard(const T* origin = nullptr) : m_Mark(origin) {}

    // True when the walk may visit the node: it is set and the walk has not come round to it again.
    bool Admits(const T* node)
    {
        if (!node || node == m_Mark)
            return false;
        if (++m_Steps == m_Span) {
            m_Mark = node;
            m_Span *= 2;
            m_Steps = 0;
        }
        return true;
    }

private:
    const T* m_Mark;
    size_t m_Steps = 0;
    size_t m_Span = 1;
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
    int childValue = 0;
    if (!enter(root, value, childValue))
        return;
    // A lone transform (the usual one a change is announced on) needs no stack either.
    if (root.GetChildrenCount() == 0) {
        leave(root, childValue);
        return;
    }
    InlineStack<SubtreeWalkFrame> stack;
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
        if (!enter(child, inherited, childValue))
            continue;
        if (child.GetChildrenCount() == 0)
            leave(child, childValue); // a leaf needs no frame
        else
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
