#pragma once

#include "Runtime/Foundation/Memory/MemoryManager.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

// A map from instance ID to a small plain value: pages of slots indexed by ID, found through a fixed radix
// directory. IDs are handed out in runs (the run-time counter, each file's range), so neighbouring IDs share a
// page and a look-up is a few indexed loads instead of a hash probe. Pages and directory nodes exist only where
// IDs live: an empty map holds nothing, and IDs spread far apart cost at most one page and a few directory nodes
// each, whatever their values. Not thread-safe: the owner's lock guards it.
template <typename Value, int Label> class PagedIDMap
{
    static_assert(std::is_trivially_copyable_v<Value> && std::is_trivially_destructible_v<Value>,
                  "slots are copied and dropped without constructors");

public:
    static constexpr int kPageBits = 8;
    static constexpr size_t kPageSlots = size_t(1) << kPageBits;
    static constexpr int kNodeBits = 8;
    static constexpr size_t kNodeSlots = size_t(1) << kNodeBits;

    // slotBudget: the room reported by GetSlotBudget at the start (see there).
    explicit PagedIDMap(size_t slotBudget = 2) : m_SlotBudget(std::max<size_t>(slotBudget, 2)) {}
    ~PagedIDMap()
    {
        FreeAll(false);
        while (m_SparePages) {
            Page* next = m_SparePages->nextSpare;
            FreeWithLabel(m_SparePages, Label);
            m_SparePages = next;
        }
    }
    PagedIDMap(const PagedIDMap&) = delete;
    PagedIDMap& operator=(const PagedIDMap&) = delete;

    Value* Find(int id)
    {
        const uint32_t key = KeyOf(id);
        Page* page = FindPage(key);
        const size_t slot = key & (kPageSlots - 1);
        return page && page->IsUsed(slot) ? &page->values[slot] : nullptr;
    }
    const Value* Find(int id) const { return const_cast<PagedIDMap*>(this)->Find(id); }

    // The ID's slot; a new one holds Value{} and sets inserted. Null when no page could be allocated.
    Value* FindOrInsert(int id, bool& inserted)
    {
        const uint32_t key = KeyOf(id);
        Page* page = FindOrMakePage(key);
        inserted = false;
        if (!page)
            return nullptr;
        const size_t slot = key & (kPageSlots - 1);
        if (!page->IsUsed(slot)) {
            page->used[slot / 64] |= uint64_t(1) << (slot % 64);
            ++page->count;
            page->values[slot] = Value{};
            inserted = true;
            if (++m_Count > m_SlotBudget / 2)
                m_SlotBudget *= 2;
        }
        return &page->values[slot];
    }

    // False when the ID had no slot.
    bool Erase(int id);
    // Drops every slot; the pages are kept for reuse as far as the room allows.
    void Clear() { FreeAll(true); }

    size_t GetCount() const { return m_Count; }
    // Twice the slots the map has made room for: it doubles once more than half is used, and Reserve raises it
    // ahead of a batch. Emptied pages are kept for reuse while the pages held stay within this room, so filling
    // and emptying the map again and again reuses the same pages.
    size_t GetSlotBudget() const { return m_SlotBudget; }
    void Reserve(size_t count)
    {
        const size_t wanted = m_Count + std::min(count, std::numeric_limits<size_t>::max() / 8);
        while (wanted > m_SlotBudget / 2)
            m_SlotBudget *= 2;
    }
    // Pages in the directory: those holding slots and at most one emptied last.
    size_t GetPageCount() const { return m_PageCount; }
    size_t GetSparePageCount() const { return m_SpareCount; }
    size_t GetNodeCount() const { return m_NodeCount; }

    // Visits (id, value) of every slot: even IDs in ascending order, then odd IDs in ascending order. visit
    // returns false to stop; it must not add or erase slots. Returns whether an odd ID was visited.
    template <typename Visit> bool ForEach(Visit visit);

    // Keys order IDs by value within each parity: the sign bit flipped, then rotated right by one, so even IDs
    // (all that the counters hand out) fill the lower half of the key space and neighbours share pages.
    static uint32_t KeyOf(int id)
    {
        const uint32_t biased = static_cast<uint32_t>(id) ^ 0x80000000u;
        return (biased >> 1) | (biased << 31);
    }
    static int IDOf(uint32_t key) { return static_cast<int>(((key << 1) | (key >> 31)) ^ 0x80000000u); }

private:
    struct Page
    {
        uint64_t used[kPageSlots / 64];
        uint32_t count;
        Page* nextSpare;
        Value values[kPageSlots];

        bool IsUsed(size_t slot) const { return (used[slot / 64] >> (slot % 64) & 1) != 0; }
    };
    // The root, then two inner levels; the last level's children are pages.
    struct Node
    {
        void* children[kNodeSlots];
        uint32_t count;
    };
    static constexpr int kLevels = 3;
    static_assert(kLevels * kNodeBits + kPageBits == 32, "the directory covers every 32-bit key");

    static size_t ChildIndex(uint32_t key, int level)
    {
        return (key >> (kPageBits + (kLevels - 1 - level) * kNodeBits)) & (kNodeSlots - 1);
    }
    Page* FindPage(uint32_t key) const
    {
        const Node* node = m_Root;
        for (int level = 0; node && level < kLevels - 1; ++level)
            node = static_cast<const Node*>(node->children[ChildIndex(key, level)]);
        return node ? static_cast<Page*>(node->children[ChildIndex(key, kLevels - 1)]) : nullptr;
    }
    template <typename T> static T* Allocate()
    {
        return static_cast<T*>(AllocateWithLabel(sizeof(T), Label, alignof(T) > 16 ? alignof(T) : 16, "", __LINE__));
    }
    Node* NewNode()
    {
        Node* node = Allocate<Node>();
        if (!node)
            return nullptr;
        std::memset(node, 0, sizeof(Node));
        ++m_NodeCount;
        return node;
    }
    Page* NewPage();
    void ReleasePage(Page* page);
    Page* FindOrMakePage(uint32_t key);
    // Takes the page of the key out of the directory when it is empty, and the nodes it leaves empty.
    void DetachIfEmpty(uint32_t key);
    void FreeNode(Node* node, int level, bool keepPages);
    void FreeAll(bool keepPages);

    Node* m_Root = nullptr;
    size_t m_Count = 0;
    size_t m_SlotBudget;
    size_t m_PageCount = 0;
    size_t m_NodeCount = 0;
    // The page emptied last stays in place until another one empties: one object made and destroyed again and
    // again (the run-time counter stepping through a page) would otherwise take and give back a page and its
    // directory nodes each time.
    uint32_t m_EmptiedKey = 0;
    bool m_HasEmptied = false;
    // Emptied pages kept for reuse.
    Page* m_SparePages = nullptr;
    size_t m_SpareCount = 0;
};

template <typename Value, int Label> typename PagedIDMap<Value, Label>::Page* PagedIDMap<Value, Label>::NewPage()
{
    Page* page = m_SparePages;
    if (page) {
        m_SparePages = page->nextSpare;
        --m_SpareCount;
    } else if (!(page = Allocate<Page>())) {
        return nullptr;
    }
    // Slots are initialised as they are taken: only the page's header starts cleared.
    std::memset(page->used, 0, sizeof(page->used));
    page->count = 0;
    page->nextSpare = nullptr;
    ++m_PageCount;
    return page;
}

template <typename Value, int Label> void PagedIDMap<Value, Label>::ReleasePage(Page* page)
{
    --m_PageCount;
    // Kept while every page held fits the room the map has made: the next run of IDs reuses it.
    if ((m_PageCount + m_SpareCount + 1) * kPageSlots <= m_SlotBudget / 2) {
        page->nextSpare = m_SparePages;
        m_SparePages = page;
        ++m_SpareCount;
        return;
    }
    FreeWithLabel(page, Label);
}

template <typename Value, int Label>
typename PagedIDMap<Value, Label>::Page* PagedIDMap<Value, Label>::FindOrMakePage(uint32_t key)
{
    if (!m_Root && !(m_Root = NewNode()))
        return nullptr;
    Node* node = m_Root;
    for (int level = 0; level < kLevels - 1; ++level) {
        void*& child = node->children[ChildIndex(key, level)];
        if (!child) {
            if (!(child = NewNode()))
                return nullptr;
            ++node->count;
        }
        node = static_cast<Node*>(child);
    }
    void*& child = node->children[ChildIndex(key, kLevels - 1)];
    if (!child) {
        if (!(child = NewPage()))
            return nullptr;
        ++node->count;
    }
    return static_cast<Page*>(child);
}

template <typename Value, int Label> bool PagedIDMap<Value, Label>::Erase(int id)
{
    const uint32_t key = KeyOf(id);
    Page* page = FindPage(key);
    const size_t slot = key & (kPageSlots - 1);
    if (!page || !page->IsUsed(slot))
        return false;
    page->used[slot / 64] &= ~(uint64_t(1) << (slot % 64));
    --m_Count;
    if (--page->count != 0)
        return true;
    const uint32_t pageKey = key & ~uint32_t(kPageSlots - 1);
    if (m_HasEmptied && m_EmptiedKey != pageKey)
        DetachIfEmpty(m_EmptiedKey);
    m_EmptiedKey = pageKey;
    m_HasEmptied = true;
    return true;
}

template <typename Value, int Label> void PagedIDMap<Value, Label>::DetachIfEmpty(uint32_t key)
{
    // The path down, so that emptied nodes can be taken out again on the way up.
    Node* path[kLevels];
    Node* node = m_Root;
    for (int level = 0; level < kLevels; ++level) {
        if (!node)
            return;
        path[level] = node;
        if (level < kLevels - 1)
            node = static_cast<Node*>(node->children[ChildIndex(key, level)]);
    }
    void*& pageSlot = path[kLevels - 1]->children[ChildIndex(key, kLevels - 1)];
    Page* page = static_cast<Page*>(pageSlot);
    if (!page || page->count != 0)
        return;
    pageSlot = nullptr;
    ReleasePage(page);
    for (int level = kLevels - 1; level > 0; --level) {
        if (--path[level]->count != 0)
            return;
        path[level - 1]->children[ChildIndex(key, level - 1)] = nullptr;
        FreeWithLabel(path[level], Label);
        --m_NodeCount;
    }
    --m_Root->count;
}

template <typename Value, int Label> void PagedIDMap<Value, Label>::FreeNode(Node* node, int level, bool keepPages)
{
    for (void* child : node->children) {
        if (!child)
            continue;
        if (level < kLevels - 1) {
            FreeNode(static_cast<Node*>(child), level + 1, keepPages);
        } else if (keepPages) {
            ReleasePage(static_cast<Page*>(child));
        } else {
            --m_PageCount;
            FreeWithLabel(child, Label);
        }
    }
    FreeWithLabel(node, Label);
    --m_NodeCount;
}

template <typename Value, int Label> void PagedIDMap<Value, Label>::FreeAll(bool keepPages)
{
    if (m_Root)
        FreeNode(m_Root, 0, keepPages);
    m_Root = nullptr;
    m_Count = 0;
    m_HasEmptied = false;
}

template <typename Value, int Label> template <typename Visit> bool PagedIDMap<Value, Label>::ForEach(Visit visit)
{
    if (!m_Root)
        return false;
    bool sawOdd = false;
    for (size_t a = 0; a < kNodeSlots; ++a) {
        const Node* inner = static_cast<const Node*>(m_Root->children[a]);
        for (size_t b = 0; inner && b < kNodeSlots; ++b) {
            const Node* last = static_cast<const Node*>(inner->children[b]);
            for (size_t c = 0; last && c < kNodeSlots; ++c) {
                Page* page = static_cast<Page*>(last->children[c]);
                if (!page)
                    continue;
                const uint32_t base = static_cast<uint32_t>(((a * kNodeSlots + b) * kNodeSlots + c) << kPageBits);
                sawOdd = sawOdd || (page->count != 0 && (base >> 31) != 0);
                for (size_t word = 0; word < kPageSlots / 64; ++word)
                    for (uint64_t bits = page->used[word]; bits != 0; bits &= bits - 1) {
                        const size_t slot = word * 64 + static_cast<size_t>(__builtin_ctzll(bits));
                        if (!visit(IDOf(base | static_cast<uint32_t>(slot)), page->values[slot]))
                            return sawOdd;
                    }
            }
        }
    }
    return sawOdd;
}
