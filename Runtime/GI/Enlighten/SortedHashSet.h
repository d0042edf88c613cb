#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Hash/Hash128.h"
#include "Runtime/Foundation/Hash/SpookyHash.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

// Records keyed by their first 16 bytes (a Hash128), sorted and de-duplicated only when a search or walk needs
// it, with a cached content hash so two sets compare in one step. Removing overwrites a record with the last one.
template <typename T> class SortedHashSet
{
public:
    static_assert(sizeof(T) >= sizeof(Hash128) && std::is_trivially_copyable_v<T>,
                  "records start with their 16-byte key");

    explicit SortedHashSet(int label = kMemDefault) : m_Records(label) {}

    static Hash128 KeyOf(const T& record)
    {
        Hash128 key;
        std::memcpy(key.hashData.bytes, &record, sizeof(key));
        return key;
    }

    size_t size() const { return m_Records.size(); }
    bool empty() const { return m_Records.empty(); }

    void push_back(const T& record)
    {
        m_Records.push_back(record);
        Touch();
    }
    void Clear()
    {
        m_Records.clear();
        Touch();
    }
    // Empties the set and frees its array.
    void ClearAndFree()
    {
        m_Records.clear_dealloc();
        Touch();
    }

    // Takes the other set's records with its sorted state and content hash; this set keeps its memory label, so
    // a long-lived set can take a temporary one without a re-sort or a re-hash.
    void CopyFrom(const SortedHashSet& other)
    {
        m_Records.assign(other.m_Records.begin(), other.m_Records.end());
        m_Hash = other.m_Hash;
        m_NeedsSorting = other.m_NeedsSorting;
        m_HashStale = other.m_HashStale;
    }

    // Sorted by key, one record per key; the capacity is kept.
    void Normalize()
    {
        if (!m_NeedsSorting)
            return;
        m_NeedsSorting = false;
        if (m_Records.size() < 2)
            return;
        std::stable_sort(m_Records.begin(), m_Records.end(),
                         [](const T& a, const T& b) { return KeyOf(a) < KeyOf(b); });
        T* last = std::unique(m_Records.begin(), m_Records.end(),
                              [](const T& a, const T& b) { return KeyOf(a) == KeyOf(b); });
        m_Records.resize_uninitialized(size_t(last - m_Records.begin()));
    }

    // The records in key order.
    const dynamic_array<T>& GetSorted()
    {
        Normalize();
        return m_Records;
    }

    // The record of the key, or null.
    const T* Find(const Hash128& key)
    {
        Normalize();
        const T* found = std::lower_bound(m_Records.begin(), m_Records.end(), key,
                                          [](const T& record, const Hash128& k) { return KeyOf(record) < k; });
        return found != m_Records.end() && KeyOf(*found) == key ? found : nullptr;
    }
    bool Contains(const Hash128& key) { return Find(key) != nullptr; }

    // False when the key is absent.
    bool Remove(const Hash128& key)
    {
        const T* found = Find(key);
        if (!found)
            return false;
        const size_t index = size_t(found - m_Records.begin());
        m_Records[index] = m_Records.back();
        m_Records.resize_uninitialized(m_Records.size() - 1);
        Touch();
        return true;
    }

    // Every key in sorted order folded through SpookyHash128, the running pair seeding each step from zero.
    const Hash128& GetContentHash()
    {
        Normalize();
        if (m_HashStale) {
            Hash128 hash;
            for (const T& record : m_Records) {
                const Hash128 key = KeyOf(record);
                SpookyHash128(&key, sizeof(key), &hash.hashData.u64[0], &hash.hashData.u64[1]);
            }
            m_Hash = hash;
            m_HashStale = false;
        }
        return m_Hash;
    }

private:
    void Touch()
    {
        m_NeedsSorting = true;
        m_HashStale = true;
    }

    dynamic_array<T> m_Records;
    Hash128 m_Hash;
    bool m_NeedsSorting = false;
    bool m_HashStale = true;
};

// Keys only in `next` go to added, keys only in `current` to removed; the number of both. Sets whose content
// hashes agree answer 0 without a walk.
template <typename T>
size_t DiffHashSets(SortedHashSet<T>& current, SortedHashSet<T>& next, dynamic_array<T>& added,
                    dynamic_array<T>& removed)
{
    if (current.GetContentHash() == next.GetContentHash())
        return 0;
    const dynamic_array<T>& x = current.GetSorted();
    const dynamic_array<T>& y = next.GetSorted();
    size_t i = 0, j = 0, count = 0;
    while (i < x.size() || j < y.size()) {
        if (j == y.size() || (i < x.size() && SortedHashSet<T>::KeyOf(x[i]) < SortedHashSet<T>::KeyOf(y[j]))) {
            removed.push_back(x[i++]);
            ++count;
        } else if (i == x.size() || SortedHashSet<T>::KeyOf(y[j]) < SortedHashSet<T>::KeyOf(x[i])) {
            added.push_back(y[j++]);
            ++count;
        } else {
            ++i;
            ++j;
        }
    }
    return count;
}
