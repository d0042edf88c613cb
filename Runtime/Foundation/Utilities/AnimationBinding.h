#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <cstddef>
#include <cstdint>

// The records through which animation reaches one property of a live object, shared by the animation binding code
// and the modules whose properties need a handler of their own (scripts, lights, renderers), so those modules
// implement handlers without including the animation areas.

class Object;
class CustomBindingHandler;

// The hashed description of one animated property, as clips store it.
struct GenericBinding
{
    uint32_t path = 0;      // CRC-32 of the target's path below the animated root; 0 is the root itself
    uint32_t attribute = 0; // transform channel, muscle-curve index or CRC-32 of the attribute text
    int32_t script = 0;     // instance ID of the MonoScript of a script target, 0 otherwise
    uint16_t classID = 0;   // class of the bound component; 1 the GameObject
    uint8_t customType = 0; // 0 plain field, 8 controller curve, 10 + order Euler, else a handler index
    uint8_t isPPtrCurve = 0;
};
static_assert(sizeof(GenericBinding) == 16 && offsetof(GenericBinding, classID) == 12 &&
                  offsetof(GenericBinding, customType) == 14 && offsetof(GenericBinding, isPPtrCurve) == 15,
              "clips keep the binding's layout");

// Bound-property kinds besides handler indices.
enum BoundPropertyKind : int32_t
{
    kUnboundProperty = 0,
    kBoundFloatField = 5,
    kBoundBoolField = 6,
    kBoundGameObjectActive = 7,
    kBoundScriptObjectReference = 9,
};

// Value type codes of the bind operations; an object-reference property answers its referenced class ID instead.
constexpr int32_t kBoundBoolValue = 100001;
constexpr int32_t kBoundFloatValue = 100002;
constexpr int32_t kBindingFailed = -1;

// Animated bool properties count as set outside this band around 0 (curves pass through it when they cross).
inline bool IsAnimatedBoolSet(float value)
{
    return value > 0.001f || value < -0.001f;
}

// Direct access to one bound property.
struct BoundProperty
{
    void* targetPtr = nullptr; // the value inside the native object or the script's managed instance
    int32_t kind = kUnboundProperty;
    CustomBindingHandler* handler = nullptr; // for handler kinds
    Object* targetObject = nullptr;          // the component, game object or behaviour bound
    int32_t referencedClassID = -1;          // kind 9: the class an object written into the field must derive from
    int32_t handlerData = 0;                 // handler kinds: the handler's own note of what it bound
};

// A module's access to properties that are not plain serialized fields. The slot order is part of the contract.
class CustomBindingHandler
{
public:
    virtual ~CustomBindingHandler() = default;
    virtual float GetFloatValue(const BoundProperty& bound) = 0;
    virtual void SetFloatValue(const BoundProperty& bound, float value) = 0;
    virtual void SetObjectValue(const BoundProperty& bound, int32_t instanceID) = 0;
    virtual int32_t GetObjectValue(const BoundProperty& bound) = 0;
    // Accepts or refuses an attribute text; on acceptance writes binding.attribute.
    virtual bool GenerateBinding(const char* attribute, bool isPPtrCurve, GenericBinding& binding) = 0;
    // A value type code, or kBindingFailed leaving bound as it was.
    virtual int32_t BindValue(Object& target, const GenericBinding& binding, BoundProperty& bound) = 0;
    // Editing queries; the player's handlers answer with empty texts.
    virtual EngineString SerializedPropertyPath(const GenericBinding& /*binding*/) { return EngineString(); }
    virtual EngineString SerializedPropertyType(const GenericBinding& /*binding*/) { return EngineString(); }
};
