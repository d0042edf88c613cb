#include "Runtime/Objects/InstanceIDTable.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {
// The pages live on the label the hash map's buckets used.
constexpr int kTableLabel = kMemSTL;

template <typename T> T* AllocateZeroed()
{
    void* block = AllocateWithLabel(sizeof(T), kTableLabel, alignof(T) > 16 ? alignof(T) : 16, "", __LINE__);
    if (block)
        std::memset(block, 0, sizeof(T));
    return static_cast<T*>(block);
}
} // namespace

InstanceIDTable::InstanceIDTable(size_t slotBudget) : m_SlotBudget(slotBudget < 2 ? 2 : slotBudget)
{
}

InstanceIDTable::~InstanceIDTable()
{
    if (m_Root)
        FreeNodes(m_Root, 0);
    while (m_SparePages) {
        Page* next = reinterpret_cast<Page*>(m_SparePages->objects[0]);
        FreeWithLabel(m_SparePages, kTableLabel);
        m_SparePages = next;
    }
}

void InstanceIDTable::FreeNodes(Node* node, int level)
{
    for (void* child : node->children) {
        if (!child)
            continue;
        if (level < kLevels - 1)
            FreeNodes(static_cast<Node*>(child), level + 1);
        else
            FreeWithLabel(child, kTableLabel);
    }
    FreeWithLabel(node, kTableLabel);
}

InstanceIDTable::Node* InstanceIDTable::NewNode()
{
    Node* node = AllocateZeroed<Node>();
    if (node)
        ++m_NodeCount;
    return node;
}

InstanceIDTable::Page* InstanceIDTable::NewPage()
{
    Page* page = m_SparePages;
    if (page) {
        m_SparePages = reinterpret_cast<Page*>(page->objects[0]);
        --m_SpareCount;
        page->objects[0] = nullptr;
    } else {
        page = AllocateZeroed<Page>();
        if (!page)
            return nullptr;
    }
    ++m_PageCount;
    return page;
}

void InstanceIDTable::ReleasePage(Page* page)
{
    --m_PageCount;
    // Kept while every page held fits the room the table has made: the next batch of IDs reuses it.
    if ((m_PageCount + m_SpareCount + 1) * kPageSlots <= m_SlotBudget / 2) {
        page->objects[0] = reinterpret_cast<Object*>(m_SparePages);
        m_SparePages = page;
        ++m_SpareCount;
        return;
    }
    FreeWithLabel(page, kTableLabel);
}

InstanceIDTable::Page* InstanceIDTable::FindOrMakePage(uint32_t key)
{
    if (!m_Root && !(m_Root = NewNode()))
        return nullptr;
    Node* node = m_Root;
    for (int level = 0; level < kLevels - 1; ++level) {
        void*& child = node->children[ChildIndex(key, level)];
        if (!child) {
            if (!(child = NewNode()))
                return nullptr;
            ++node->used;
        }
        node = static_cast<Node*>(child);
    }
    void*& child = node->children[ChildIndex(key, kLevels - 1)];
    if (!child) {
        if (!(child = NewPage()))
            return nullptr;
        ++node->used;
    }
    return static_cast<Page*>(child);
}

bool InstanceIDTable::Set(int instanceID, Object* object, int classID, Object** previous)
{
    const uint32_t key = KeyOf(instanceID);
    Page* page = FindOrMakePage(key);
    if (!page)
        return false;
    const size_t slot = key & (kPageSlots - 1);
    *previous = page->objects[slot];
    if (!*previous) {
        ++page->used;
        if (++m_Count > m_SlotBudget / 2)
            m_SlotBudget *= 2;
    }
    page->objects[slot] = object;
    page->classIDs[slot] = classID;
    return true;
}

bool InstanceIDTable::Erase(int instanceID)
{
    const uint32_t key = KeyOf(instanceID);
    if (!m_Root)
        return false;
    // The path down, so that emptied nodes can be taken out again on the way up.
    Node* path[kLevels];
    Node* node = m_Root;
    for (int level = 0; level < kLevels; ++level) {
        path[level] = node;
        if (level < kLevels - 1 && !(node = static_cast<Node*>(node->children[ChildIndex(key, level)])))
            return false;
    }
    void*& pageSlot = path[kLevels - 1]->children[ChildIndex(key, kLevels - 1)];
    Page* page = static_cast<Page*>(pageSlot);
    const size_t slot = key & (kPageSlots - 1);
    if (!page || !page->objects[slot])
        return false;
    page->objects[slot] = nullptr;
    page->classIDs[slot] = 0;
    --m_Count;
    if (--page->used != 0)
        return true;
    pageSlot = nullptr;
    ReleasePage(page);
    for (int level = kLevels - 1; level > 0; --level) {
        if (--path[level]->used != 0)
            return true;
        path[level - 1]->children[ChildIndex(key, level - 1)] = nullptr;
        FreeWithLabel(path[level], kTableLabel);
        --m_NodeCount;
    }
    --m_Root->used;
    return true;
}

void InstanceIDTable::Reserve(size_t objectCount)
{
    const size_t wanted = m_Count + std::min(objectCount, std::numeric_limits<size_t>::max() / 8);
    while (wanted > m_SlotBudget / 2)
        m_SlotBudget *= 2;
}
