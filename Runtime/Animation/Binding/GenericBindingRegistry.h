#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Utilities/AnimationBinding.h"

#include <cstdint>

class Object;
class Transform;
struct FieldBindingTable;

// Handler slots: indices 0 to 25. 21 and 22 serve renderer materials, 23 the sprite of a sprite renderer, 24 the
// enabled state of a script, 25 the properties of a light.
constexpr int kCustomBindingHandlerCount = 26;
// One cached field table per class ID below this.
constexpr int kFieldTableClassSlotCount = 327;
// The custom type of Animator curves that the controller consumes itself (muscle and root-motion curves).
constexpr uint8_t kAnimatorCurveCustomType = 8;

// Turns hashed curve bindings into direct access to properties of live objects. One per process, made by the
// start-up registration and freed at shutdown; main thread only.
class GenericBindingRegistry
{
public:
    GenericBindingRegistry();
    ~GenericBindingRegistry();
    GenericBindingRegistry(const GenericBindingRegistry&) = delete;
    GenericBindingRegistry& operator=(const GenericBindingRegistry&) = delete;

    // Stores the handler at the index and lists the class for binding generation; false for an index outside
    // 0-25 or a null handler. Registering the same class and index again replaces the handler.
    bool RegisterCustomBinding(int32_t classID, int32_t index, CustomBindingHandler* handler);
    // Empties the index while it still holds this handler (its owner is about to free it); a handler registered
    // there since stays. The class stays listed: an empty index binds nothing.
    void UnregisterCustomBinding(int32_t index, const CustomBindingHandler* handler);
    CustomBindingHandler* GetHandler(int32_t index) const;

    // The hashed binding of a text-named curve: CRC-32 path and attribute, then the Animator's muscle curves or
    // the first registered handler that accepts the attribute text.
    GenericBinding CreateGenericBinding(const char* path, int32_t classID, int32_t scriptInstanceID,
                                        const char* attribute, bool isPPtrCurve);

    // Binds a float curve on the game object of the transform (the one its path names); a value type code.
    int32_t BindFloat(const GenericBinding& binding, Transform& transform, BoundProperty& bound);
    // Binds an object-reference curve; the referenced class ID, or -1.
    int32_t BindObjectReference(const GenericBinding& binding, Transform& transform, BoundProperty& bound);

    // Script classes die with a domain reload: their tables go, the native ones and the handlers stay.
    void ClearScriptFieldTables();
    size_t GetScriptFieldTableCount() const { return m_ScriptTables.size(); }

private:
    struct CustomClass
    {
        int32_t classID;
        int32_t index;
    };

    int32_t BindCustom(const GenericBinding& binding, Transform& transform, BoundProperty& bound);
    int32_t BindNativeField(const GenericBinding& binding, Transform& transform, BoundProperty& bound);
    int32_t BindScriptField(const GenericBinding& binding, Transform& transform, BoundProperty& bound);

    dynamic_array<CustomClass> m_CustomClasses;
    CustomBindingHandler* m_Handlers[kCustomBindingHandlerCount] = {};
    FieldBindingTable* m_ClassTables[kFieldTableClassSlotCount] = {};
    dynamic_array<FieldBindingTable*> m_ScriptTables;
    uint32_t m_IsActiveCRC;
};

// The process-wide registry; null before start-up and after shutdown.
GenericBindingRegistry* GetGenericBindingRegistry();
// What the start-up registration runs; tests call them directly. Creating twice keeps the first registry.
void CreateGenericBindingRegistry();
void DestroyGenericBindingRegistry();

// The registry's operations on the process-wide instance; without one, registering fails and binding gives -1.
bool RegisterCustomBinding(int32_t classID, int32_t index, CustomBindingHandler* handler);
void UnregisterCustomBinding(int32_t index, const CustomBindingHandler* handler);
GenericBinding CreateGenericBinding(const char* path, int32_t classID, int32_t scriptInstanceID, const char* attribute,
                                    bool isPPtrCurve);
int32_t BindFloat(const GenericBinding& binding, Transform& transform, BoundProperty& bound);
int32_t BindObjectReference(const GenericBinding& binding, Transform& transform, BoundProperty& bound);

// Reads and writes through a bound property. Bool properties take a value as set when it lies outside
// [-0.001, 0.001]. The writes report whether the stored value changed; writes through the active state or a
// handler report false.
float ReadBoundFloat(const BoundProperty& bound);
bool WriteBoundFloat(const BoundProperty& bound, float value);
// Instance IDs of the referenced object, 0 for none.
int32_t ReadBoundObject(const BoundProperty& bound);
bool WriteBoundObject(const BoundProperty& bound, int32_t instanceID);
