#pragma once

#include <cstddef>
#include <cstdint>

class Object;

// The registry's table from instance ID to object and class ID: pages indexed by ID, found through a fixed
// radix directory. IDs are handed out in runs (the run-time counter, each file's range), so neighbouring IDs
// share a page and a look-up is a few indexed loads instead of a hash probe. Pages and directory nodes exist
// only where IDs live: an empty table holds nothing, and IDs spread far apart cost at most one page and a few
// directory nodes each, whatever their values. Not thread-safe: the object-creation lock guards it.
class InstanceIDTable
{
public:
    static constexpr int kPageBits = 8;
    static constexpr size_t kPageSlots = size_t(1) << kPageBits;
    static constexpr int kNodeBits = 8;
    static constexpr size_t kNodeSlots = size_t(1) << kNodeBits;

    // slotBudget: the room reported by GetSlotBudget at the start (see there).
    explicit InstanceIDTable(size_t slotBudget);
    ~InstanceIDTable();
    InstanceIDTable(const InstanceIDTable&) = delete;
    InstanceIDTable& operator=(const InstanceIDTable&) = delete;

    // Sets the ID's object and class ID; previous is the object it replaces (null when the ID was free). False
    // when no page could be allocated.
    bool Set(int instanceID, Object* object, int classID, Object** previous);
    // False when the ID had no object.
    bool Erase(int instanceID);
    Object* Find(int instanceID) const
    {
        const Page* page = FindPage(KeyOf(instanceID));
        return page ? page->objects[KeyOf(instanceID) & (kPageSlots - 1)] : nullptr;
    }

    size_t GetCount() const { return m_Count; }
    // Twice the objects the table has made room for: it doubles once more than half is used, and Reserve
    // raises it ahead of a batch. Emptied pages are kept for reuse while the pages held stay within this room,
    // so loading and unloading a scene again and again reuses the same pages.
    size_t GetSlotBudget() const { return m_SlotBudget; }
    void Reserve(size_t objectCount);
    size_t GetPageCount() const { return m_PageCount; }
    size_t GetSparePageCount() const { return m_SpareCount; }
    size_t GetNodeCount() const { return m_NodeCount; }

    // Visits (instanceID, object, classID) of every entry: even IDs in ascending order, then odd IDs in
    // ascending order. visit returns false to stop. Returns whether an odd ID was visited.
    template <typename Visit> bool ForEach(Visit visit) const;

    // Keys order IDs by value within each parity: the sign bit flipped, then rotated right by one, so even IDs
    // (all that the counters hand out) fill the lower half of the key space and neighbours share pages.
    static uint32_t KeyOf(int instanceID)
    {
        const uint32_t biased = static_cast<uint32_t>(instanceID) ^ 0x80000000u;
        return (biased >> 1) | (biased << 31);
    }
    static int IDOf(uint32_t key) { return static_cast<int>(((key << 1) | (key >> 31)) ^ 0x80000000u); }

private:
    struct Page
    {
        Object* objects[kPageSlots];
        int32_t classIDs[kPageSlots];
        uint32_t used;
    };
    // Root, then two inner levels; the last level's children are pages.
    struct Node
    {
        void* children[kNodeSlots];
        uint32_t used;
    };
    static constexpr int kLevels = 3;
    static_assert(kLevels * kNodeBits + kPageBits == 32, "the directory covers every 32-bit key");

    static size_t ChildIndex(uint32_t key, int level)
    {
        return (key >> (kPageBits + (kLevels - 1 - level) * kNodeBits)) & (kNodeSlots - 1);
    }
    const Page* FindPage(uint32_t key) const
    {
        const Node* node = m_Root;
        for (int level = 0; node && level < kLevels - 1; ++level)
            node = static_cast<const Node*>(node->children[ChildIndex(key, level)]);
        return node ? static_cast<const Page*>(node->children[ChildIndex(key, kLevels - 1)]) : nullptr;
    }
    Page* FindOrMakePage(uint32_t key);
    Node* NewNode();
    Page* NewPage();
    void ReleasePage(Page* page);
    void FreeNodes(Node* node, int level);

    Node* m_Root = nullptr;
    size_t m_Count = 0;
    size_t m_SlotBudget;
    size_t m_PageCount = 0;
    size_t m_NodeCount = 0;
    // Emptied pages kept for reuse, linked through their first slot.
    Page* m_SparePages = nullptr;
    size_t m_SpareCount = 0;
};

template <typename Visit> bool InstanceIDTable::ForEach(Visit visit) const
{
    if (!m_Root)
        return false;
    bool sawOdd = false;
    for (size_t a = 0; a < kNodeSlots; ++a) {
        const Node* inner = static_cast<const Node*>(m_Root->children[a]);
        if (!inner)
            continue;
        for (size_t b = 0; b < kNodeSlots; ++b) {
            const Node* last = static_cast<const Node*>(inner->children[b]);
            if (!last)
                continue;
            for (size_t c = 0; c < kNodeSlots; ++c) {
                const Page* page = static_cast<const Page*>(last->children[c]);
                if (!page)
                    continue;
                const uint32_t base = static_cast<uint32_t>(((a * kNodeSlots + b) * kNodeSlots + c) << kPageBits);
                for (size_t slot = 0; slot < kPageSlots; ++slot) {
                    Object* object = page->objects[slot];
                    if (!object)
                        continue;
                    const uint32_t key = base | static_cast<uint32_t>(slot);
                    sawOdd = sawOdd || (key >> 31) != 0;
                    if (!visit(IDOf(key), object, static_cast<int>(page->classIDs[slot])))
                        return sawOdd;
                }
            }
        }
    }
    return sawOdd;
}
