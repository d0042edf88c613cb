#pragma once

// The legacy animation states that play a clip, each linked into the clip's list through a node it embeds. An
// intrusive ring: linking and unlinking never allocate, and a node unlinks itself when it goes away.
class LegacyClipUser
{
public:
    explicit LegacyClipUser(void* owner = nullptr) : m_Owner(owner) {}
    ~LegacyClipUser() { Unlink(); }
    LegacyClipUser(const LegacyClipUser&) = delete;
    LegacyClipUser& operator=(const LegacyClipUser&) = delete;

    bool IsLinked() const { return m_Next != nullptr; }
    void Unlink()
    {
        if (!m_Next)
            return;
        m_Prev->m_Next = m_Next;
        m_Next->m_Prev = m_Prev;
        m_Prev = m_Next = nullptr;
    }
    // The object that embeds the node (a legacy animation state).
    void* GetOwner() const { return m_Owner; }

private:
    friend class LegacyClipUserList;

    LegacyClipUser* m_Prev = nullptr;
    LegacyClipUser* m_Next = nullptr;
    void* m_Owner;
};

class LegacyClipUserList
{
public:
    LegacyClipUserList() { m_Head.m_Prev = m_Head.m_Next = &m_Head; }
    ~LegacyClipUserList() { UnlinkAll(); }
    LegacyClipUserList(const LegacyClipUserList&) = delete;
    LegacyClipUserList& operator=(const LegacyClipUserList&) = delete;

    bool IsEmpty() const { return m_Head.m_Next == &m_Head; }

    // Moves the node to the end of this list (out of any list it is in).
    void PushBack(LegacyClipUser& node)
    {
        node.Unlink();
        node.m_Prev = m_Head.m_Prev;
        node.m_Next = &m_Head;
        m_Head.m_Prev->m_Next = &node;
        m_Head.m_Prev = &node;
    }

    // Clears the links of every node; the list is empty afterwards.
    void UnlinkAll()
    {
        LegacyClipUser* node = m_Head.m_Next;
        while (node != &m_Head) {
            LegacyClipUser* next = node->m_Next;
            node->m_Prev = node->m_Next = nullptr;
            node = next;
        }
        m_Head.m_Prev = m_Head.m_Next = &m_Head;
    }

    // Calls visit(owner) for every node, first linked first; visit must not unlink nodes.
    template <typename Visit> void ForEach(Visit&& visit) const
    {
        for (const LegacyClipUser* node = m_Head.m_Next; node != &m_Head; node = node->m_Next)
            visit(node->GetOwner());
    }

private:
    LegacyClipUser m_Head;
};
