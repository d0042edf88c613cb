#include "Runtime/Mono/ScriptingManager.h"

#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerContext.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace {
// The published vtable list: its start and length, read by allocation paths without the manager.
struct VTableList
{
    MonoVTable* const* start;
    size_t count;
};
std::atomic<VTableList*> g_VTableList{nullptr};
VTableList g_VTableListStorage = {nullptr, 0};

void PublishVTables(const dynamic_array<MonoVTable*>& vtables)
{
    g_VTableList.store(nullptr, std::memory_order_release);
    if (vtables.size() == 0)
        return;
    g_VTableListStorage = {vtables.data(), vtables.size()};
    g_VTableList.store(&g_VTableListStorage, std::memory_order_release);
}

constexpr const char* kEngineNamespaces[] = {"OrbelEngine", "OrbelEngine.Audio", "OrbelEngine.Experimental.Director"};

struct AssemblySearch
{
    std::string_view name;
    MonoImage* image;
};

void MatchAssemblyName(void* assembly, void* data)
{
    AssemblySearch& search = *static_cast<AssemblySearch*>(data);
    if (search.image)
        return;
    MonoImage* image = Mono().mono_assembly_get_image(static_cast<MonoAssembly*>(assembly));
    const char* name = image ? Mono().mono_image_get_name(image) : nullptr;
    if (name && search.name == name)
        search.image = image;
}

// The image of a loaded assembly by its file name; the runtime names images without the ".dll" extension.
MonoImage* FindLoadedAssemblyImage(const char* assemblyName)
{
    std::string_view name(assemblyName);
    constexpr std::string_view kExtension = ".dll";
    if (name.size() > kExtension.size() && name.substr(name.size() - kExtension.size()) == kExtension)
        name.remove_suffix(kExtension.size());
    AssemblySearch search{name, nullptr};
    Mono().mono_assembly_foreach(reinterpret_cast<MonoFunc>(&MatchAssemblyName), &search);
    return search.image;
}

MonoClass* FindManagedClassUpChain(int classID, MonoClass* referenceClass)
{
    for (int current = classID; current > 0;) {
        current = GetSuperClassID(current);
        if (current < 0)
            break;
        if (MonoClass* klass = FindEngineManagedClass(ClassIDToName(current), referenceClass))
            return klass;
        if (current == 0)
            break;
    }
    return nullptr;
}

// The user data is one word per class: inside the class record when the runtime gives an offset, else through its
// get and set calls.
void StoreClassUserData(MonoClass* klass, int value)
{
    const int offset = Mono().mono_class_get_userdata_offset();
    if (offset >= 0)
        std::memcpy(reinterpret_cast<char*>(klass) + offset, &value, sizeof(value));
    else
        Mono().mono_class_set_userdata(klass, reinterpret_cast<void*>(static_cast<intptr_t>(value)));
}

int LoadClassUserData(MonoClass* klass)
{
    const int offset = Mono().mono_class_get_userdata_offset();
    int value = 0;
    if (offset >= 0)
        std::memcpy(&value, reinterpret_cast<const char*>(klass) + offset, sizeof(value));
    else
        value = static_cast<int>(reinterpret_cast<intptr_t>(Mono().mono_class_get_userdata(klass)));
    return value;
}
} // namespace

ScriptingManager::ScriptingManager(int label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_ClassIDToScriptingClass(kMemScriptManager),
      m_ScriptingClassToClassID(kMemScriptManager), m_VTables(kMemScriptManager)
{
    ManagerContext::Get().SetManager(ManagerContext::kMonoManager, this);
}

ScriptingManager::~ScriptingManager()
{
    ClearClassMap();
    if (ManagerContext::Get().GetManager(ManagerContext::kMonoManager) == this)
        ManagerContext::Get().SetManager(ManagerContext::kMonoManager, nullptr);
    // Caches still held elsewhere outlive the registry; their holders free them.
    auto caches = std::move(m_ScriptCaches);
    m_ScriptCaches.clear();
    for (auto& entry : caches)
        if (entry.second)
            entry.second->Release();
}

MonoScriptCache* ScriptingManager::FindScriptCache(uint32_t hash) const
{
    auto found = m_ScriptCaches.find(hash);
    return found == m_ScriptCaches.end() ? nullptr : found->second;
}

bool ScriptingManager::RegisterScriptCache(MonoScriptCache* cache)
{
    MonoScriptCache*& entry = m_ScriptCaches[cache->classKeyHash];
    if (!entry)
        entry = cache;
    return entry == cache;
}

void ScriptingManager::UnregisterScriptCache(uint32_t hash)
{
    auto found = m_ScriptCaches.find(hash);
    if (found == m_ScriptCaches.end() || !found->second)
        return;
    MonoScriptCache* cache = found->second;
    if (cache->referenceCount.load() > 1)
        return;
    m_ScriptCaches.erase(found);
    cache->Release();
}

ScriptingManager* GetScriptingManager()
{
    // By type, not by registered class: a scripting manager need not be a registered class in every program. Every
    // cached-pointer read of a binding asks, so the cast is remembered per thread for the object in the slot (by
    // address and class, so that a different object at a reused address is cast again).
    struct LastCast
    {
        Object* object = nullptr;
        int classID = -1;
        ScriptingManager* manager = nullptr;
    };
    thread_local LastCast last;
    Object* object = ManagerContext::Get().GetManager(ManagerContext::kMonoManager);
    if (!object)
        return nullptr;
    if (object != last.object || object->GetClassID() != last.classID)
        last = LastCast{object, object->GetClassID(), dynamic_cast<ScriptingManager*>(object)};
    return last.manager;
}

MonoClass* ScriptingManager::GetScriptClass(const char* className, const char* nameSpace, const char* assemblyName)
{
    if (!Mono().mono_class_from_name)
        return nullptr;
    MonoImage* image = std::strcmp(assemblyName, "mscorlib.dll") == 0 ? Mono().mono_get_corlib()
                                                                      : FindLoadedAssemblyImage(assemblyName);
    return image ? Mono().mono_class_from_name(image, nameSpace, className) : nullptr;
}

MonoClass* FindEngineManagedClass(const char* className, MonoClass* referenceClass)
{
    ScriptingManager* manager = GetScriptingManager();
    if (!manager || !className)
        return nullptr;
    for (const char* nameSpace : kEngineNamespaces) {
        MonoClass* klass = manager->GetScriptClass(className, nameSpace, kEngineAssemblyName);
        if (!klass)
            continue;
        if (referenceClass && !Mono().mono_class_is_subclass_of(klass, referenceClass, 1))
            return nullptr;
        return klass;
    }
    return nullptr;
}

void ScriptingManager::RebuildClassIDToScriptingClass()
{
    ClassIDArray classIDs;
    FindAllDerivedClasses(Object::kClassID, classIDs, false);
    int largest = -1;
    for (int classID : classIDs)
        largest = std::max(largest, classID);

    ClearClassMap();
    m_ClassIDToScriptingClass.resize_initialized(static_cast<size_t>(largest + 1), nullptr);
    MonoClass* referenceClass = GetScriptClass("Object", "OrbelEngine", kEngineAssemblyName);

    for (int classID : classIDs) {
        MonoClass* own = FindEngineManagedClass(ClassIDToName(classID), referenceClass);
        MonoClass* mapped = own;
        if (!mapped && classID != Object::kClassID)
            mapped = FindManagedClassUpChain(classID, referenceClass);
        m_ClassIDToScriptingClass[classID] = mapped;
        if (own) {
            m_ScriptingClassToClassID.push_back({own, classID});
            SetScriptingClassTag(own, classID, GetClassScriptingFlag(classID));
        }
    }
    InvalidateEngineObjectFields();

    const auto appendPseudo = [this](MonoClass* klass, int pseudoClassID) {
        if (klass)
            m_ScriptingClassToClassID.push_back({klass, pseudoClassID});
    };
    appendPseudo(FindEngineManagedClass("Collision", nullptr), kPseudoClassCollision);
    appendPseudo(FindEngineManagedClass("Collision2D", nullptr), kPseudoClassCollision2D);
    appendPseudo(m_CorlibClassCache.boolean, kPseudoClassBoolean);
    appendPseudo(m_CorlibClassCache.int32, kPseudoClassInt32);
    appendPseudo(m_CorlibClassCache.single, kPseudoClassSingle);

    const auto byHandle = [](const ClassAndID& a, const ClassAndID& b) {
        return reinterpret_cast<uintptr_t>(a.klass) < reinterpret_cast<uintptr_t>(b.klass);
    };
    std::stable_sort(m_ScriptingClassToClassID.begin(), m_ScriptingClassToClassID.end(), byHandle);
    const auto sameHandle = [](const ClassAndID& a, const ClassAndID& b) { return a.klass == b.klass; };
    m_ScriptingClassToClassID.erase(
        std::unique(m_ScriptingClassToClassID.begin(), m_ScriptingClassToClassID.end(), sameHandle),
        m_ScriptingClassToClassID.end());
}

MonoClass* ScriptingManager::GetClassForClassID(int classID) const
{
    if (classID < 0 || static_cast<size_t>(classID) >= m_ClassIDToScriptingClass.size())
        return nullptr;
    return m_ClassIDToScriptingClass[classID];
}

int ScriptingManager::GetClassIDForClass(MonoClass* klass) const
{
    const auto found =
        std::lower_bound(m_ScriptingClassToClassID.begin(), m_ScriptingClassToClassID.end(), klass,
                         [](const ClassAndID& entry, MonoClass* value) {
                             return reinterpret_cast<uintptr_t>(entry.klass) < reinterpret_cast<uintptr_t>(value);
                         });
    return found != m_ScriptingClassToClassID.end() && found->klass == klass ? found->classID : -1;
}

void ScriptingManager::ClearClassMap()
{
    InvalidateEngineObjectFields();
    PublishVTables(dynamic_array<MonoVTable*>());
    m_VTables.clear_dealloc();
    m_ClassIDToScriptingClass.clear_dealloc();
    m_ScriptingClassToClassID.clear_dealloc();
}

void ScriptingManager::RefreshVTables()
{
    PublishVTables(dynamic_array<MonoVTable*>());
    m_VTables.clear_dealloc();
    m_VTables.resize_initialized(m_ClassIDToScriptingClass.size(), nullptr);
    MonoDomain* domain = Mono().mono_domain_get();
    for (size_t classID = 0; classID < m_ClassIDToScriptingClass.size(); ++classID)
        if (MonoClass* klass = m_ClassIDToScriptingClass[classID])
            m_VTables[classID] = Mono().mono_class_vtable(domain, klass);
    PublishVTables(m_VTables);
}

MonoObject* NewScriptingObjectForClassID(int classID)
{
    const VTableList* list = g_VTableList.load(std::memory_order_acquire);
    if (!list || classID < 0 || static_cast<size_t>(classID) >= list->count || !list->start[classID])
        return nullptr;
    return Mono().mono_object_new_alloc_specific(const_cast<MonoVTable*>(list->start[classID]));
}

void SetScriptingClassTag(MonoClass* klass, int classID, bool isSealed)
{
    StoreClassUserData(klass, classID * 4 + (isSealed ? 3 : 1));
}

int GetScriptingClassTag(MonoClass* klass)
{
    return LoadClassUserData(klass);
}

bool IsValidScriptingClassTag(int tag)
{
    return tag != 0 && (tag >> 2) != -1;
}

int ClassIDFromScriptingClassTag(int tag)
{
    return tag >> 2;
}

bool IsSealedScriptingClassTag(int tag)
{
    return (tag & 2) != 0;
}
