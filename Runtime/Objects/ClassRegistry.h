#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Objects/Object.h"

#include <vector>

// The class registry: one ClassRegistration per class derived from Object, names to class IDs, the
// derivation matrix behind every class-tree test, the factories behind ProduceObject and the per-class
// start-up and shutdown callbacks.

constexpr int MaxClassCount = 327;

using ObjectFactory = Object* (*)(int label, ObjectCreationMode mode);

struct ClassRegistration
{
    ClassRegistration* base; // null for Object, or when the base was not registered first
    ObjectFactory factory;   // null for Object; returns null for abstract classes
    int classID;
    const char* name; // a string constant, not copied
    int instanceSize;
    bool isAbstract;
    bool scriptingFlag; // handed to the scripting runtime when it binds the managed type
};

using ClassIDArray = dynamic_array<int>;

using ClassCallback = void (*)();

struct ClassCallbacks
{
    ClassCallback registerClass;
    ClassCallback initialize;
    ClassCallback postInitialize;
    ClassCallback cleanup;
};

// Registration. A second registration of a class ID returns the first record unchanged.
ClassRegistration* RegisterObjectClass(int classID, int baseClassID, const char* name, int instanceSize,
                                       ObjectFactory factory, bool isAbstract, bool scriptingFlag);
// Reports "ClassID: %d is already registered. ClassID's have to be unique" when the entry already holds a
// callback; the later record replaces the earlier one.
void RegisterClassCallbacks(int classID, ClassCallback registerClass, ClassCallback initialize,
                            ClassCallback postInitialize, ClassCallback cleanup);

// Start-up stages, in this order; each walks the callback table in ascending class-ID order.
// The object model's own classes; programs add the other engine classes they carry after it.
void RegisterAllClassCallbacks();
// The built modules' classes, after all of the engine's own: the module registry's class array. A program calls
// it once its own classes are recorded; test programs that record module classes by hand leave it out.
void RegisterModuleClassCallbacks();
void RegisterAllClasses();
void InitializeAllClasses();
void PostInitializeAllClasses();
void CleanupAllClasses();

// Queries.
const ClassRegistration* FindClassInfo(int classID);
const char* ClassIDToName(int classID);
const char* GetClassName(const Object& object);
int ClassNameToClassID(const char* name);
int ClassNameToClassIDString(const EngineString& name);
int GetSuperClassID(int classID);
bool GetClassScriptingFlag(int classID);
bool IsDerivedFromClassID(int derivedClassID, int baseClassID);
bool IsDerivedFrom(const Object& object, int classID);
// Appends every registered class deriving from the class (itself included) in ascending ID order.
void FindAllDerivedClasses(int classID, ClassIDArray& classIDs, bool onlyConcrete);

// Makes an object of the class: a non-zero instance ID is a file object's (entered into the map unless
// made by the loading thread), 0 issues a run-time ID. Null for unknown and abstract classes.
Object* ProduceObject(int classID, int instanceID, int label, ObjectCreationMode mode);
Object* ProduceObjectByName(const char* className, int instanceID, int label, ObjectCreationMode mode);

// Created by the object registry's start-up entry and freed by its clean-up.
void CreateClassRegistry();
void DestroyClassRegistry();

// Factories and register functions of concrete and abstract classes.
template <typename T> Object* ProduceInstance(int label, ObjectCreationMode mode)
{
    void* memory = AllocateWithOptions(sizeof(T), alignof(T) > 16 ? alignof(T) : 16, label,
                                       kMemoryOptionsReturnNullOnFailure, "", __LINE__);
    return memory ? new (memory) T(label, mode) : nullptr;
}

inline Object* ProduceNothing(int, ObjectCreationMode)
{
    return nullptr;
}

// Registers the base class first when it is missing, then the class itself.
template <typename T, typename Base>
ClassRegistration* RegisterDerivedClass(const char* name, bool isAbstract, bool scriptingFlag = false)
{
    if (!FindClassInfo(Base::kClassID))
        Base::RegisterClass();
    return RegisterObjectClass(T::kClassID, Base::kClassID, name, static_cast<int>(sizeof(T)),
                               isAbstract ? &ProduceNothing : &ProduceInstance<T>, isAbstract, scriptingFlag);
}
