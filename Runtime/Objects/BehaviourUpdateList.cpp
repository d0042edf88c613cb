#include "Runtime/Objects/BehaviourUpdateList.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"

namespace {
bool IsEmptyList(const BehaviourListNode& head)
{
    return head.next == &head;
}

void MakeEmptyHead(BehaviourListNode& head)
{
    head.previous = &head;
    head.next = &head;
}

// Moves every node of one list, in order, to the end of another.
void SpliceToEnd(BehaviourListNode& from, BehaviourListNode& to)
{
    if (IsEmptyList(from))
        return;
    BehaviourListNode* first = from.next;
    BehaviourListNode* last = from.previous;
    BehaviourListNode* tail = to.previous;
    tail->next = first;
    first->previous = tail;
    last->next = &to;
    to.previous = last;
    MakeEmptyHead(from);
}

// Leaves the members of a list unlinked without touching anything else, then the head itself.
void ClearList(BehaviourListNode* head)
{
    if (!head)
        return;
    BehaviourListNode* node = head->next;
    while (node && node != head) {
        BehaviourListNode* next = node->next;
        node->previous = nullptr;
        node->next = nullptr;
        node = next;
    }
    head->previous = nullptr;
    head->next = nullptr;
}

template <void (Behaviour::*Call)()> class BehaviourUpdateListCalling : public BehaviourUpdateList
{
public:
    void Update() override { RunPass<Call>(); }
};

using UpdateList = BehaviourUpdateListCalling<&Behaviour::Update>;
using FixedUpdateList = BehaviourUpdateListCalling<&Behaviour::FixedUpdate>;
using LateUpdateList = BehaviourUpdateListCalling<&Behaviour::LateUpdate>;

BehaviourUpdateList* g_UpdateList = nullptr;
BehaviourUpdateList* g_FixedUpdateList = nullptr;
BehaviourUpdateList* g_LateUpdateList = nullptr;
BehaviourUpdateList* g_ExtraUpdateList = nullptr;

void DestroyList(BehaviourUpdateList*& list)
{
    DeleteWithLabel(list, kMemNewDelete);
    list = nullptr;
}
} // namespace

void BehaviourListNode::Unlink()
{
    if (!IsLinked())
        return;
    if (previous)
        previous->next = next;
    if (next)
        next->previous = previous;
    previous = nullptr;
    next = nullptr;
}

void BehaviourListNode::InsertBefore(BehaviourListNode& head)
{
    Unlink();
    BehaviourListNode* tail = head.previous;
    previous = tail;
    next = &head;
    tail->next = this;
    head.previous = this;
}

BehaviourUpdateList::~BehaviourUpdateList()
{
    for (auto& [key, lists] : m_Lists) {
        ClearList(lists.active);
        ClearList(lists.pending);
        DeleteWithLabel(lists.active, kMemNewDelete);
        DeleteWithLabel(lists.pending, kMemNewDelete);
    }
}

void BehaviourUpdateList::AddBehaviour(BehaviourListNode& node, int sortKey)
{
    KeyLists& lists = m_Lists[sortKey];
    if (!lists.active) {
        lists.active = NewWithLabel<BehaviourListNode>(kMemNewDelete);
        lists.pending = NewWithLabel<BehaviourListNode>(kMemNewDelete);
        MakeEmptyHead(*lists.active);
        MakeEmptyHead(*lists.pending);
    }
    node.InsertBefore(*lists.pending);
}

void BehaviourUpdateList::RemoveBehaviour(BehaviourListNode& node)
{
    node.Unlink();
}

void BehaviourUpdateList::IntegratePending()
{
    for (auto& [key, lists] : m_Lists)
        if (lists.pending)
            SpliceToEnd(*lists.pending, *lists.active);
}

template <void (Behaviour::*Call)()> void BehaviourUpdateList::RunPass()
{
    IntegratePending();
    // Keys added during the pass hold only pending members, which wait for the next pass.
    for (auto& [key, lists] : m_Lists) {
        if (!lists.active)
            continue;
        BehaviourListNode execution;
        MakeEmptyHead(execution);
        SpliceToEnd(*lists.active, execution);
        while (!IsEmptyList(execution)) {
            BehaviourListNode* node = execution.next;
            node->InsertBefore(*lists.active);
            (node->owner->*Call)();
        }
        // Whatever is left (nothing, normally) must not keep pointing at this stack head.
        execution.Unlink();
    }
}

template void BehaviourUpdateList::RunPass<&Behaviour::Update>();
template void BehaviourUpdateList::RunPass<&Behaviour::FixedUpdate>();
template void BehaviourUpdateList::RunPass<&Behaviour::LateUpdate>();

BehaviourUpdateList* GetUpdateBehaviourManager()
{
    return g_UpdateList;
}

BehaviourUpdateList* GetFixedUpdateBehaviourManager()
{
    return g_FixedUpdateList;
}

BehaviourUpdateList* GetLateUpdateBehaviourManager()
{
    return g_LateUpdateList;
}

BehaviourUpdateList* GetExtraUpdateBehaviourManager()
{
    return g_ExtraUpdateList;
}

void CreateBehaviourUpdateLists()
{
    if (!g_UpdateList)
        g_UpdateList = NewWithLabel<UpdateList>(kMemNewDelete);
    if (!g_FixedUpdateList)
        g_FixedUpdateList = NewWithLabel<FixedUpdateList>(kMemNewDelete);
    if (!g_LateUpdateList)
        g_LateUpdateList = NewWithLabel<LateUpdateList>(kMemNewDelete);
    if (!g_ExtraUpdateList)
        g_ExtraUpdateList = NewWithLabel<UpdateList>(kMemNewDelete);
}

void DestroyBehaviourUpdateLists()
{
    DestroyList(g_UpdateList);
    DestroyList(g_FixedUpdateList);
    DestroyList(g_LateUpdateList);
    DestroyList(g_ExtraUpdateList);
}
