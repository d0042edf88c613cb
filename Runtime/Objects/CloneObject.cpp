#include "Runtime/Objects/CloneObject.h"

#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectScripting.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialize/BinaryStreamReader.h"
#include "Runtime/Serialize/BinaryStreamWriter.h"
#include "Runtime/Serialize/ClassIDs.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFlags.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <string>

namespace {
// Set on the read into a clone, on top of kSkipGameObject.
constexpr uint32_t kCloneReadFlag = 0x10000000;
constexpr uint32_t kCloneWriteFlags = kSkipGameObject;
constexpr uint32_t kCloneReadFlags = kSkipGameObject | kCloneReadFlag;

std::atomic<bool> g_CloneAllocationFails{false};

// The object-creation lock for one scope: a clone that runs out of memory throws while holding it.
class ObjectCreationLock
{
public:
    ObjectCreationLock() { LockObjectCreation(); }
    ~ObjectCreationLock() { UnlockObjectCreation(); }
    ObjectCreationLock(const ObjectCreationLock&) = delete;
    ObjectCreationLock& operator=(const ObjectCreationLock&) = delete;
};

class CloneRemapFunctor : public GenerateIDFunctor
{
public:
    explicit CloneRemapFunctor(const CloneRemapTable& table) : m_Table(table) {}
    int GenerateInstanceID(int instanceID, uint32_t) override { return m_Table.Remap(instanceID); }

private:
    const CloneRemapTable& m_Table;
};

GameObject* GameObjectOfSource(Object& source)
{
    if (IsDerivedFromClassID(source.GetClassID(), GameObject::kClassID))
        return static_cast<GameObject*>(&source);
    if (IsDerivedFromClassID(source.GetClassID(), Component::kClassID))
        return static_cast<Component&>(source).GetGameObjectPtr();
    return nullptr;
}

// The caller holds the object-creation lock.
Object* ProduceClone(Object& source)
{
    if (g_CloneAllocationFails)
        throw std::bad_alloc();
    Object* clone = ProduceObject(source.GetClassID(), 0, kMemBaseObject, ObjectCreationMode::LockHeld);
    if (clone && IsDerivedFromClassID(clone->GetClassID(), kMonoBehaviourClassID)) {
        // The behaviour needs its script before its fields are read.
        const int scriptID = GetBehaviourScriptInstanceID(source);
        BindLoadedBehaviourToScript(*clone, scriptID, scriptID != 0 ? FindObjectInInstanceIDMap(scriptID) : nullptr);
    }
    return clone;
}

// Clones one game object and its components; the clone of its transform (null without one).
Transform* CloneGameObject(GameObject& source, Transform* sourceTransform, CloneRemapTable& table)
{
    GameObject* clone = static_cast<GameObject*>(ProduceClone(source));
    if (!clone)
        return nullptr;
    table.Add(source.GetInstanceID(), clone->GetInstanceID());
    source.CopyProperties(*clone);

    for (size_t index = 0; index < source.GetComponentCount(); ++index) {
        Component* component = source.GetComponentPtrAtIndex(index);
        Component* componentClone = component ? static_cast<Component*>(ProduceClone(*component)) : nullptr;
        if (!componentClone)
            continue;
        clone->AppendComponentRaw(componentClone);
        table.Add(component->GetInstanceID(), componentClone->GetInstanceID());
    }
    if (!sourceTransform)
        return nullptr;
    Transform* transformClone = clone->QueryTransform();
    if (!transformClone)
        return nullptr;
    transformClone->CopyPoseFrom(*sourceTransform);
    return transformClone;
}

// Clones a game object with all its descendants. Hierarchies come from scene data, so the walk keeps its own list
// rather than recursing: objects are cloned parent first, children in order, and each clone is linked to its
// parent's clone once its own children are linked.
void CloneGameObjectHierarchy(GameObject& root, CloneRemapTable& table)
{
    struct Step
    {
        GameObject* source;
        Transform* sourceTransform;
        Transform* parentClone;
        Transform* clone;
        bool expanded;
    };
    dynamic_array<Step> steps(kMemTempAlloc);
    steps.push_back({&root, root.QueryTransform(), nullptr, nullptr, false});
    while (!steps.empty()) {
        Step step = steps.back();
        if (step.expanded) {
            if (step.parentClone)
                step.clone->LinkToParent(step.parentClone);
            steps.pop_back();
            continue;
        }
        Transform* clone = CloneGameObject(*step.source, step.sourceTransform, table);
        if (!clone) {
            steps.pop_back();
            continue;
        }
        steps.back().clone = clone;
        steps.back().expanded = true;
        // Pushed last child first, so they come off the list in order.
        for (size_t index = step.sourceTransform->GetChildrenCount(); index-- > 0;) {
            Transform& child = step.sourceTransform->GetChild(index);
            if (child.GetGameObjectPtr())
                steps.push_back({&child.GetGameObject(), &child, clone, nullptr, false});
        }
    }
}

void CollectAndProduceClones(Object& source, CloneRemapTable& table)
{
    GameObject* gameObject = GameObjectOfSource(source);
    {
        ObjectCreationLock lock;
        if (gameObject) {
            CloneGameObjectHierarchy(*gameObject, table);
        } else if (Object* clone = ProduceClone(source)) {
            table.Add(source.GetInstanceID(), clone->GetInstanceID());
        }
    }
    table.Sort();
}

// The state of one object through its binary transfer, then its references through the table.
void CopyCloneState(Object& source, Object& clone, dynamic_array<uint8_t>& buffer, CloneRemapFunctor& remap)
{
    buffer.clear();
    MemoryCacheWriter cacheWriter(buffer);
    BinaryStreamWriter writer(kCloneWriteFlags, kMemTempAlloc);
    writer.SetCacheWriter(cacheWriter);
    source.VirtualTransferWrite(writer);
    writer.CompleteWriting();

    MemoryCacheReader cacheReader(buffer);
    BinaryStreamReader reader(kCloneReadFlags, clone.GetMemoryLabel());
    reader.GetCache().InitRead(cacheReader, 0, buffer.size());
    clone.VirtualTransferRead(reader);
    reader.GetCache().End();

    ReferenceRemapTransfer references(kCloneWriteFlags, true, &remap);
    clone.VirtualTransferVisitPPtrs(references);
}

bool StateCopiedWithHierarchy(int classID)
{
    return classID == GameObject::kClassID || classID == Transform::kClassID;
}

void AppendCloneSuffix(Object& clone)
{
    std::string name = clone.GetName();
    name += "(Clone)";
    clone.SetName(name.c_str());
}

Transform* TransformToPlace(Object& clone)
{
    if (IsDerivedFromClassID(clone.GetClassID(), Component::kClassID)) {
        GameObject* gameObject = static_cast<Component&>(clone).GetGameObjectPtr();
        return gameObject ? gameObject->QueryTransform() : nullptr;
    }
    if (IsDerivedFromClassID(clone.GetClassID(), GameObject::kClassID))
        return static_cast<GameObject&>(clone).QueryTransform();
    return nullptr;
}
} // namespace

void SetCloneAllocationFailsForTests(bool fails)
{
    g_CloneAllocationFails = fails;
}

CloneRemapTable::CloneRemapTable() : m_Pairs(kMemTempAlloc)
{
    m_Pairs.reserve(kInitialCapacity);
}

void CloneRemapTable::Sort()
{
    std::sort(m_Pairs.begin(), m_Pairs.end(),
              [](const CloneRemapPair& a, const CloneRemapPair& b) { return a.sourceID < b.sourceID; });
}

const CloneRemapPair* CloneRemapTable::LowerBoundByKey(int sourceID) const
{
    return std::lower_bound(m_Pairs.begin(), m_Pairs.end(), sourceID,
                            [](const CloneRemapPair& pair, int key) { return pair.sourceID < key; });
}

int CloneRemapTable::Remap(int instanceID) const
{
    const CloneRemapPair* found = LowerBoundByKey(instanceID);
    return found != m_Pairs.end() && found->sourceID == instanceID ? found->cloneID : instanceID;
}

Object* CloneObjectImpl(Object* source, CloneRemapTable& table)
{
    if (!source)
        return nullptr;
    const int sourceID = source->GetInstanceID();
    CollectAndProduceClones(*source, table);

    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    CloneRemapFunctor remap(table);
    for (const CloneRemapPair& pair : table.GetPairs()) {
        Object* original = ResolveNullable(pair.sourceID);
        if (!original || StateCopiedWithHierarchy(original->GetClassID()))
            continue;
        if (Object* clone = ResolveNullable(pair.cloneID))
            CopyCloneState(*original, *clone, buffer, remap);
    }

    const CloneRemapPair* found = table.LowerBoundByKey(sourceID);
    if (found == table.GetPairs().end() || found->sourceID != sourceID)
        return nullptr;
    return ResolveNullable(found->cloneID);
}

void AwakeAfterClone(const CloneRemapTable& table)
{
    dynamic_array<Object*> clones(kMemTempAlloc);
    clones.reserve(table.GetPairs().size());
    for (const CloneRemapPair& pair : table.GetPairs()) {
        Object* clone = ResolveNullable(pair.cloneID);
        if (!clone)
            continue;
        clone->SetHideFlags(0);
        clones.push_back(clone);
    }
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.AddAll(clones.data(), clones.size());
    queue.AwakeAll(kAwakeCreatedByCode, false);
}

Object* CloneObject(Object* source)
{
    CloneRemapTable table;
    Object* clone = CloneObjectImpl(source, table);
    if (clone)
        AppendCloneSuffix(*clone);
    AwakeAfterClone(table);
    return clone;
}

Object* InstantiateObjectNoAwake(Object* source, const Vector3f& position, const Quaternionf& rotation,
                                 CloneRemapTable& table)
{
    Object* clone = CloneObjectImpl(source, table);
    if (!clone)
        return nullptr;
    AppendCloneSuffix(*clone);
    if (Transform* transform = TransformToPlace(*clone)) {
        if (transform->GetClassID() == RectTransform::kClassID)
            transform->AwakeAfterLoad(kAwakeAfterReset);
        transform->SetPosition(position);
        transform->SetRotation(rotation);
    }
    return clone;
}

Object* InstantiateObject(Object* source, const Vector3f& position, const Quaternionf& rotation)
{
    CloneRemapTable table;
    Object* clone = InstantiateObjectNoAwake(source, position, rotation, table);
    AwakeAfterClone(table);
    return clone;
}
