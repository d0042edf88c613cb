#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Objects/ComponentMessage.h"

#include <cstddef>
#include <cstdint>

class Component;
class Object;
class UserList;

// Two-way links between an asset and the objects that use it, so that the asset can tell its users when it
// changes and a user that goes away disappears from every asset it used. Every link stores where its mirror
// lives, so unlinking is O(1) from either side. Main thread only.

// A one-sided link: the owner sits in at most one list and can leave it, but the list cannot reach further.
class UserListNode
{
public:
    explicit UserListNode(Object* owner = nullptr) : m_Owner(owner) {}
    // A node never outlives its place in a list: the list would keep a dangling peer.
    ~UserListNode() { Unlink(); }
    UserListNode(const UserListNode&) = delete;
    UserListNode& operator=(const UserListNode&) = delete;

    // Leaves the list it is in, if any.
    void Unlink();

    bool IsLinked() const { return m_List != nullptr; }
    UserList* GetList() const { return m_List; }
    // -1 when not linked.
    int GetIndex() const { return m_Index; }
    Object* GetOwner() const { return m_Owner; }
    void SetOwner(Object* owner) { m_Owner = owner; }

private:
    friend class UserList;

    Object* m_Owner;
    UserList* m_List = nullptr;
    int m_Index = -1;
};

class UserList
{
public:
    // A link to another list (back index = where that list's mirror link sits) or to a node (back index -1).
    struct Link
    {
        union {
            UserList* list;
            UserListNode* node;
        };
        int32_t backIndex;

        bool IsNode() const { return backIndex < 0; }
        Object* GetPeerOwner() const;
    };

    explicit UserList(Object* owner = nullptr, int label = kMemDynamicArray) : m_Owner(owner), m_Links(label) {}
    // Leaving links behind would leave the peers pointing at freed memory.
    ~UserList() { Clear(); }
    UserList(const UserList&) = delete;
    UserList& operator=(const UserList&) = delete;

    // Moves the node here (out of any list it is in). False, with the node unlinked, when the link array
    // cannot grow.
    bool LinkNode(UserListNode& node);
    // Links both ways. False, with neither list changed, when either array cannot grow or other is this list.
    bool LinkList(UserList& other);
    // Fills the slot with the last link and tells that link's peer where its mirror went.
    void RemoveLinkAt(size_t index);
    // Unlinks every peer and frees the link array.
    void Clear();
    void Reserve(size_t count);

    // Sends the message to the owner of every peer, last link first. A receiver may unlink itself (or
    // others) meanwhile: the walk resumes below the lower of the current count and the position just sent.
    void SendMessage(const ComponentMessage& message, MessageData& data);
    void SendMessageNoData(const ComponentMessage& message);

    size_t GetLinkCount() const { return m_Links.size(); }
    size_t GetLinkCapacity() const { return m_Links.capacity(); }
    const Link& GetLink(size_t index) const { return m_Links[index]; }
    Object* GetOwner() const { return m_Owner; }
    void SetOwner(Object* owner) { m_Owner = owner; }

private:
    bool MakeRoom();
    bool Append(const Link& link);

    Object* m_Owner;
    dynamic_array<Link> m_Links;
};

// Delivers a message to one object whose class has a handler for it (components and assets alike). Handlers
// take their receiver as a Component pointer; a handler of a class that is not a component gets its object back
// with MessageReceiverObject.
void SendMessageToObject(Object& object, const ComponentMessage& message, MessageData& data);
inline Object* MessageReceiverObject(Component* receiver)
{
    return reinterpret_cast<Object*>(receiver);
}
