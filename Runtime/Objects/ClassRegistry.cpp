#include "Runtime/Objects/ClassRegistry.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Objects/ObjectRegistry.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>

namespace {
struct TextLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

using ClassMap = std::map<int, ClassRegistration, std::less<int>,
                          stl_allocator<std::pair<const int, ClassRegistration>, kMemPermanent>>;
using ClassNameMap =
    std::map<const char*, int, TextLess, stl_allocator<std::pair<const char* const, int>, kMemBaseObject>>;

class ClassBits
{
public:
    void Resize(size_t bitCount) { m_Words.assign((bitCount + 31) / 32, 0u); }
    bool Test(size_t bit) const { return bit / 32 < m_Words.size() && (m_Words[bit / 32] >> (bit % 32) & 1u) != 0; }
    void Set(size_t bit) { m_Words[bit / 32] |= 1u << (bit % 32); }

private:
    std::vector<uint32_t, stl_allocator<uint32_t, kMemBaseObject>> m_Words;
};

struct ClassCallbackTable
{
    std::vector<ClassCallbacks, stl_allocator<ClassCallbacks, kMemPermanent>> entries;
};

ClassMap* g_ClassMap = nullptr;
ClassNameMap* g_ClassNameMap = nullptr;
ClassBits* g_ClassDerivationMatrix = nullptr;
ClassBits* g_RegisteredClassBits = nullptr;
ClassCallbackTable* g_ClassCallbacks = nullptr;

bool IsClassIDInRange(int classID)
{
    return classID >= 0 && classID < MaxClassCount;
}

ClassRegistration* FindRegistration(int classID)
{
    if (!g_ClassMap)
        return nullptr;
    ClassMap::iterator found = g_ClassMap->find(classID);
    return found == g_ClassMap->end() ? nullptr : &found->second;
}

bool DescendsFrom(const ClassRegistration* derived, const ClassRegistration* base)
{
    for (const ClassRegistration* walk = derived; walk; walk = walk->base)
        if (walk == base)
            return true;
    return false;
}

void BuildClassDerivationMatrix()
{
    g_RegisteredClassBits->Resize(MaxClassCount);
    g_ClassDerivationMatrix->Resize(static_cast<size_t>(MaxClassCount) * MaxClassCount);
    for (int derived = 0; derived < MaxClassCount; ++derived) {
        const ClassRegistration* derivedClass = FindRegistration(derived);
        if (!derivedClass)
            continue;
        g_RegisteredClassBits->Set(static_cast<size_t>(derived));
        for (int base = 0; base < MaxClassCount; ++base) {
            const ClassRegistration* baseClass = FindRegistration(base);
            if (baseClass && DescendsFrom(derivedClass, baseClass))
                g_ClassDerivationMatrix->Set(static_cast<size_t>(derived) * MaxClassCount + base);
        }
    }
}

// The table may grow while a callback runs, so its length is read again after every call.
void RunClassCallbacks(ClassCallback ClassCallbacks::*which)
{
    for (size_t index = 0; g_ClassCallbacks && index < g_ClassCallbacks->entries.size(); ++index) {
        if (ClassCallback callback = g_ClassCallbacks->entries[index].*which)
            callback();
    }
}

bool HasAnyCallback(const ClassCallbacks& callbacks)
{
    return callbacks.registerClass || callbacks.initialize || callbacks.postInitialize || callbacks.cleanup;
}
} // namespace

void CreateClassRegistry()
{
    if (!g_ClassMap)
        g_ClassMap = NewWithLabel<ClassMap>(kMemBaseObject);
    if (!g_ClassNameMap)
        g_ClassNameMap = NewWithLabel<ClassNameMap>(kMemBaseObject);
    if (!g_ClassDerivationMatrix)
        g_ClassDerivationMatrix = NewWithLabel<ClassBits>(kMemBaseObject);
    if (!g_RegisteredClassBits)
        g_RegisteredClassBits = NewWithLabel<ClassBits>(kMemBaseObject);
}

void DestroyClassRegistry()
{
    DeleteWithLabel(g_ClassNameMap, kMemBaseObject);
    DeleteWithLabel(g_ClassMap, kMemBaseObject);
    DeleteWithLabel(g_ClassDerivationMatrix, kMemBaseObject);
    DeleteWithLabel(g_RegisteredClassBits, kMemBaseObject);
    g_ClassNameMap = nullptr;
    g_ClassMap = nullptr;
    g_ClassDerivationMatrix = nullptr;
    g_RegisteredClassBits = nullptr;
}

ClassRegistration* RegisterObjectClass(int classID, int baseClassID, const char* name, int instanceSize,
                                       ObjectFactory factory, bool isAbstract, bool scriptingFlag)
{
    if (!g_ClassMap || !g_ClassNameMap) {
        ORBEL_ERROR("Classes can not be registered before the object registry exists");
        return nullptr;
    }
    if (!IsClassIDInRange(classID) || !name) {
        ORBEL_ERROR("Class registration refused: the class ID is out of range or the class has no name");
        return nullptr;
    }
    if (ClassRegistration* existing = FindRegistration(classID))
        return existing;
    ClassRegistration registration{
        FindRegistration(baseClassID), factory, classID, name, instanceSize, isAbstract, scriptingFlag};
    ClassRegistration& stored = g_ClassMap->emplace(classID, registration).first->second;
    (*g_ClassNameMap)[name] = classID;
    return &stored;
}

void RegisterClassCallbacks(int classID, ClassCallback registerClass, ClassCallback initialize,
                            ClassCallback postInitialize, ClassCallback cleanup)
{
    if (!IsClassIDInRange(classID)) {
        ORBEL_ERROR("Class callbacks refused: the class ID is out of range");
        return;
    }
    if (!g_ClassCallbacks)
        g_ClassCallbacks = NewWithLabel<ClassCallbackTable>(kMemBaseObject);
    std::vector<ClassCallbacks, stl_allocator<ClassCallbacks, kMemPermanent>>& entries = g_ClassCallbacks->entries;
    if (entries.size() < static_cast<size_t>(classID) + 1)
        entries.resize(static_cast<size_t>(classID) + 1, ClassCallbacks{});
    ClassCallbacks& entry = entries[static_cast<size_t>(classID)];
    if (HasAnyCallback(entry)) {
        char message[128];
        std::snprintf(message, sizeof(message), "ClassID: %d is already registered. ClassID's have to be unique",
                      classID);
        ReportMessage(message, 0, "", __LINE__, kReportError);
    }
    entry = ClassCallbacks{registerClass, initialize, postInitialize, cleanup};
}

void RegisterAllClasses()
{
    if (!g_ClassMap) {
        ORBEL_ERROR("Classes can not be registered before the object registry exists");
        return;
    }
    RunClassCallbacks(&ClassCallbacks::registerClass);
    BuildClassDerivationMatrix();
}

void InitializeAllClasses()
{
    RunClassCallbacks(&ClassCallbacks::initialize);
}

void PostInitializeAllClasses()
{
    RunClassCallbacks(&ClassCallbacks::postInitialize);
}

void CleanupAllClasses()
{
    RunClassCallbacks(&ClassCallbacks::cleanup);
    DeleteWithLabel(g_ClassCallbacks, kMemBaseObject);
    g_ClassCallbacks = nullptr;
}

const ClassRegistration* FindClassInfo(int classID)
{
    return FindRegistration(classID);
}

const char* ClassIDToName(int classID)
{
    const ClassRegistration* registration = FindRegistration(classID);
    return registration ? registration->name : "";
}

const char* GetClassName(const Object& object)
{
    return ClassIDToName(object.GetClassID());
}

int ClassNameToClassID(const char* name)
{
    if (!g_ClassNameMap || !name)
        return -1;
    ClassNameMap::const_iterator found = g_ClassNameMap->find(name);
    return found == g_ClassNameMap->end() ? -1 : found->second;
}

int ClassNameToClassIDString(const EngineString& name)
{
    return ClassNameToClassID(name.c_str());
}

int GetSuperClassID(int classID)
{
    const ClassRegistration* registration = FindRegistration(classID);
    return registration && registration->base ? registration->base->classID : 0;
}

bool GetClassScriptingFlag(int classID)
{
    const ClassRegistration* registration = FindRegistration(classID);
    return registration && registration->scriptingFlag;
}

bool IsDerivedFromClassID(int derivedClassID, int baseClassID)
{
    if (!g_ClassDerivationMatrix || !IsClassIDInRange(derivedClassID) || !IsClassIDInRange(baseClassID))
        return false;
    return g_ClassDerivationMatrix->Test(static_cast<size_t>(derivedClassID) * MaxClassCount + baseClassID);
}

bool IsDerivedFrom(const Object& object, int classID)
{
    return IsDerivedFromClassID(object.GetClassID(), classID);
}

void FindAllDerivedClasses(int classID, ClassIDArray& classIDs, bool onlyConcrete)
{
    if (!g_ClassMap)
        return;
    for (const auto& [derived, registration] : *g_ClassMap) {
        if (onlyConcrete && registration.isAbstract)
            continue;
        if (IsDerivedFromClassID(derived, classID))
            classIDs.push_back(derived);
    }
}

Object* ProduceObject(int classID, int instanceID, int label, ObjectCreationMode mode)
{
    if (!g_ClassMap) {
        ORBEL_ERROR("Object can not be produced: the object registry does not exist");
        return nullptr;
    }
    const ClassRegistration* registration = FindRegistration(classID);
    if (!registration || !registration->factory)
        return nullptr;
    Object* object = registration->factory(label, mode);
    if (!object)
        return nullptr;
    if (instanceID == 0) {
        Object* issued = mode == ObjectCreationMode::LockHeld ? Object::IssueInstanceIDNoLock(object)
                                                              : Object::IssueInstanceID(object);
        if (!issued)
            DestroyUnregisteredObject(object);
        return issued;
    }
    object->SetInstanceID(instanceID);
    object->SetClassIDFromVirtual();
    if (mode == ObjectCreationMode::Default)
        InsertIntoInstanceIDMap(object);
    else if (mode == ObjectCreationMode::LockHeld)
        InsertIntoInstanceIDMapNoLock(object);
    return object;
}

Object* ProduceObjectByName(const char* className, int instanceID, int label, ObjectCreationMode mode)
{
    return ProduceObject(ClassNameToClassID(className), instanceID, label, mode);
}
