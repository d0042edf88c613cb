#include "Runtime/Objects/TransferUtility.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Serialize/BinaryStreamReader.h"
#include "Runtime/Serialize/BinaryStreamWriter.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/SwappedBinaryStreamReader.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Serialize/TypeTreeReader.h"

namespace {
template <typename Reader> bool ReadFromBuffer(Object& object, const dynamic_array<uint8_t>& buffer, uint32_t flags)
{
    MemoryCacheReader cache(buffer);
    Reader reader(flags, object.GetMemoryLabel());
    reader.GetCache().InitRead(cache, 0, buffer.size());
    if constexpr (std::is_same_v<Reader, BinaryStreamReader>)
        object.VirtualTransferRead(reader);
    else
        object.VirtualTransferSwappedRead(reader);
    reader.GetCache().End();
    return !reader.GetCache().IsOutOfBounds();
}

// Follows references declared with the follow flag into the objects they name.
class DependencyCollector : public GenerateIDFunctor
{
public:
    explicit DependencyCollector(InstanceIDSet& dependencies) : m_Dependencies(dependencies) {}

    int GenerateInstanceID(int instanceID, uint32_t metaFlags) override
    {
        if (metaFlags & kFollowReferenceMetaFlag)
            Visit(instanceID);
        return instanceID;
    }

    void Visit(int instanceID)
    {
        Object* object = ResolveNullable(instanceID);
        if (!object || !m_Dependencies.insert(object->GetInstanceID()).second)
            return;
        ReferenceRemapTransfer transfer(0, false, this);
        object->VirtualTransferVisitPPtrs(transfer);
    }

private:
    InstanceIDSet& m_Dependencies;
};
} // namespace

void GenerateTypeTree(Object& object, TypeTree& tree, uint32_t flags)
{
    TypeTreeBuilder builder(tree, flags);
    const ClassRegistration* registration = FindClassInfo(object.GetClassID());
    const size_t instanceSize = registration && registration->instanceSize > 0 ? registration->instanceSize : 0;
    builder.SetBaseRange(&object, instanceSize);
    object.VirtualTransferTypeTree(builder);
}

bool WriteObjectToBuffer(Object& object, dynamic_array<uint8_t>& buffer, uint32_t flags)
{
    return WriteObjectToMemory(buffer, object, flags);
}

bool WriteObjectToMemory(dynamic_array<uint8_t>& buffer, Object& object, uint32_t flags)
{
    buffer.clear_dealloc();
    MemoryCacheWriter cache(buffer);
    BinaryStreamWriter writer(flags, 0);
    writer.SetCacheWriter(cache);
    object.VirtualTransferWrite(writer);
    const size_t finalPosition = writer.GetCache().GetPosition();
    if (writer.CompleteWriting() && buffer.size() == finalPosition)
        return true;
    ORBEL_ERROR("Error while writing serialized data.");
    return false;
}

bool ReadObjectFromMemory(Object& object, const dynamic_array<uint8_t>& buffer, uint32_t flags)
{
    if (ReadFromBuffer<BinaryStreamReader>(object, buffer, flags))
        return true;
    ORBEL_ERROR("Error while reading serialized data.");
    return false;
}

bool CopySerialized(Object& source, Object& destination)
{
    constexpr int kScriptBehaviourClassID = 114;
    constexpr int kAwakeAfterCopy = 4;
    bool sameType = source.GetClassID() == destination.GetClassID();
    const int classID = source.GetClassID();
    if (sameType && (IsDerivedFromClassID(classID, GameManager::kClassID) ||
                     IsDerivedFromClassID(classID, kScriptBehaviourClassID))) {
        TypeTree sourceTree;
        TypeTree destinationTree;
        GenerateTypeTree(source, sourceTree, kSkipGameObject);
        GenerateTypeTree(destination, destinationTree, kSkipGameObject);
        sameType = TypeTreesEqual(TypeTreeIterator(&sourceTree, 0), TypeTreeIterator(&destinationTree, 0));
    }
    if (!sameType) {
        ORBEL_ERROR("Source and Destination Types do not match");
        return false;
    }
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    if (!WriteObjectToMemory(buffer, source, kSkipGameObject) ||
        !ReadObjectFromMemory(destination, buffer, kSkipGameObject))
        return false;
    destination.AwakeAfterLoad(kAwakeAfterCopy);
    return true;
}

bool ReadObjectFromBuffer(Object& object, const dynamic_array<uint8_t>& buffer, uint32_t flags)
{
    return ReadFromBuffer<BinaryStreamReader>(object, buffer, flags);
}

bool ReadSwappedObjectFromBuffer(Object& object, const dynamic_array<uint8_t>& buffer, uint32_t flags)
{
    return ReadFromBuffer<SwappedBinaryStreamReader>(object, buffer, flags | kSwapByteOrder);
}

bool ReadObjectWithTypeTree(Object& object, const TypeTree& storedTree, const dynamic_array<uint8_t>& buffer,
                            uint32_t flags)
{
    MemoryCacheReader cache(buffer);
    TypeTreeReader reader(flags, object.GetMemoryLabel());
    reader.Setup(TypeTreeIterator(&storedTree, 0), 0, buffer.size());
    reader.GetCache().InitRead(cache, 0, buffer.size());
    object.VirtualTransferTypeTreeRead(reader);
    reader.GetCache().End();
    return !reader.GetCache().IsOutOfBounds();
}

void CollectDependencies(int instanceID, InstanceIDSet& dependencies)
{
    DependencyCollector collector(dependencies);
    collector.Visit(instanceID);
}
