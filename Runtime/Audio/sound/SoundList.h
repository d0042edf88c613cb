#pragma once

#include <cstddef>

#include "Runtime/Objects/OwnedListNode.h"

// The sound manager's intrusive lists: the links are the objects' own OwnedListNode; on top a node knows which
// list it is in (so it can leave it from anywhere, and callers can ask where an object sits) and a list keeps its
// count. Nodes unlink themselves when destroyed.
template <typename T> class SoundList;

template <typename T> class SoundListNode : private OwnedListNode<T>
{
public:
    explicit SoundListNode(T* data) { this->owner = data; }
    ~SoundListNode() { RemoveFromList(); }
    SoundListNode(const SoundListNode&) = delete;
    SoundListNode& operator=(const SoundListNode&) = delete;

    bool IsInList() const { return m_List != nullptr; }
    SoundList<T>* GetList() const { return m_List; }
    T* GetData() const { return this->owner; }
    SoundListNode* GetNext() const { return m_List ? m_List->NodeAt(this->next) : nullptr; }
    void RemoveFromList();

private:
    friend class SoundList<T>;
    SoundList<T>* m_List = nullptr;
};

template <typename T> class SoundList
{
public:
    SoundList() { m_Head.previous = m_Head.next = &m_Head; }
    ~SoundList() { Clear(); }
    SoundList(const SoundList&) = delete;
    SoundList& operator=(const SoundList&) = delete;

    bool empty() const { return m_Size == 0; }
    size_t size() const { return m_Size; }
    SoundListNode<T>* First() const { return NodeAt(m_Head.next); }

    // Appends the node, taking it out of any list it was in first.
    void PushBack(SoundListNode<T>& node)
    {
        node.RemoveFromList();
        node.InsertBefore(m_Head);
        node.m_List = this;
        ++m_Size;
    }

    void Remove(SoundListNode<T>& node)
    {
        if (node.m_List != this)
            return;
        node.Unlink();
        node.m_List = nullptr;
        --m_Size;
    }

    // Unlinks every node (the objects stay).
    void Clear()
    {
        while (SoundListNode<T>* node = First())
            Remove(*node);
    }

private:
    friend class SoundListNode<T>;

    // Every link but the head belongs to a SoundListNode of this list.
    SoundListNode<T>* NodeAt(OwnedListNode<T>* link) const
    {
        return link == &m_Head ? nullptr : static_cast<SoundListNode<T>*>(link);
    }

    OwnedListNode<T> m_Head;
    size_t m_Size = 0;
};

template <typename T> void SoundListNode<T>::RemoveFromList()
{
    if (m_List)
        m_List->Remove(*this);
}
