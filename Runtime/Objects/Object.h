#pragma once

#include "Runtime/Foundation/Memory/MemoryLabels.h"

#include <cstdint>

// The transfer modes that the transfer slots of every object take; they are defined by the transfer layer.
class TypeTreeReader;
class SwappedBinaryStreamReader;
class TypeTreeBuilder;
class ReferenceRemapTransfer;
class BinaryStreamReader;
class BinaryStreamWriter;

class Object;

// Declares a class's own transfer slots; the class defines them with IMPLEMENT_OBJECT_TRANSFER_SLOTS
// (Runtime/Objects/TransferSlots.h), which runs its Transfer routine in each mode.
#define DECLARE_OBJECT_TRANSFER_SLOTS                                                                                  \
    void VirtualTransferTypeTreeRead(TypeTreeReader& transfer) override;                                               \
    void VirtualTransferSwappedRead(SwappedBinaryStreamReader& transfer) override;                                     \
    void VirtualTransferTypeTree(TypeTreeBuilder& transfer) override;                                                  \
    void VirtualTransferVisitPPtrs(ReferenceRemapTransfer& transfer) override;                                         \
    void VirtualTransferRead(BinaryStreamReader& transfer) override;                                                   \
    void VirtualTransferWrite(BinaryStreamWriter& transfer) override;

// How an object comes into being; passed to every object constructor and class factory.
enum class ObjectCreationMode : int
{
    Default = 0,       // main thread; the registry takes the object-creation lock itself
    LoadingThread = 1, // loading thread, file instance ID; enters the instance-ID map when integrated
    LockHeld = 2,      // the caller already holds the object-creation lock
};

enum ObjectEventKind : int
{
    kObjectBecameVisible = 0,
    kObjectBecameInvisible = 1,
    kObjectLeavesRegistry = 2,
    kObjectAnimatorEvent = 3,
};

using ObjectEventCallback = void (*)(void* userData, Object* object, ObjectEventKind kind);

// One entry of an object's event list; entries come from the event manager's pool.
struct ObjectEventEntry
{
    void* userData;
    ObjectEventEntry* next;
    ObjectEventCallback callback; // null while a removal waits for the list walk to end
};

// Opaque managed wrapper object of the scripting runtime.
using ManagedObjectPtr = void*;

// Root of every engine object (class ID 0, abstract). Objects are made through the class registry
// (ProduceObject) and leave through DeleteObject; the destructor never touches the registry.
class Object
{
public:
    static constexpr int kClassID = 0;

    // Flags word layout.
    static constexpr uint32_t kMemoryLabelMask = 0xFFFu;
    // A mark one pass may set on objects it visits (legacy animation marks animated transforms); whoever uses it
    // clears it first, so no other meaning survives between passes.
    static constexpr uint32_t kTemporaryMarkBit = 1u << 13;
    static constexpr int kHideFlagsShift = 14;
    static constexpr uint32_t kHideFlagsMask = 0x3Fu << kHideFlagsShift;
    static constexpr uint32_t kPersistentBit = 1u << 20;
    static constexpr int kClassIDShift = 21;
    static constexpr uint32_t kClassIDMask = 0x7FFu << kClassIDShift;

    // Run-time instance IDs count down from here in steps of 2; the first one issued is -12.
    static constexpr int kInstanceIDCounterStart = -10;

    Object(int label, ObjectCreationMode mode);
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Dispatch table; derived classes keep this order and append their own operations.
    virtual ~Object();
    virtual void PrepareForDeletion() {}
    virtual void AwakeAfterLoad(int /*mode*/) {}
    // Right after the object's data was read, on the reading thread, before it joins the registry.
    virtual void AwakeAfterLoadInBackground() {}
    virtual void CheckConsistency() {}
    virtual void Reset() {}
    virtual void ResetWithScript() {}
    virtual const char* GetName() const { return ""; }
    virtual void SetName(const char* /*name*/) {}
    virtual bool ClassFlagQuery() const { return false; }
    virtual void SetHideFlags(int flags);
    virtual int64_t GetRuntimeMemorySize() const { return 0; }
    virtual int GetClassIDVirtual() const { return kClassID; }
    virtual void SetManagedObject(ManagedObjectPtr managedObject);
    virtual bool IsScriptBehaviour() const { return false; }
    virtual void VirtualTransferReserved(void* /*transfer*/) {}
    virtual void VirtualTransferTypeTreeRead(TypeTreeReader& /*transfer*/) {}
    virtual void VirtualTransferSwappedRead(SwappedBinaryStreamReader& /*transfer*/) {}
    virtual void VirtualTransferTypeTree(TypeTreeBuilder& /*transfer*/) {}
    virtual void VirtualTransferVisitPPtrs(ReferenceRemapTransfer& /*transfer*/) {}
    virtual void VirtualTransferRead(BinaryStreamReader& /*transfer*/) {}
    virtual void VirtualTransferWrite(BinaryStreamWriter& /*transfer*/) {}

    // The root transfers no field; every class's routine calls its base class's first.
    template <typename TransferFunction> void Transfer(TransferFunction& /*transfer*/) {}

    // Registers class 0 ("Object", no base, abstract, no factory).
    static void RegisterClass();

    // Give the object the next run-time instance ID, write its class ID and enter it into the instance-ID
    // map; the first takes the object-creation lock, the second expects the caller to hold it. Null, with the
    // object untouched, once no run-time ID is left.
    static Object* IssueInstanceID(Object* object);
    static Object* IssueInstanceIDNoLock(Object* object);

    int GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(int instanceID) { m_InstanceID = instanceID; }

    int GetMemoryLabel() const { return static_cast<int>(m_Flags & kMemoryLabelMask); }
    int GetHideFlags() const { return static_cast<int>((m_Flags & kHideFlagsMask) >> kHideFlagsShift); }
    bool IsPersistent() const { return (m_Flags & kPersistentBit) != 0; }
    void SetPersistent(bool persistent);
    bool HasTemporaryMark() const { return (m_Flags & kTemporaryMarkBit) != 0; }
    void SetTemporaryMark(bool marked)
    {
        m_Flags = marked ? m_Flags | kTemporaryMarkBit : m_Flags & ~kTemporaryMarkBit;
    }
    // The class ID from the flags word, as every class-tree test reads it.
    int GetClassID() const { return static_cast<int>(m_Flags >> kClassIDShift); }
    void SetClassIDFromVirtual();

    uint32_t GetManagedHandle() const { return m_ManagedHandle; }
    ManagedObjectPtr GetManagedObject() const { return m_ManagedObject; }

    // Event list (main thread only). Newest entries come first; the same pair may be added twice.
    void AddEvent(ObjectEventCallback callback, void* userData);
    void RemoveEvent(ObjectEventCallback callback, void* userData);
    bool HasEvent(ObjectEventCallback callback, void* userData) const;
    void InvokeEvent(ObjectEventKind kind);
    bool HasEventList() const { return m_EventList != nullptr; }
    // Returns every entry to the pool and empties the list.
    void ReleaseEventList();

private:
    int m_InstanceID;
    uint32_t m_Flags;
    ObjectEventEntry* m_EventList;
    uint32_t m_ManagedHandle;
    ManagedObjectPtr m_ManagedObject; // pointer-sized: the managed wrapper
};

// Table through which the scripting runtime keeps managed wrappers alive and detached; until it installs
// one, attaching stores the wrapper without a handle and detaching only clears the fields.
struct ManagedWrapperCallbacks
{
    uint32_t (*createPinnedHandle)(ManagedObjectPtr managedObject);
    void (*freeHandle)(uint32_t handle);
    void (*clearCachedNativePointer)(ManagedObjectPtr managedObject);
    void (*clearCachedInstanceID)(ManagedObjectPtr managedObject);
};

void SetManagedWrapperCallbacks(const ManagedWrapperCallbacks* callbacks);
const ManagedWrapperCallbacks* GetManagedWrapperCallbacks();
