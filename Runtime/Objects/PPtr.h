#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Serialize/FileReferenceMapping.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferFlags.h"

#include <cstdint>

// Persistent reference to an object of class T: in memory only the instance ID (0 for none). Resolving
// loads the object on demand; an object of another class reads as null.
template <typename T> class PPtr
{
public:
    PPtr() = default;
    explicit PPtr(int instanceID) : m_InstanceID(instanceID) {}
    PPtr(const T* object) : m_InstanceID(object ? object->GetInstanceID() : 0) {}

    PPtr& operator=(const T* object)
    {
        m_InstanceID = object ? object->GetInstanceID() : 0;
        return *this;
    }

    int GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(int instanceID) { m_InstanceID = instanceID; }

    // 0 gives null; a registered object, else the persistent manager's load. No class check.
    static Object* ResolveNullable(int instanceID) { return ::ResolveNullable(instanceID); }

    T* Resolve() const
    {
        Object* object = ::ResolveNullable(m_InstanceID);
        return object && IsDerivedFrom(*object, T::kClassID) ? static_cast<T*>(object) : nullptr;
    }
    operator T*() const { return Resolve(); }
    T* operator->() const { return Resolve(); }

    bool operator==(const PPtr& other) const { return m_InstanceID == other.m_InstanceID; }

private:
    int m_InstanceID = 0;
};

// A reference: the instance ID in memory, (m_FileID, m_PathID) when stored.
template <typename T> struct SerializeTraits<PPtr<T>>
{
    static EngineString GetTypeString()
    {
        const char* className = ClassIDToName(T::kClassID);
        return EngineString("PPtr<") + (className ? className : "Object") + ">";
    }
    static constexpr bool kMayHoldReferences = true;
    // Readers may map a stored array of references in one call.
    static constexpr bool kIsReference = true;
    template <typename TransferFunction> static void Transfer(PPtr<T>& data, TransferFunction& transfer)
    {
        int instanceID = data.GetInstanceID();
        transfer.TransferPPtr(instanceID);
        data.SetInstanceID(instanceID);
    }
};

// The object a transferred reference names, null for another class. A read in load mode one (a stored file's
// object being read) never loads: the reference's object is created unread and read later in the same pass.
template <typename T, typename TransferFunction>
T* ResolveTransferredReference(TransferFunction& transfer, int instanceID)
{
    if ((transfer.GetFlags() & kLoadModeOne) == 0 || !HasFindOrCreateUnread())
        return PPtr<T>(instanceID).Resolve();
    Object* object = FindOrCreateUnreadObject(instanceID);
    return object && IsDerivedFrom(*object, T::kClassID) ? static_cast<T*>(object) : nullptr;
}

// Transfers an object pointer in its stored form, a PPtr<T> under the name. A reference that a read or a
// remapping changed is resolved to its object (loaded on demand, null for another class); an unchanged one keeps
// the pointer.
template <typename T, typename TransferFunction>
void TransferObjectPointer(TransferFunction& transfer, T*& pointer, const char* name, uint32_t metaFlags = 0)
{
    const int current = pointer ? pointer->GetInstanceID() : 0;
    PPtr<T> reference(current);
    transfer.Transfer(reference, name, metaFlags);
    if (reference.GetInstanceID() != current)
        pointer = ResolveTransferredReference<T>(transfer, reference.GetInstanceID());
}

// Transfers an array of object pointers in its stored form, a "vector" of PPtr<T> under the name. Each element
// follows TransferObjectPointer's rule; a read that changed the count resizes the array, keeping its label.
template <typename T, typename TransferFunction>
void TransferObjectPointerArray(TransferFunction& transfer, dynamic_array<T*>& pointers, const char* name,
                                uint32_t metaFlags = 0)
{
    dynamic_array<PPtr<T>> references(kMemTempAlloc);
    references.reserve(pointers.size());
    for (T* pointer : pointers)
        references.push_back(PPtr<T>(pointer));
    transfer.Transfer(references, name, metaFlags);
    if (references.size() != pointers.size())
        pointers.resize_initialized(references.size(), nullptr);
    for (size_t index = 0; index < references.size() && index < pointers.size(); ++index) {
        T*& pointer = pointers[index];
        const int current = pointer ? pointer->GetInstanceID() : 0;
        if (references[index].GetInstanceID() != current)
            pointer = ResolveTransferredReference<T>(transfer, references[index].GetInstanceID());
    }
}
