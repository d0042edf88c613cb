#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Objects/Behaviour.h"

#include <map>

// Behaviours called once per pass, by ascending sort key and, within a key, in the order they joined.
// Members that join wait in the key's pending list until the next pass begins.
class BehaviourUpdateList
{
public:
    BehaviourUpdateList() = default;
    BehaviourUpdateList(const BehaviourUpdateList&) = delete;
    BehaviourUpdateList& operator=(const BehaviourUpdateList&) = delete;
    // Members still linked are unlinked (neither called nor told).
    virtual ~BehaviourUpdateList();
    // One pass.
    virtual void Update() = 0;

    void AddBehaviour(BehaviourListNode& node, int sortKey);
    // Unlinks the node from whatever list holds it; an unlinked node is left alone.
    static void RemoveBehaviour(BehaviourListNode& node);

    size_t GetKeyCount() const { return m_Lists.size(); }

protected:
    template <void (Behaviour::*Call)()> void RunPass();

private:
    struct KeyLists
    {
        BehaviourListNode* active = nullptr;
        BehaviourListNode* pending = nullptr;
    };
    using ListMap =
        std::map<int, KeyLists, std::less<int>, stl_allocator<std::pair<const int, KeyLists>, kMemNewDelete>>;

    void IntegratePending();

    ListMap m_Lists;
};

// The four global lists; null before the behaviour class is initialised and after its clean-up.
BehaviourUpdateList* GetUpdateBehaviourManager();
BehaviourUpdateList* GetFixedUpdateBehaviourManager();
BehaviourUpdateList* GetLateUpdateBehaviourManager();
BehaviourUpdateList* GetExtraUpdateBehaviourManager();

// Makes the four lists, in the order Update, FixedUpdate, LateUpdate, the fourth; and destroys them.
void CreateBehaviourUpdateLists();
void DestroyBehaviourUpdateLists();
