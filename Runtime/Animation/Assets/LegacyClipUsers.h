#pragma once

#include "Runtime/Foundation/Containers/IntrusiveList.h"

// The legacy animation states that play a clip, each linked into the clip's list through a node it embeds:
// linking and unlinking never allocate, and a node unlinks itself when it goes away.
class LegacyClipUser : public IntrusiveListNode
{
public:
    explicit LegacyClipUser(void* owner = nullptr) : m_Owner(owner) {}
    ~LegacyClipUser() { Unlink(); }
    LegacyClipUser(const LegacyClipUser&) = delete;
    LegacyClipUser& operator=(const LegacyClipUser&) = delete;

    // The object that embeds the node (a legacy animation state).
    void* GetOwner() const { return m_Owner; }

private:
    void* m_Owner;
};

class LegacyClipUserList
{
public:
    bool IsEmpty() const { return m_Users.IsEmpty(); }
    // Moves the node to the end of this list (out of any list it is in).
    void PushBack(LegacyClipUser& node) { m_Users.Append(node); }
    // Clears the links of every node; the list is empty afterwards.
    void UnlinkAll() { m_Users.Clear(); }
    // Calls visit(owner) for every node, first linked first; visit must not unlink nodes.
    template <typename Visit> void ForEach(Visit&& visit) const
    {
        m_Users.ForEach<LegacyClipUser>([&visit](const LegacyClipUser& node) { visit(node.GetOwner()); });
    }

private:
    IntrusiveList m_Users;
};
