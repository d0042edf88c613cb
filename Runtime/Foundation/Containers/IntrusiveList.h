#pragma once

// A circular doubly linked list whose links live inside the member objects; the list owns none of them. A node
// is in at most one list, unlinking a node that is not linked does nothing, and walks run oldest first.
struct IntrusiveListNode
{
    IntrusiveListNode* previous = nullptr;
    IntrusiveListNode* next = nullptr;
    bool IsLinked() const { return next != nullptr; }
    void Unlink()
    {
        if (!next)
            return;
        previous->next = next;
        next->previous = previous;
        previous = next = nullptr;
    }
};

class IntrusiveList
{
public:
    IntrusiveList() { m_Root.previous = m_Root.next = &m_Root; }
    IntrusiveList(const IntrusiveList&) = delete;
    IntrusiveList& operator=(const IntrusiveList&) = delete;
    ~IntrusiveList() { Clear(); }
    // Appends the node, taking it out of any list it was in.
    void Append(IntrusiveListNode& node)
    {
        node.Unlink();
        node.previous = m_Root.previous;
        node.next = &m_Root;
        m_Root.previous->next = &node;
        m_Root.previous = &node;
    }
    // Moves every node of other, in order, to the end of this list; O(1).
    void AppendAll(IntrusiveList& other)
    {
        if (other.IsEmpty() || &other == this)
            return;
        IntrusiveListNode* first = other.m_Root.next;
        IntrusiveListNode* last = other.m_Root.previous;
        other.m_Root.previous = other.m_Root.next = &other.m_Root;
        first->previous = m_Root.previous;
        last->next = &m_Root;
        m_Root.previous->next = first;
        m_Root.previous = last;
    }
    // Unlinks every node without freeing it.
    void Clear()
    {
        while (!IsEmpty())
            m_Root.next->Unlink();
    }
    bool IsEmpty() const { return m_Root.next == &m_Root; }
    // The oldest node, null when empty.
    IntrusiveListNode* Front() { return IsEmpty() ? nullptr : m_Root.next; }
    // Calls visit(node) in list order; a node may unlink itself meanwhile.
    template <typename Node, typename Visit> void ForEach(Visit&& visit)
    {
        for (IntrusiveListNode* node = m_Root.next; node != &m_Root;) {
            IntrusiveListNode* next = node->next;
            visit(static_cast<Node&>(*node));
            node = next;
        }
    }
    template <typename Node, typename Visit> void ForEach(Visit&& visit) const
    {
        for (const IntrusiveListNode* node = m_Root.next; node != &m_Root; node = node->next)
            visit(static_cast<const Node&>(*node));
    }

private:
    IntrusiveListNode m_Root;
};
