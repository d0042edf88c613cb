#pragma once

// Link of an object in an intrusive circular list whose head is a node of the same type; the owner is the
// object the node is embedded in. A node is linked exactly while it has a previous node.
template <typename Owner> struct OwnedListNode
{
    OwnedListNode* previous = nullptr;
    OwnedListNode* next = nullptr;
    Owner* owner = nullptr;

    bool IsLinked() const { return previous != nullptr; }

    void Unlink()
    {
        if (!IsLinked())
            return;
        previous->next = next;
        next->previous = previous;
        previous = nullptr;
        next = nullptr;
    }

    // Appends before the head, at the end of the list.
    void InsertBefore(OwnedListNode& head)
    {
        Unlink();
        OwnedListNode* tail = head.previous;
        previous = tail;
        next = &head;
        tail->next = this;
        head.previous = this;
    }
};
