#include "Runtime/SerializedFile/Remapper.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Objects/ObjectRegistry.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int kHighestInstanceID = std::numeric_limits<int>::max();
constexpr int kStoredInstanceIDFloor = 10000;

// A tree node holds three links and a colour ahead of its value; the blocks are sized for the larger map.
constexpr size_t kNodeBlockSize = 4 * sizeof(void*) + std::max(sizeof(std::pair<const StoredObjectKey, int>),
                                                               sizeof(std::pair<const int, StoredObjectKey>));
constexpr uint32_t kNodeBubbleSize = 16384;

} // namespace

Remapper::Remapper()
    : m_NodePool(false, "Remapper pool", static_cast<uint32_t>(kNodeBlockSize), kNodeBubbleSize, kMemPoolAlloc, 16),
      m_KeyToID(KeyToIDMap::allocator_type(&m_NodePool)), m_IDToKey(IDToKeyMap::allocator_type(&m_NodePool))
{
}

Remapper::~Remapper() = default;

bool Remapper::InRange(const StoredObjectKey& key) const
{
    // Only the path IDs the range was opened for: a larger one would land on IDs issued after it closes.
    return IsRangeActive() && key.serializedFileIndex == m_RangeFile && key.pathID >= 0 &&
           key.pathID <= (static_cast<int64_t>(m_RangeEnd) - m_RangeStart) / 2;
}

int Remapper::KeyToInstanceID(const StoredObjectKey& key)
{
    if (key.serializedFileIndex == -1)
        return 0;
    if (InRange(key))
        return m_RangeStart + 2 * static_cast<int>(key.pathID);
    if (const int batched = FindInBatch(key))
        return batched;
    if (int extended = 0; ExtendBatch(key, extended))
        return extended;

    KeyToIDMap::const_iterator position = m_KeyToID.lower_bound(key);
    if (position != m_KeyToID.end() && position->first == key)
        return position->second;
    position = IssueInstanceID(key, position);
    return position == m_KeyToID.end() ? 0 : position->second;
}

Remapper::KeyToIDMap::const_iterator Remapper::IssueInstanceID(const StoredObjectKey& key,
                                                               KeyToIDMap::const_iterator position)
{
    if (m_HighestID > kHighestInstanceID - 2) {
        ORBEL_ERROR("No instance ID can be issued for a stored object: every positive instance ID has been used");
        return m_KeyToID.end();
    }
    m_HighestID += 2;
    // One search for both: the key goes where the lookup ended, and a new ID is always the largest.
    m_IDToKey.emplace_hint(m_IDToKey.end(), m_HighestID, key);
    return m_KeyToID.emplace_hint(position, key, m_HighestID);
}

bool Remapper::ExtendBatch(const StoredObjectKey& key, int& instanceID)
{
    // Never a range's key (asked before): the copy holds map pairs only, also of a file with an open range.
    KeyToIDMap::const_iterator position;
    if (m_BatchPathIDs.empty()) {
        position = m_KeyToID.lower_bound(key);
    } else {
        if (key.serializedFileIndex != m_BatchFile || key.pathID <= m_BatchPathIDs.back())
            return false;
        // Nothing lies between the copy's last key and the node after it: that node is the key's or its place.
        position = std::next(m_BatchLast);
        if (position != m_KeyToID.end() && position->first < key)
            return false;
    }
    instanceID = 0;
    if (position == m_KeyToID.end() || position->first != key) {
        position = IssueInstanceID(key, position);
        if (position == m_KeyToID.end())
            return true;
    }
    AppendToBatch(position);
    instanceID = position->second;
    return true;
}

void Remapper::AppendToBatch(KeyToIDMap::const_iterator pair)
{
    if (m_BatchPathIDs.empty()) {
        m_BatchFile = pair->first.serializedFileIndex;
        m_BatchLowestID = pair->second;
        m_BatchByIDValid = true;
        m_BatchByID.clear();
    }
    // The index by ID stays whole while each new ID follows the highest by 2.
    if (m_BatchByIDValid && pair->second == m_BatchLowestID + 2 * static_cast<int64_t>(m_BatchByID.size()))
        m_BatchByID.push_back(static_cast<uint32_t>(m_BatchPathIDs.size()));
    else
        m_BatchByIDValid = false;
    m_BatchPathIDs.push_back(pair->first.pathID);
    m_BatchIDs.push_back(pair->second);
    m_BatchLast = pair;
}

int Remapper::FindInBatch(const StoredObjectKey& key) const
{
    if (key.serializedFileIndex != m_BatchFile || m_BatchPathIDs.empty())
        return 0;
    // The copy ascends strictly; a whole file's consecutive path IDs give the position directly.
    const uint64_t first = static_cast<uint64_t>(m_BatchPathIDs.front());
    const uint64_t offset = static_cast<uint64_t>(key.pathID) - first;
    if (static_cast<uint64_t>(m_BatchPathIDs.back()) - first == m_BatchPathIDs.size() - 1)
        return offset < m_BatchPathIDs.size() ? m_BatchIDs[offset] : 0;
    auto found = std::lower_bound(m_BatchPathIDs.begin(), m_BatchPathIDs.end(), key.pathID);
    return found != m_BatchPathIDs.end() && *found == key.pathID ? m_BatchIDs[size_t(found - m_BatchPathIDs.begin())]
                                                                 : 0;
}

void Remapper::ForgetBatch()
{
    m_BatchFile = -1;
    m_BatchPathIDs.clear();
    m_BatchIDs.clear();
    m_BatchByIDValid = false;
    m_BatchByID.clear();
}

void Remapper::IndexBatchByID()
{
    m_BatchByIDValid = false;
    m_BatchByID.clear();
    if (m_BatchIDs.empty())
        return;
    const int lowest = *std::min_element(m_BatchIDs.begin(), m_BatchIDs.end());
    const int highest = *std::max_element(m_BatchIDs.begin(), m_BatchIDs.end());
    if ((static_cast<int64_t>(highest) - lowest) / 2 + 1 != static_cast<int64_t>(m_BatchIDs.size()))
        return;
    constexpr uint32_t kNone = ~uint32_t(0);
    m_BatchByID.resize_initialized(m_BatchIDs.size(), kNone);
    for (size_t at = 0; at < m_BatchIDs.size(); ++at) {
        const int offset = m_BatchIDs[at] - lowest;
        // Odd offsets or a repeat leave a hole: the IDs are not a run by 2.
        if (offset % 2 != 0 || m_BatchByID[static_cast<size_t>(offset / 2)] != kNone) {
            m_BatchByID.clear();
            return;
        }
        m_BatchByID[static_cast<size_t>(offset / 2)] = static_cast<uint32_t>(at);
    }
    m_BatchLowestID = lowest;
    m_BatchByIDValid = true;
}

void Remapper::KeysToInstanceIDs(int fileIndex, std::span<const int64_t> pathIDs, int* instanceIDs)
{
    ForgetBatch();
    // Steps along the map before a fresh search; enough for the dense, sorted lists of a whole file.
    constexpr int kMaxWalk = 8;
    KeyToIDMap::const_iterator position = m_KeyToID.end();
    bool walking = false;
    StoredObjectKey previous;
    for (size_t at = 0; at < pathIDs.size(); ++at) {
        const StoredObjectKey key{fileIndex, pathIDs[at]};
        if (fileIndex == -1 || InRange(key)) {
            instanceIDs[at] = KeyToInstanceID(key);
            continue;
        }
        // The first key not below this one lies at or after the previous key's: walk on from there a little.
        bool found = false;
        if (walking && previous < key)
            for (int step = 0; step < kMaxWalk; ++step) {
                if (position == m_KeyToID.end() || !(position->first < key)) {
                    found = true;
                    break;
                }
                ++position;
            }
        if (!found)
            position = m_KeyToID.lower_bound(key);
        if (position != m_KeyToID.end() && position->first == key) {
            instanceIDs[at] = position->second;
        } else {
            // The new node sits just before position, which stays the first key above this one.
            const auto issued = IssueInstanceID(key, position);
            instanceIDs[at] = issued == m_KeyToID.end() ? 0 : issued->second;
        }
        previous = key;
        walking = true;
    }

    // Kept only when it is a plain sorted list of map pairs: no range IDs, no refused keys.
    if (fileIndex == -1 || (IsRangeActive() && m_RangeFile == fileIndex) ||
        !std::is_sorted(pathIDs.begin(), pathIDs.end(), std::less_equal<int64_t>()) ||
        std::find(instanceIDs, instanceIDs + pathIDs.size(), 0) != instanceIDs + pathIDs.size())
        return;
    if (pathIDs.empty())
        return;
    m_BatchPathIDs.assign(pathIDs.data(), pathIDs.data() + pathIDs.size());
    m_BatchIDs.assign(instanceIDs, instanceIDs + pathIDs.size());
    m_BatchFile = fileIndex;
    m_BatchLast = m_KeyToID.find({fileIndex, pathIDs.back()});
    IndexBatchByID();
}

void Remapper::KeyListToInstanceIDs(std::span<const StoredObjectKey> keys, int* instanceIDs)
{
    // Below this many, sorting costs more than the searches it saves.
    constexpr size_t kSortedListMinimum = 16;
    if (keys.size() < kSortedListMinimum) {
        for (size_t at = 0; at < keys.size(); ++at)
            instanceIDs[at] = KeyToInstanceID(keys[at]);
        return;
    }
    // Keys with no file, of the range or in the copy are answered as one lookup would; the rest ask the maps.
    dynamic_array<uint32_t> asked(kMemTempAlloc);
    asked.reserve(keys.size());
    int askedFile = -1;
    bool oneFile = true;
    for (size_t at = 0; at < keys.size(); ++at) {
        const StoredObjectKey& key = keys[at];
        instanceIDs[at] = 0;
        if (key.serializedFileIndex == -1)
            continue;
        if (InRange(key)) {
            instanceIDs[at] = m_RangeStart + 2 * static_cast<int>(key.pathID);
            continue;
        }
        if (const int batched = FindInBatch(key)) {
            instanceIDs[at] = batched;
            continue;
        }
        oneFile = oneFile && (asked.empty() || key.serializedFileIndex == askedFile);
        askedFile = key.serializedFileIndex;
        asked.push_back(static_cast<uint32_t>(at));
    }
    if (asked.empty())
        return;
    // Equal keys stay in request order: the first of each run stands for the run.
    std::stable_sort(asked.begin(), asked.end(), [&keys](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });

    // One walk along the map: each run's pair, or the first key above it (where its new pair goes).
    constexpr int kMaxWalk = 8;
    dynamic_array<KeyToIDMap::const_iterator> places(kMemTempAlloc);
    places.resize_uninitialized(asked.size());
    dynamic_array<uint32_t> leaderOf(kMemTempAlloc); // request position to the sorted position of its run's first
    leaderOf.resize_uninitialized(keys.size());
    KeyToIDMap::const_iterator position = m_KeyToID.lower_bound(keys[asked[0]]);
    for (size_t at = 0; at < asked.size(); ++at) {
        const StoredObjectKey& key = keys[asked[at]];
        if (at > 0 && keys[asked[at - 1]] == key) {
            leaderOf[asked[at]] = leaderOf[asked[at - 1]];
            continue;
        }
        leaderOf[asked[at]] = static_cast<uint32_t>(at);
        bool found = at == 0;
        for (int step = 0; !found && step < kMaxWalk; ++step) {
            if (position == m_KeyToID.end() || !(position->first < key))
                found = true;
            else
                ++position;
        }
        if (!found)
            position = m_KeyToID.lower_bound(key);
        places[at] = position;
    }

    // New keys get their IDs in request order, as one lookup each would give them; a refused key is refused
    // again when asked again.
    dynamic_array<int> issued(kMemTempAlloc);
    issued.resize_initialized(asked.size(), 0);
    for (size_t at = 0; at < keys.size(); ++at) {
        if (keys[at].serializedFileIndex == -1 || instanceIDs[at] != 0)
            continue;
        const StoredObjectKey& key = keys[at];
        const uint32_t leader = leaderOf[at];
        const KeyToIDMap::const_iterator place = places[leader];
        if (place != m_KeyToID.end() && place->first == key) {
            instanceIDs[at] = place->second;
        } else if (issued[leader] != 0) {
            instanceIDs[at] = issued[leader];
        } else if (m_HighestID > kHighestInstanceID - 2) {
            ORBEL_ERROR("No instance ID can be issued for a stored object: every positive instance ID has been used");
        } else {
            m_HighestID += 2;
            issued[leader] = m_HighestID;
            instanceIDs[at] = m_HighestID;
            m_IDToKey.emplace_hint(m_IDToKey.end(), m_HighestID, key);
        }
    }
    // In key order each new pair goes just before its place, which stays the first key above it.
    for (size_t at = 0; at < asked.size(); ++at)
        if (issued[at] != 0)
            m_KeyToID.emplace_hint(places[at], keys[asked[at]], issued[at]);

    if (!oneFile)
        return;
    dynamic_array<int64_t> pathIDs(kMemTempAlloc);
    dynamic_array<int> ids(kMemTempAlloc);
    pathIDs.reserve(asked.size());
    ids.reserve(asked.size());
    for (size_t at = 0; at < asked.size(); ++at) {
        const uint32_t request = asked[at];
        if (leaderOf[request] != at || instanceIDs[request] == 0)
            continue;
        pathIDs.push_back(keys[request].pathID);
        ids.push_back(instanceIDs[request]);
    }
    MergeIntoBatch(askedFile, pathIDs, ids);
}

void Remapper::MergeIntoBatch(int fileIndex, const dynamic_array<int64_t>& pathIDs,
                              const dynamic_array<int>& instanceIDs)
{
    if (pathIDs.empty())
        return;
    if (m_BatchFile != fileIndex)
        ForgetBatch();
    dynamic_array<int64_t> mergedPathIDs(kMemSerialization);
    dynamic_array<int> mergedIDs(kMemSerialization);
    mergedPathIDs.reserve(m_BatchPathIDs.size() + pathIDs.size());
    mergedIDs.reserve(m_BatchPathIDs.size() + pathIDs.size());
    size_t old = 0;
    size_t added = 0;
    while (old < m_BatchPathIDs.size() || added < pathIDs.size()) {
        const bool takeOld =
            added == pathIDs.size() || (old < m_BatchPathIDs.size() && m_BatchPathIDs[old] < pathIDs[added]);
        mergedPathIDs.push_back(takeOld ? m_BatchPathIDs[old] : pathIDs[added]);
        mergedIDs.push_back(takeOld ? m_BatchIDs[old++] : instanceIDs[added++]);
    }
    m_BatchPathIDs.swap(mergedPathIDs);
    m_BatchIDs.swap(mergedIDs);
    m_BatchFile = fileIndex;
    m_BatchLast = m_KeyToID.find({fileIndex, m_BatchPathIDs.back()});
    IndexBatchByID();
}

bool Remapper::InstanceIDToKey(int instanceID, StoredObjectKey& key) const
{
    // Range IDs are even like every other; an odd one names nothing.
    if (IsRangeActive() && instanceID >= m_RangeStart && instanceID <= m_RangeEnd &&
        (instanceID - m_RangeStart) % 2 == 0) {
        key = {m_RangeFile, static_cast<int64_t>((instanceID - m_RangeStart) / 2)};
        return true;
    }
    if (m_BatchByIDValid && instanceID >= m_BatchLowestID && (instanceID - m_BatchLowestID) % 2 == 0 &&
        static_cast<size_t>(instanceID - m_BatchLowestID) / 2 < m_BatchByID.size()) {
        key = {m_BatchFile, m_BatchPathIDs[m_BatchByID[static_cast<size_t>(instanceID - m_BatchLowestID) / 2]]};
        return true;
    }
    auto found = m_IDToKey.find(instanceID);
    if (found == m_IDToKey.end()) {
        key = {};
        return false;
    }
    key = found->second;
    return true;
}

void Remapper::RemoveInstanceID(int instanceID)
{
    auto found = m_IDToKey.find(instanceID);
    if (found == m_IDToKey.end())
        return;
    ForgetBatch();
    m_KeyToID.erase(found->second);
    m_IDToKey.erase(found);
}

void Remapper::RemoveFile(int fileIndex, dynamic_array<int>& removedIDs)
{
    ForgetBatch();
    auto it = m_KeyToID.lower_bound({fileIndex, std::numeric_limits<int64_t>::min()});
    while (it != m_KeyToID.end() && it->first.serializedFileIndex == fileIndex) {
        removedIDs.push_back(it->second);
        m_IDToKey.erase(it->second);
        it = m_KeyToID.erase(it);
    }
}

void Remapper::CollectLiveIDs(int fileIndex, std::set<int>& liveIDs) const
{
    LockObjectCreation();
    for (auto it = m_KeyToID.lower_bound({fileIndex, std::numeric_limits<int64_t>::min()});
         it != m_KeyToID.end() && it->first.serializedFileIndex == fileIndex; ++it) {
        if (FindObjectInInstanceIDMap(it->second))
            liveIDs.insert(it->second);
    }
    UnlockObjectCreation();
}

void Remapper::RaiseHighestInstanceID(int floor)
{
    m_HighestID = std::max(m_HighestID, floor & ~1);
}

bool Remapper::ReserveRange(int fileIndex, std::span<const int64_t> pathIDs)
{
    if (IsRangeActive() || fileIndex == -1 || m_HighestID > kHighestInstanceID - 2)
        return false;
    const int start = m_HighestID + 2;
    // Beyond this bound start + 2 x path ID would pass the highest int (and low 32 bits would collide).
    const int64_t bound = (static_cast<int64_t>(kHighestInstanceID) - start) / 2;
    int64_t largest = 0;
    // The ID tables take memory by pages of neighbouring IDs: a file whose path IDs lie far apart would cost a
    // page per object, so beyond a page per kObjectsPerPageMin objects (counted as page changes in file order)
    // its keys are mapped one by one, to consecutive IDs.
    constexpr size_t kObjectsPerPageMin = 32;
    constexpr size_t kPagesFree = 64;
    constexpr int kPageShift = 8;
    size_t pages = 0;
    int64_t page = -1;
    for (int64_t pathID : pathIDs) {
        if (pathID < 0 || pathID > bound)
            return false;
        largest = std::max(largest, pathID);
        if ((pathID >> kPageShift) != page) {
            page = pathID >> kPageShift;
            if (++pages > kPagesFree + pathIDs.size() / kObjectsPerPageMin)
                return false;
        }
    }
    m_RangeStart = start;
    m_RangeEnd = start + 2 * static_cast<int>(largest);
    m_RangeFile = fileIndex;
    m_HighestID = m_RangeEnd;
    return true;
}

void Remapper::CloseRange()
{
    m_RangeStart = 0;
    m_RangeEnd = 0;
    m_RangeFile = -1;
}

void RaiseInstanceIDFloors(Remapper& remapper)
{
    remapper.RaiseHighestInstanceID(kStoredInstanceIDFloor);
    ReserveInstanceIDRange();
}

void ForgetStoredObject(Remapper& remapper, int instanceID, bool destroyed,
                        const std::function<void(const StoredObjectKey&)>& recordDestroyed)
{
    LockObjectCreation();
    Object* object = FindObjectInInstanceIDMap(instanceID);
    const bool persistent = object && object->IsPersistent();
    UnlockObjectCreation();
    if (object && !persistent)
        return;

    StoredObjectKey key;
    if (destroyed && remapper.InstanceIDToKey(instanceID, key) && key.serializedFileIndex != -1 && recordDestroyed)
        recordDestroyed(key);
    remapper.RemoveInstanceID(instanceID);
    if (object) {
        LockObjectCreation();
        object->SetPersistent(false);
        UnlockObjectCreation();
    }
}

size_t FileReferenceTable::LowerBound(int key) const
{
    return static_cast<size_t>(std::lower_bound(m_Pairs.begin(), m_Pairs.end(), key,
                                                [](const Pair& pair, int wanted) { return pair.key < wanted; }) -
                               m_Pairs.begin());
}

bool FileReferenceTable::Find(int key, int& value) const
{
    const size_t at = LowerBound(key);
    if (at == m_Pairs.size() || m_Pairs[at].key != key)
        return false;
    value = m_Pairs[at].value;
    return true;
}

bool FileReferenceTable::Insert(int key, int value)
{
    const size_t at = LowerBound(key);
    if (at < m_Pairs.size() && m_Pairs[at].key == key)
        return false;
    m_Pairs.insert(m_Pairs.begin() + at, Pair{key, value});
    return true;
}

int ReferenceToInstanceID(Remapper& remapper, int fileBeingRead, const FileReferenceTable& localToGlobal, int fileID,
                          int64_t pathID)
{
    if (pathID == 0)
        return 0;
    int fileIndex = fileBeingRead;
    if (fileID != 0 && (fileBeingRead == -1 || !localToGlobal.Find(fileID, fileIndex)))
        return 0;
    return remapper.KeyToInstanceID({fileIndex, pathID});
}

void InstanceIDToReference(const Remapper& remapper, int instanceID, FileReferenceTable& globalToLocal,
                           FileReferenceTable& localToGlobal, const std::function<int(int)>& addExternalReference,
                           int& fileID, int64_t& pathID)
{
    fileID = 0;
    pathID = 0;
    StoredObjectKey key;
    if (instanceID == 0 || !remapper.InstanceIDToKey(instanceID, key))
        return;
    int localID = 0;
    if (!globalToLocal.Find(key.serializedFileIndex, localID)) {
        localID = addExternalReference ? addExternalReference(key.serializedFileIndex) : 0;
        if (localID < 1)
            return;
        globalToLocal.Insert(key.serializedFileIndex, localID);
        localToGlobal.Insert(localID, key.serializedFileIndex);
    }
    fileID = localID;
    pathID = key.pathID;
}
