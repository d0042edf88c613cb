#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Tests/Support/TextOccurrences.h"
#include "Runtime/Objects/Tests/Support/ObjectModelFixture.h"
#include "Runtime/SerializedFile/Remapper.h"
#include "Runtime/SerializedFile/Tests/Support/PathIDTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kMaxID = std::numeric_limits<int>::max();

// Every pair seen from one side is found from the other, and both maps hold as many pairs.
void ExpectMapsAgree(const Remapper& remapper, const std::vector<std::pair<StoredObjectKey, int>>& pairs)
{
    EXPECT_EQ(remapper.GetKeyCount(), remapper.GetIDCount());
    EXPECT_EQ(remapper.GetKeyCount(), pairs.size());
    for (const auto& [key, id] : pairs) {
        StoredObjectKey found;
        EXPECT_TRUE(remapper.InstanceIDToKey(id, found)) << id;
        EXPECT_EQ(found, key) << id;
    }
}

} // namespace

TEST(Remapper, IssuesEvenIDsFromTwoAndGivesAKeyTheSameIDAgain)
{
    Remapper remapper;
    EXPECT_EQ(remapper.KeyToInstanceID({0, 1}), 2);
    EXPECT_EQ(remapper.KeyToInstanceID({0, 2}), 4);
    EXPECT_EQ(remapper.KeyToInstanceID({0, 1}), 2);
    // Keys differing only in the file are different objects, and a negative path ID is still a key.
    EXPECT_EQ(remapper.KeyToInstanceID({1, 1}), 6);
    EXPECT_EQ(remapper.KeyToInstanceID({1, -5}), 8);
    EXPECT_EQ(remapper.KeyToInstanceID({-1, 3}), 0);
    ExpectMapsAgree(remapper, {{{0, 1}, 2}, {{0, 2}, 4}, {{1, 1}, 6}, {{1, -5}, 8}});

    StoredObjectKey key{5, 5};
    EXPECT_FALSE(remapper.InstanceIDToKey(10, key));
    EXPECT_EQ(key, (StoredObjectKey{-1, 0}));
    EXPECT_FALSE(remapper.InstanceIDToKey(0, key));
}

// A batch gives each path ID the ID a lookup of its own would, in the same order of issue, whatever the order
// and spacing of the path IDs and whatever keys (of that file, around it and in other files) are known already.
TEST(Remapper, BatchLookupMatchesOneKeyAtATime)
{
    struct Case
    {
        const char* name;
        std::vector<int64_t> known;
        std::vector<int64_t> batch;
    };
    std::vector<int64_t> dense(40);
    for (size_t at = 0; at < dense.size(); ++at)
        dense[at] = static_cast<int64_t>(at) + 1;
    const std::vector<Case> cases = {
        {"all new, ascending", {}, dense},
        {"all known", dense, dense},
        {"every other known", {2, 4, 6, 8, 10, 12}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
        {"gaps wider than a short walk", {1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25}, {1, 26, 27, 2, 40}},
        {"descending", {3, 7}, {9, 7, 5, 3, 1}},
        {"repeated and negative", {-4, 2}, {-9, -4, -4, 2, 2, 3, 3, 0}},
        {"empty", {5}, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Remapper batched;
        Remapper single;
        // Keys of neighbouring files on both sides, so that a walk could stray out of the file.
        for (Remapper* remapper : {&batched, &single}) {
            for (int64_t pathID : {1, 50})
                remapper->KeyToInstanceID({0, pathID});
            for (int64_t pathID : test.known)
                remapper->KeyToInstanceID({1, pathID});
            for (int64_t pathID : {1, 2})
                remapper->KeyToInstanceID({2, pathID});
        }
        std::vector<int> got(test.batch.size(), -1);
        batched.KeysToInstanceIDs(1, test.batch, got.data());
        std::vector<int> expected;
        for (int64_t pathID : test.batch)
            expected.push_back(single.KeyToInstanceID({1, pathID}));
        EXPECT_EQ(got, expected);
        EXPECT_EQ(batched.GetHighestInstanceID(), single.GetHighestInstanceID());
        EXPECT_EQ(batched.GetKeyCount(), single.GetKeyCount());
        EXPECT_EQ(batched.GetIDCount(), single.GetIDCount());
        for (size_t at = 0; at < test.batch.size(); ++at) {
            StoredObjectKey key;
            EXPECT_TRUE(batched.InstanceIDToKey(got[at], key));
            EXPECT_EQ(key, (StoredObjectKey{1, test.batch[at]}));
        }
    }

    // Later lookups of the batch's keys (the references read from the file) agree with the maps, also once a
    // pair is removed: the removed key gets a new ID, never the one it had.
    {
        Remapper remapper;
        const std::vector<int64_t> pathIDs = {1, 2, 3, 4};
        std::vector<int> ids(pathIDs.size());
        remapper.KeysToInstanceIDs(1, pathIDs, ids.data());
        for (size_t at = 0; at < pathIDs.size(); ++at)
            EXPECT_EQ(remapper.KeyToInstanceID({1, pathIDs[at]}), ids[at]);
        EXPECT_EQ(remapper.KeyToInstanceID({2, 2}), 10);
        remapper.RemoveInstanceID(ids[1]);
        EXPECT_EQ(remapper.KeyToInstanceID({1, 2}), 12);
        EXPECT_EQ(remapper.KeyToInstanceID({1, 3}), ids[2]);
        dynamic_array<int> removed;
        remapper.RemoveFile(1, removed);
        EXPECT_EQ(remapper.KeyToInstanceID({1, 1}), 14);
    }

    // No file: every ID is 0 and nothing is entered.
    Remapper remapper;
    const std::vector<int64_t> pathIDs = {1, 2};
    std::vector<int> got(2, -1);
    remapper.KeysToInstanceIDs(-1, pathIDs, got.data());
    EXPECT_EQ(got, (std::vector<int>{0, 0}));
    EXPECT_EQ(remapper.GetKeyCount(), 0u);
}

// References read after a batch look in its copy first, straight from the path ID when the batch numbers them
// consecutively: whatever the batch's spacing, every later key gets the ID the maps alone would give it.
TEST(Remapper, LookupsAfterABatchMatchTheMaps)
{
    for (const PathIDTable& test : PathIDTables()) {
        SCOPED_TRACE(test.name);
        Remapper batched;
        Remapper single;
        std::vector<int> ids(test.pathIDs.size());
        batched.KeysToInstanceIDs(1, test.pathIDs, ids.data());
        for (int64_t pathID : test.pathIDs)
            single.KeyToInstanceID({1, pathID});
        std::vector<StoredObjectKey> asked = {{0, test.pathIDs[0]}, {2, test.pathIDs[0]}};
        for (int64_t pathID : PathIDsAround(test.pathIDs))
            asked.push_back({1, pathID});
        for (const StoredObjectKey& key : asked)
            EXPECT_EQ(batched.KeyToInstanceID(key), single.KeyToInstanceID(key))
                << "key " << key.serializedFileIndex << ", " << key.pathID;
        EXPECT_EQ(batched.GetKeyCount(), single.GetKeyCount());
    }
}

// Keys asked one at a time, as a file's references are read: runs of one file in ascending path ID (which the
// remapper keeps as a copy), mixed with other files, keys already known between them, batches, a file's range
// (its object read while its references go to the maps), removals and repeats. Every answer, and every ID's key,
// is the one a plain table issuing IDs in order of first request gives.
TEST(Remapper, KeysAskedOneByOneMatchAPlainTable)
{
    struct Model
    {
        std::map<StoredObjectKey, int> ids;
        std::map<int, StoredObjectKey> keys;
        int highest = 0;
        int rangeFile = -1;
        int rangeStart = 0;
        int64_t rangeLargest = 0;
        bool InRange(const StoredObjectKey& key) const
        {
            return key.serializedFileIndex == rangeFile && key.pathID >= 0 && key.pathID <= rangeLargest;
        }
        int Ask(const StoredObjectKey& key)
        {
            if (InRange(key))
                return rangeStart + 2 * static_cast<int>(key.pathID);
            auto [found, added] = ids.try_emplace(key, highest + 2);
            if (added) {
                highest += 2;
                keys[highest] = key;
            }
            return found->second;
        }
        void Remove(int id)
        {
            if (auto found = keys.find(id); found != keys.end()) {
                ids.erase(found->second);
                keys.erase(found);
            }
        }
    };
    struct Step
    {
        enum Kind
        {
            kAsk,
            kBatch,
            kRemove,
            kRemoveFile,
            kOpenRange,
            kCloseRange,
        } kind;
        int file;
        std::vector<int64_t> pathIDs;
    };
    const std::vector<Step> steps = {
        {Step::kAsk, 1, {5, 9}}, // known keys inside the run asked next
        {Step::kRemove, 0, {}},  // drops the copy: the next run starts afresh
        {Step::kAsk, 1, {1, 2, 3, 5, 6, 9, 10}},
        {Step::kAsk, 2, {4, 1}}, // another file, then a key below its run
        {Step::kAsk, 1, {1, 2, 3, 5, 6, 9, 10, 11, 2}},
        {Step::kAsk, 1, {-3, 12, 20, 7}},
        {Step::kRemove, 4, {}},
        {Step::kAsk, 1, {2, 3, 4, 12, 13}}, // 12 is known, past keys the copy lacks
        {Step::kBatch, 3, {1, 2, 3}},
        {Step::kAsk, 3, {2, 4, 5, 1}},
        {Step::kAsk, 1, {3, 21}},
        {Step::kRemoveFile, 3, {}},
        {Step::kAsk, 3, {1, 2}},
        {Step::kBatch, 1, {9, 7, 30}}, // unsorted: no copy kept
        {Step::kAsk, 1, {30, 31, 40}},
        {Step::kRemove, 0, {}},
        {Step::kOpenRange, 4, {1}},
        {Step::kAsk, 4, {1, 2, 3, 5, 2, 3, 0, 1}},
        {Step::kCloseRange, 4, {}},
        {Step::kAsk, 4, {1, 2, 3, 6}},
    };
    Remapper remapper;
    Model model;
    for (size_t at = 0; at < steps.size(); ++at) {
        SCOPED_TRACE("step " + std::to_string(at));
        const Step& step = steps[at];
        if (step.kind == Step::kAsk) {
            for (int64_t pathID : step.pathIDs)
                EXPECT_EQ(remapper.KeyToInstanceID({step.file, pathID}), model.Ask({step.file, pathID})) << pathID;
        } else if (step.kind == Step::kBatch) {
            std::vector<int> got(step.pathIDs.size());
            remapper.KeysToInstanceIDs(step.file, step.pathIDs, got.data());
            for (size_t index = 0; index < step.pathIDs.size(); ++index)
                EXPECT_EQ(got[index], model.Ask({step.file, step.pathIDs[index]}));
        } else if (step.kind == Step::kOpenRange) {
            ASSERT_TRUE(remapper.ReserveRange(step.file, step.pathIDs));
            model.rangeFile = step.file;
            model.rangeStart = model.highest + 2;
            model.rangeLargest = *std::max_element(step.pathIDs.begin(), step.pathIDs.end());
            model.highest = model.rangeStart + 2 * static_cast<int>(model.rangeLargest);
        } else if (step.kind == Step::kCloseRange) {
            remapper.CloseRange();
            model.rangeFile = -1;
        } else if (step.kind == Step::kRemove) {
            // The ID issued that many IDs back.
            const int id = model.highest - 2 * step.file;
            remapper.RemoveInstanceID(id);
            model.Remove(id);
        } else {
            dynamic_array<int> removed;
            remapper.RemoveFile(step.file, removed);
            for (int id : removed)
                model.Remove(id);
        }
        EXPECT_EQ(remapper.GetKeyCount(), model.ids.size());
        EXPECT_EQ(remapper.GetIDCount(), model.keys.size());
        for (int id = 2; id <= model.highest + 2; ++id) {
            StoredObjectKey key;
            const auto stored = model.keys.find(id);
            const bool ranged = model.rangeFile != -1 && id >= model.rangeStart && id % 2 == 0 &&
                                id <= model.rangeStart + 2 * model.rangeLargest;
            ASSERT_EQ(remapper.InstanceIDToKey(id, key), ranged || stored != model.keys.end()) << id;
            if (ranged) {
                EXPECT_EQ(key, (StoredObjectKey{model.rangeFile, (id - model.rangeStart) / 2})) << id;
            } else if (stored != model.keys.end()) {
                EXPECT_EQ(key, stored->second) << id;
            }
        }
    }
}

// A list of keys (a stored array of references) gets what one lookup per key in turn gives: the same IDs in the
// same order of issue, whatever the files and order, with repeats, keys known already, keys of a range or of no
// file, and a short list; the copy it leaves answers later lookups as the maps do.
TEST(Remapper, KeyListMatchesOneKeyAtATime)
{
    // Path IDs in the order their container paths sort ("text10", "text100", "text1000", "text101", ...).
    std::vector<StoredObjectKey> pathOrder;
    for (int64_t pathID = 2; pathID <= 41; ++pathID)
        pathOrder.push_back({1, pathID});
    std::sort(pathOrder.begin(), pathOrder.end(), [](const StoredObjectKey& a, const StoredObjectKey& b) {
        return std::to_string(a.pathID) < std::to_string(b.pathID);
    });
    std::vector<StoredObjectKey> mixed = pathOrder;
    mixed.insert(mixed.begin() + 5, {{2, 7}, {-1, 3}, {1, 9}, {1, 9}, {0, 50}, {1, 1}});
    std::vector<StoredObjectKey> repeated = pathOrder;
    repeated.insert(repeated.end(), pathOrder.begin(), pathOrder.end());
    const struct
    {
        const char* name;
        std::vector<StoredObjectKey> known;
        std::vector<StoredObjectKey> list;
        bool range; // file 1's path IDs 0 to 3 in a range
    } cases[] = {
        {"one file in path order", {}, pathOrder, false},
        {"some known, between and around", {{1, 20}, {1, 3}, {1, 100}, {0, 50}, {2, 1}}, pathOrder, false},
        {"files mixed, no file and repeats", {{1, 1}}, mixed, false},
        {"the list twice", {}, repeated, false},
        {"a range open", {}, pathOrder, true},
        {"short", {{1, 4}}, {{1, 5}, {1, 4}, {2, 1}, {1, 5}}, false},
        {"empty", {}, {}, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Remapper listed;
        Remapper single;
        for (Remapper* remapper : {&listed, &single}) {
            for (const StoredObjectKey& key : test.known)
                remapper->KeyToInstanceID(key);
            if (test.range) {
                const std::vector<int64_t> rangePathIDs = {0, 3};
                ASSERT_TRUE(remapper->ReserveRange(1, rangePathIDs));
            }
        }
        std::vector<int> got(test.list.size(), -1);
        listed.KeyListToInstanceIDs(test.list, got.data());
        std::vector<int> expected;
        for (const StoredObjectKey& key : test.list)
            expected.push_back(single.KeyToInstanceID(key));
        EXPECT_EQ(got, expected);
        EXPECT_EQ(listed.GetHighestInstanceID(), single.GetHighestInstanceID());
        EXPECT_EQ(listed.GetKeyCount(), single.GetKeyCount());
        EXPECT_EQ(listed.GetIDCount(), single.GetIDCount());
        for (int id = 2; id <= single.GetHighestInstanceID() + 2; id += 2) {
            StoredObjectKey fromList, fromSingle;
            EXPECT_EQ(listed.InstanceIDToKey(id, fromList), single.InstanceIDToKey(id, fromSingle)) << id;
            EXPECT_EQ(fromList, fromSingle) << id;
        }
        // Later lookups, of the list's keys and their neighbours, after the range closes as well.
        for (bool closed : {false, true}) {
            if (closed && test.range) {
                listed.CloseRange();
                single.CloseRange();
            }
            for (const StoredObjectKey& key : test.list)
                for (int64_t delta : {-1, 0, 1})
                    EXPECT_EQ(listed.KeyToInstanceID({key.serializedFileIndex, key.pathID + delta}),
                              single.KeyToInstanceID({key.serializedFileIndex, key.pathID + delta}))
                        << key.serializedFileIndex << ", " << key.pathID + delta;
        }
    }

    // Past the highest ID each new key is refused with its own error, also when asked again in the list.
    Remapper remapper;
    remapper.RaiseHighestInstanceID(kMaxID - 3);
    std::vector<StoredObjectKey> list(20, StoredObjectKey{1, 8});
    list[0] = {1, 9};
    std::vector<int> got(list.size(), -1);
    ReportCapture capture;
    remapper.KeyListToInstanceIDs(list, got.data());
    EXPECT_EQ(got[0], kMaxID - 1);
    EXPECT_EQ(std::count(got.begin(), got.end(), 0), 19);
    EXPECT_EQ(CountOccurrences(capture.Finish(), "every positive instance ID has been used"), 19u);
}

TEST(Remapper, RemovedIDsAreNeverReissued)
{
    Remapper remapper;
    const int first = remapper.KeyToInstanceID({0, 1});
    remapper.KeyToInstanceID({0, 2});
    remapper.RemoveInstanceID(first);
    remapper.RemoveInstanceID(999); // not mapped: nothing happens
    ExpectMapsAgree(remapper, {{{0, 2}, 4}});
    StoredObjectKey key;
    EXPECT_FALSE(remapper.InstanceIDToKey(first, key));
    // The same key comes back under a new ID.
    EXPECT_EQ(remapper.KeyToInstanceID({0, 1}), 6);
    ExpectMapsAgree(remapper, {{{0, 2}, 4}, {{0, 1}, 6}});
}

TEST(Remapper, RemoveFileTakesOnlyThatFilesPairsInPathIDOrder)
{
    Remapper remapper;
    remapper.KeyToInstanceID({2, 30}); // 2
    remapper.KeyToInstanceID({1, 7});  // 4
    remapper.KeyToInstanceID({2, -4}); // 6
    remapper.KeyToInstanceID({3, 1});  // 8
    remapper.KeyToInstanceID({2, 5});  // 10
    dynamic_array<int> removed;
    remapper.RemoveFile(2, removed);
    EXPECT_EQ(std::vector<int>(removed.begin(), removed.end()), (std::vector<int>{6, 10, 2}));
    ExpectMapsAgree(remapper, {{{1, 7}, 4}, {{3, 1}, 8}});

    removed.clear();
    remapper.RemoveFile(9, removed);
    EXPECT_TRUE(removed.empty());
    EXPECT_EQ(remapper.GetKeyCount(), 2u);
}

TEST(Remapper, IssuedIDsStopAtTheHighestIntInsteadOfWrapping)
{
    Remapper remapper;
    remapper.RaiseHighestInstanceID(kMaxID - 3); // rounded down to even
    EXPECT_EQ(remapper.KeyToInstanceID({0, 1}), kMaxID - 1);

    ReportCapture capture;
    EXPECT_EQ(remapper.KeyToInstanceID({0, 2}), 0);
    const std::string text = capture.Finish();
    EXPECT_NE(text.find("every positive instance ID has been used"), std::string::npos);
    EXPECT_EQ(text.find("every positive instance ID has been used"),
              text.rfind("every positive instance ID has been used"));
    // The refused key was not left behind half-entered; the mapped one still answers.
    ExpectMapsAgree(remapper, {{{0, 1}, kMaxID - 1}});
    EXPECT_EQ(remapper.KeyToInstanceID({0, 1}), kMaxID - 1);
    // No range fits either.
    const int64_t pathIDs[] = {0};
    EXPECT_FALSE(remapper.ReserveRange(4, pathIDs));
}

using RemapperFloors = ObjectModelTest;

TEST_F(RemapperFloors, RaiseStoredAndRunTimeFloors)
{
    struct Case
    {
        int highestBefore;
        int runTimeCounter;
        int nextStoredID;
        int nextRunTimeID;
    };
    const Case cases[] = {
        {500, -40, 10002, -10002},
        {12000, -40, 12002, -10002},
        {0, -20000, 10002, -20002},
    };
    for (const Case& c : cases) {
        Remapper remapper;
        remapper.RaiseHighestInstanceID(c.highestBefore);
        SetInstanceIDCounterForTests(c.runTimeCounter);
        RaiseInstanceIDFloors(remapper);
        EXPECT_EQ(remapper.KeyToInstanceID({0, 1}), c.nextStoredID) << c.highestBefore;
        EXPECT_EQ(AllocateInstanceID(), c.nextRunTimeID) << c.runTimeCounter;
    }
}

TEST(RemapperRange, FollowsTheRangeArithmeticAndLeavesNothingBehind)
{
    struct Case
    {
        int highestBefore;
        std::vector<int64_t> pathIDs;
        int start;
        int end;
    };
    const Case cases[] = {
        {10000, {1, 50, 7}, 10002, 10102},
        {0, {}, 2, 2},
        {6, {0, 3}, 8, 14},
        // The largest path ID the bound allows ends the range on the highest even int.
        {kMaxID - 11, {4}, kMaxID - 9, kMaxID - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        Remapper remapper;
        remapper.RaiseHighestInstanceID(c.highestBefore);
        ASSERT_TRUE(remapper.ReserveRange(7, c.pathIDs));
        EXPECT_EQ(remapper.GetRangeStart(), c.start);
        EXPECT_EQ(remapper.GetRangeEnd(), c.end);
        EXPECT_EQ(remapper.GetHighestInstanceID(), c.end);

        for (int64_t pathID : c.pathIDs) {
            const int id = remapper.KeyToInstanceID({7, pathID});
            EXPECT_EQ(id, c.start + 2 * static_cast<int>(pathID));
            StoredObjectKey key;
            ASSERT_TRUE(remapper.InstanceIDToKey(id, key));
            EXPECT_EQ(key, (StoredObjectKey{7, pathID}));
        }
        EXPECT_EQ(remapper.GetKeyCount(), 0u);
        if (c.end == kMaxID - 1)
            continue;

        // Another file, and the same file's path IDs the range was not opened for, go through the maps.
        const int64_t beyond = (c.end - c.start) / 2 + 1;
        const int other = remapper.KeyToInstanceID({8, 7});
        const int beyondID = remapper.KeyToInstanceID({7, beyond});
        EXPECT_EQ(other, c.end + 2);
        EXPECT_EQ(beyondID, c.end + 4);
        ExpectMapsAgree(remapper, {{{8, 7}, other}, {{7, beyond}, beyondID}});

        remapper.CloseRange();
        EXPECT_FALSE(remapper.IsRangeActive());
        StoredObjectKey key;
        EXPECT_FALSE(remapper.InstanceIDToKey(c.start, key));
        EXPECT_EQ(remapper.KeyToInstanceID({7, 0}), c.end + 6);
    }
}

TEST(RemapperRange, OddIDsInsideTheRangeNameNothing)
{
    Remapper remapper;
    const int64_t pathIDs[] = {4};
    ASSERT_TRUE(remapper.ReserveRange(1, pathIDs));
    StoredObjectKey key;
    EXPECT_TRUE(remapper.InstanceIDToKey(4, key));
    EXPECT_FALSE(remapper.InstanceIDToKey(5, key));
}

TEST(RemapperRange, PathIDsOutsideTheBoundGoThroughTheMapsWithTheSameResults)
{
    const int64_t bound = (kMaxID - int64_t{10002}) / 2;
    const std::vector<int64_t> refused[] = {
        {1, -1},
        {bound + 1},
        {int64_t{1} << 32}, // its low 32 bits are 0: the range would give it path ID 0's ID
        {std::numeric_limits<int64_t>::min()},
    };
    for (const auto& pathIDs : refused) {
        SCOPED_TRACE(pathIDs.back());
        Remapper remapper;
        remapper.RaiseHighestInstanceID(10000);
        EXPECT_FALSE(remapper.ReserveRange(3, pathIDs));
        EXPECT_FALSE(remapper.IsRangeActive());
        EXPECT_EQ(remapper.GetHighestInstanceID(), 10000);

        // Every path ID still gets its own ID, and each maps back to its key.
        std::vector<std::pair<StoredObjectKey, int>> pairs;
        for (int64_t pathID : pathIDs)
            pairs.push_back({{3, pathID}, remapper.KeyToInstanceID({3, pathID})});
        pairs.push_back({{3, 0}, remapper.KeyToInstanceID({3, 0})});
        ExpectMapsAgree(remapper, pairs);
        for (size_t i = 1; i < pairs.size(); ++i)
            EXPECT_GT(pairs[i].second, pairs[i - 1].second);
    }

    // The bound itself is accepted; a second range is not opened over an active one.
    Remapper remapper;
    remapper.RaiseHighestInstanceID(10000);
    const int64_t atBound[] = {bound};
    ASSERT_TRUE(remapper.ReserveRange(3, atBound));
    EXPECT_EQ(remapper.GetRangeEnd(), kMaxID - 1);
    const int64_t small[] = {1};
    EXPECT_FALSE(remapper.ReserveRange(4, small));
}

TEST(RemapperRange, PathIDsFarApartAreMappedOneByOneToConsecutiveIDs)
{
    // Dense files, and a few far-apart path IDs, take a range; many far-apart ones would cost the ID tables a
    // page each, so their keys get consecutive IDs instead.
    struct Case
    {
        int64_t stride;
        size_t count;
        bool ranged;
    };
    const Case cases[] = {{1, 20000, true}, {8, 20000, true}, {100003, 60, true}, {100003, 5000, false},
                          {512, 20000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stride << " x " << c.count);
        std::vector<int64_t> pathIDs(c.count);
        for (size_t i = 0; i < c.count; ++i)
            pathIDs[i] = 1 + static_cast<int64_t>(i) * c.stride;
        Remapper remapper;
        remapper.RaiseHighestInstanceID(10000);
        EXPECT_EQ(remapper.ReserveRange(3, pathIDs), c.ranged);
        if (c.ranged)
            continue;
        EXPECT_EQ(remapper.GetHighestInstanceID(), 10000);
        for (size_t i = 0; i < c.count; ++i)
            ASSERT_EQ(remapper.KeyToInstanceID({3, pathIDs[i]}), 10002 + 2 * static_cast<int>(i));
    }
}

using RemapperLiveObjects = ObjectModelTest;

TEST_F(RemapperLiveObjects, CollectsOnlyThatFilesIDsWhoseObjectsAreLoaded)
{
    Remapper remapper;
    const int loaded = remapper.KeyToInstanceID({1, 1});
    remapper.KeyToInstanceID({1, 2}); // never loaded
    const int otherFile = remapper.KeyToInstanceID({2, 1});
    ASSERT_NE(Produce<TestGameObject>(loaded), nullptr);
    ASSERT_NE(Produce<TestGameObject>(otherFile), nullptr);

    std::set<int> live;
    remapper.CollectLiveIDs(1, live);
    EXPECT_EQ(live, (std::set<int>{loaded}));
}

TEST(FileReferences, ReadReferencesMapThroughTheReadFilesTable)
{
    Remapper remapper;
    FileReferenceTable localToGlobal;
    localToGlobal.Insert(0, 4);
    localToGlobal.Insert(2, 9);
    localToGlobal.Insert(1, 6);
    EXPECT_FALSE(localToGlobal.Insert(1, 8)); // one pair per key: the first stays
    int value = 0;
    ASSERT_TRUE(localToGlobal.Find(1, value));
    EXPECT_EQ(value, 6);

    struct Case
    {
        int fileBeingRead;
        int fileID;
        int64_t pathID;
        StoredObjectKey expected; // file index -1: no object
    };
    const Case cases[] = {
        {4, 0, 10, {4, 10}}, {4, 1, 10, {6, 10}},  {4, 2, -3, {9, -3}},  {4, 3, 0, {-1, 0}},
        {4, 3, 10, {-1, 0}}, {-1, 1, 10, {-1, 0}}, {-1, 0, 10, {-1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fileID << "/" << c.pathID);
        const int id = ReferenceToInstanceID(remapper, c.fileBeingRead, localToGlobal, c.fileID, c.pathID);
        StoredObjectKey key;
        EXPECT_EQ(remapper.InstanceIDToKey(id, key), c.expected.serializedFileIndex != -1);
        EXPECT_EQ(key, c.expected);
        if (c.expected.serializedFileIndex != -1) {
            EXPECT_EQ(remapper.KeyToInstanceID(c.expected), id);
        }
    }
    // Mapping a reference loads nothing and enters only the three keys.
    EXPECT_EQ(remapper.GetKeyCount(), 3u);
}

TEST(FileReferences, WrittenReferencesAddEachReferredFileOnce)
{
    Remapper remapper;
    const int own = remapper.KeyToInstanceID({5, 1});
    const int first = remapper.KeyToInstanceID({8, 2});
    const int second = remapper.KeyToInstanceID({3, 3});
    const int firstAgain = remapper.KeyToInstanceID({8, 4});

    FileReferenceTable globalToLocal;
    FileReferenceTable localToGlobal;
    globalToLocal.Insert(5, 0);
    localToGlobal.Insert(0, 5);
    std::vector<int> externals;
    auto addExternal = [&externals](int fileIndex) {
        externals.push_back(fileIndex);
        return static_cast<int>(externals.size());
    };

    struct Case
    {
        int instanceID;
        int fileID;
        int64_t pathID;
    };
    const Case cases[] = {{own, 0, 1}, {first, 1, 2}, {second, 2, 3}, {firstAgain, 1, 4}, {0, 0, 0}, {999, 0, 0}};
    for (const Case& c : cases) {
        int fileID = -1;
        int64_t pathID = -1;
        InstanceIDToReference(remapper, c.instanceID, globalToLocal, localToGlobal, addExternal, fileID, pathID);
        EXPECT_EQ(fileID, c.fileID) << c.instanceID;
        EXPECT_EQ(pathID, c.pathID) << c.instanceID;
    }
    EXPECT_EQ(externals, (std::vector<int>{8, 3}));
    int index = 0;
    ASSERT_TRUE(localToGlobal.Find(2, index));
    EXPECT_EQ(index, 3);

    // A reference that cannot be added is written as no reference and not recorded.
    const int unaddable = remapper.KeyToInstanceID({11, 1});
    int fileID = -1;
    int64_t pathID = -1;
    InstanceIDToReference(
        remapper, unaddable, globalToLocal, localToGlobal, [](int) { return 0; }, fileID, pathID);
    EXPECT_EQ(fileID, 0);
    EXPECT_EQ(pathID, 0);
    EXPECT_FALSE(globalToLocal.Find(11, index));
}

using ForgettingObjects = ObjectModelTest;

TEST_F(ForgettingObjects, OnlyPersistentOrUnloadedObjectsLeaveTheirFile)
{
    struct Case
    {
        const char* name;
        bool loaded;
        bool persistent;
        bool destroyed;
        bool recorded;
        bool stillMapped;
    };
    const Case cases[] = {
        {"persistent, destroyed", true, true, true, true, false},
        {"persistent, kept in memory", true, true, false, false, false},
        {"live run-time state", true, false, true, false, true},
        {"not loaded, destroyed", false, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Remapper remapper;
        const int other = remapper.KeyToInstanceID({2, 8});
        const int id = remapper.KeyToInstanceID({2, 9});
        Object* object = nullptr;
        if (c.loaded) {
            object = Produce<TestGameObject>(id);
            ASSERT_NE(object, nullptr);
            object->SetPersistent(c.persistent);
        }
        std::vector<StoredObjectKey> recorded;
        ForgetStoredObject(remapper, id, c.destroyed,
                           [&recorded](const StoredObjectKey& key) { recorded.push_back(key); });

        const std::vector<StoredObjectKey> expected =
            c.recorded ? std::vector<StoredObjectKey>{{2, 9}} : std::vector<StoredObjectKey>{};
        EXPECT_EQ(recorded, expected);
        StoredObjectKey key;
        EXPECT_EQ(remapper.InstanceIDToKey(id, key), c.stillMapped);
        EXPECT_TRUE(remapper.InstanceIDToKey(other, key));
        EXPECT_EQ(remapper.GetKeyCount(), remapper.GetIDCount());
        if (object) {
            EXPECT_EQ(object->IsPersistent(), c.persistent && c.stillMapped);
            DeleteObjectKeepFileRecord(object);
        }
    }

    // An ID no file holds records nothing.
    Remapper remapper;
    bool called = false;
    ForgetStoredObject(remapper, 40, true, [&called](const StoredObjectKey&) { called = true; });
    EXPECT_FALSE(called);
}
