#pragma once

#include <cstddef>

// An intrusive doubly linked list: an object sits in a list through one of its nodes, knows which list that is,
// and leaves it in constant time. Nodes unlink themselves when destroyed.
template <typename T> class SoundList;

template <typename T> class SoundListNode
{
public:
    explicit SoundListNode(T* data) : m_Data(data) {}
    ~SoundListNode() { RemoveFromList(); }
    SoundListNode(const SoundListNode&) = delete;
    SoundListNode& operator=(const SoundListNode&) = delete;

    bool IsInList() const { return m_List != nullptr; }
    SoundList<T>* GetList() const { return m_List; }
    T* GetData() const { return m_Data; }
    SoundListNode* GetNext() const { return m_Next; }
    void RemoveFromList();

private:
    friend class SoundList<T>;
    T* m_Data;
    SoundListNode* m_Prev = nullptr;
    SoundListNode* m_Next = nullptr;
    SoundList<T>* m_List = nullptr;
};

template <typename T> class SoundList
{
public:
    SoundList() = default;
    ~SoundList() { Clear(); }
    SoundList(const SoundList&) = delete;
    SoundList& operator=(const SoundList&) = delete;

    bool empty() const { return m_First == nullptr; }
    size_t size() const { return m_Size; }
    SoundListNode<T>* First() const { return m_First; }

    // Appends the node, taking it out of any list it was in first.
    void PushBack(SoundListNode<T>& node)
    {
        node.RemoveFromList();
        node.m_List = this;
        node.m_Prev = m_Last;
        node.m_Next = nullptr;
        if (m_Last)
            m_Last->m_Next = &node;
        else
            m_First = &node;
        m_Last = &node;
        ++m_Size;
    }

    void Remove(SoundListNode<T>& node)
    {
        if (node.m_List != this)
            return;
        if (node.m_Prev)
            node.m_Prev->m_Next = node.m_Next;
        else
            m_First = node.m_Next;
        if (node.m_Next)
            node.m_Next->m_Prev = node.m_Prev;
        else
            m_Last = node.m_Prev;
        node.m_Prev = node.m_Next = nullptr;
        node.m_List = nullptr;
        --m_Size;
    }

    // Unlinks every node (the objects stay).
    void Clear()
    {
        while (m_First)
            Remove(*m_First);
    }

private:
    SoundListNode<T>* m_First = nullptr;
    SoundListNode<T>* m_Last = nullptr;
    size_t m_Size = 0;
};

template <typename T> void SoundListNode<T>::RemoveFromList()
{
    if (m_List)
        m_List->Remove(*this);
}
