#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"

class Object;
struct Quaternionf;
struct Vector3f;

// One produced clone: the source's instance ID and its clone's.
struct CloneRemapPair
{
    int sourceID;
    int cloneID;
};

// Filled while clones are produced, then sorted by source ID, so that every lookup is a binary search.
class CloneRemapTable
{
public:
    static constexpr size_t kInitialCapacity = 64;

    CloneRemapTable();

    void Add(int sourceID, int cloneID) { m_Pairs.push_back(CloneRemapPair{sourceID, cloneID}); }
    void Sort();
    // The first pair whose source ID is not less than the key (the end when none).
    const CloneRemapPair* LowerBoundByKey(int sourceID) const;
    // The clone's ID for a copied source; any other ID (0 included) unchanged.
    int Remap(int instanceID) const;

    const dynamic_array<CloneRemapPair>& GetPairs() const { return m_Pairs; }

private:
    dynamic_array<CloneRemapPair> m_Pairs;
};

// Deep copy of an object: a game object with its whole transform hierarchy, a component with the hierarchy of
// its game object, or a single asset. The clone of the source gets "(Clone)" after its name; every clone gets
// hide flags 0 and is woken with mode 4. Null for null.
Object* CloneObject(Object* source);
// CloneObject, with the clone's root transform (when it has one) placed at the world position and rotation.
Object* InstantiateObject(Object* source, const Vector3f& position, const Quaternionf& rotation);
// As InstantiateObject without the awake step; the caller runs AwakeAfterClone with the same table.
Object* InstantiateObjectNoAwake(Object* source, const Vector3f& position, const Quaternionf& rotation,
                                 CloneRemapTable& table);
// Produces, copies and remaps; the clones are neither named nor woken. Returns the clone of the source.
Object* CloneObjectImpl(Object* source, CloneRemapTable& table);
// Hide flags 0 and the awake (mode 4) of every clone of the table.
void AwakeAfterClone(const CloneRemapTable& table);

// Tests stand in for a full memory with it: while set, producing a clone fails as its allocation would, with
// std::bad_alloc.
void SetCloneAllocationFailsForTests(bool fails);
