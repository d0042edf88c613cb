#include "Runtime/Objects/ComponentRequirement.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Objects/GameObject.h"

#include <algorithm>
#include <bitset>
#include <initializer_list>

namespace {
using ClassList = std::initializer_list<int>;

// Class IDs of the rows below.
enum : int
{
    kTransform = 4,
    kParticleAnimator = 12,
    kEllipsoidParticleEmitter = 15,
    kCamera = 20,
    kMeshRenderer = 23,
    kRenderer = 25,
    kMeshFilter = 33,
    kRigidbody2D = 50,
    kCollider2D = 53,
    kRigidbody = 54,
    kCollider = 56,
    kJoint = 57,
    kConstantForce = 75,
    kWorldParticleCollider = 76,
    kAudioListener = 81,
    kAudioSource = 82,
    kGUILayer = 92,
    kTextMesh = 102,
    kLight = 108,
    kHalo = 122,
    kFlareLayer = 124,
    kGUIElement = 133,
    kSkinnedMeshRenderer = 137,
    kAudioReverbFilter = 164,
    kAudioHighPassFilter = 165,
    kAudioChorusFilter = 166,
    kAudioReverbZone = 167,
    kAudioEchoFilter = 168,
    kAudioLowPassFilter = 169,
    kAudioDistortionFilter = 170,
    kAudioBehaviour = 180,
    kCloth = 183,
    kParticleSystem = 198,
    kParticleSystemRenderer = 199,
    kSpriteRenderer = 212,
    kCanvas = 223,
    kRectTransform = 224,
    kJoint2D = 230,
    kPhysicsUpdateBehaviour2D = 246,
    kConstantForce2D = 247,
    kEffector2D = 248,
};

struct ClassRow
{
    ClassList classes;
    ClassList related;
};

// In the order they are applied.
const ClassRow kRequirementRows[] = {
    {{kRenderer}, {kTransform}},
    {{kMeshFilter}, {kTransform}},
    {{kParticleAnimator}, {kTransform}},
    {{kEllipsoidParticleEmitter}, {kTransform}},
    {{kWorldParticleCollider}, {kTransform}},
    {{kParticleSystem}, {kTransform}},
    {{kParticleSystemRenderer}, {kTransform}},
    {{kCamera}, {kTransform}},
    {{kLight}, {kTransform}},
    {{kSpriteRenderer}, {kTransform}},
    {{kRigidbody}, {kTransform}},
    {{kRigidbody2D}, {kTransform}},
    {{kCollider2D}, {kTransform}},
    {{kJoint2D}, {kTransform}},
    {{kJoint2D}, {kRigidbody2D}},
    {{kConstantForce2D}, {kRigidbody2D}},
    {{kGUIElement}, {kTransform}},
    {{kAudioSource}, {kTransform}},
    {{kAudioListener}, {kTransform}},
    {{kAudioReverbZone}, {kTransform}},
    {{kAudioLowPassFilter, kAudioEchoFilter, kAudioDistortionFilter, kAudioReverbFilter, kAudioHighPassFilter,
      kAudioChorusFilter},
     {kAudioBehaviour}},
    {{kTextMesh}, {kTransform, kMeshRenderer}},
    {{kCollider}, {kTransform}},
    {{kJoint}, {kRigidbody}},
    {{kConstantForce}, {kRigidbody}},
    {{kFlareLayer}, {kCamera}},
    {{kGUILayer}, {kCamera}},
    {{kHalo}, {kTransform}},
    {{kCanvas}, {kRectTransform}},
    {{kCloth}, {kTransform, kSkinnedMeshRenderer}},
};

// A class of the first list cannot be added while a component derived from one of the second is present.
const ClassRow kConflictRows[] = {
    {{kMeshFilter}, {kTextMesh, kSpriteRenderer}},
    {{kTextMesh}, {kMeshFilter}},
    {{kMeshRenderer}, {kSpriteRenderer}},
    {{kSpriteRenderer}, {kMeshFilter, kMeshRenderer}},
    {{kRigidbody, kCollider, kJoint, kConstantForce}, {kRigidbody2D, kCollider2D, kJoint2D}},
    {{kRigidbody2D, kCollider2D, kJoint2D}, {kRigidbody, kCollider, kJoint, kConstantForce}},
    {{kPhysicsUpdateBehaviour2D}, {kRigidbody, kCollider, kJoint}},
    {{kEffector2D}, {kRigidbody, kCollider, kEffector2D}},
};

constexpr int kMultipleComponentClasses[] = {
    231, 232, 255, 256, 233, 254, 257, 234, 235, 247, // 2D joints, ConstantForce2D
    59,  138, 144, 153, 145,                          // joints
    82,  191, 45,  114, 148,                          // AudioSource, OffMeshLink, Skybox, MonoBehaviour, NetworkView
    65,  135, 136, 64,  58,  61,  68,  60,            // colliders
};

struct ComponentRequirementTables
{
    ClassIDArray required[MaxClassCount];
    ClassIDArray conflicts[MaxClassCount];
    std::bitset<MaxClassCount> multiple;
    bool built = false;

    ComponentRequirementTables()
    {
        for (int index = 0; index < MaxClassCount; ++index) {
            required[index].set_memory_label(kMemResource);
            conflicts[index].set_memory_label(kMemResource);
        }
    }
};

ComponentRequirementTables* g_ComponentRequirementTables = nullptr;

const ClassIDArray& EmptyClassList()
{
    static const ClassIDArray empty;
    return empty;
}

bool IsKnownClass(int classID)
{
    return classID >= 0 && classID < MaxClassCount && FindClassInfo(classID) != nullptr;
}

void InsertSorted(ClassIDArray& list, int classID)
{
    auto position = std::lower_bound(list.begin(), list.end(), classID);
    if (position == list.end() || *position != classID)
        list.insert(position, classID);
}

// Unregistered classes stand for -1 and leave their row out.
void AddToClassAndDerived(ClassIDArray (&table)[MaxClassCount], int classID, int relatedClassID)
{
    if (!IsKnownClass(classID) || !IsKnownClass(relatedClassID))
        return;
    ClassIDArray derived(kMemTempAlloc);
    FindAllDerivedClasses(classID, derived, false);
    for (int derivedClassID : derived)
        InsertSorted(table[derivedClassID], relatedClassID);
}

void ApplyRows(ClassIDArray (&table)[MaxClassCount], const ClassRow* rows, size_t rowCount)
{
    for (size_t row = 0; row < rowCount; ++row)
        for (int classID : rows[row].classes)
            for (int relatedClassID : rows[row].related)
                AddToClassAndDerived(table, classID, relatedClassID);
}

ComponentRequirementTables* GetBuiltTables()
{
    BuildComponentRequirementTables();
    return g_ComponentRequirementTables;
}

} // namespace

void CreateComponentRequirementTables()
{
    if (!g_ComponentRequirementTables)
        g_ComponentRequirementTables = NewWithLabel<ComponentRequirementTables>(kMemResource);
}

void DestroyComponentRequirementTables()
{
    DeleteWithLabel(g_ComponentRequirementTables, kMemResource);
    g_ComponentRequirementTables = nullptr;
}

void BuildComponentRequirementTables()
{
    ComponentRequirementTables* tables = g_ComponentRequirementTables;
    if (!tables || tables->built)
        return;
    tables->built = true;
    ApplyRows(tables->required, kRequirementRows, std::size(kRequirementRows));
    ApplyRows(tables->conflicts, kConflictRows, std::size(kConflictRows));
    for (int classID : kMultipleComponentClasses)
        tables->multiple.set(static_cast<size_t>(classID));
}

const ClassIDArray& FindRequiredComponentClasses(int classID)
{
    ComponentRequirementTables* tables = GetBuiltTables();
    if (!tables || classID < 0 || classID >= MaxClassCount)
        return EmptyClassList();
    return tables->required[classID];
}

const ClassIDArray& FindConflictingComponentClasses(int classID)
{
    ComponentRequirementTables* tables = GetBuiltTables();
    if (!tables || classID < 0 || classID >= MaxClassCount)
        return EmptyClassList();
    return tables->conflicts[classID];
}

bool AllowsMultipleComponents(int classID)
{
    ComponentRequirementTables* tables = GetBuiltTables();
    return tables && classID >= 0 && classID < MaxClassCount && tables->multiple.test(static_cast<size_t>(classID));
}

Component* GameObject::FindConflictingComponent(int classID) const
{
    for (int conflictingClassID : FindConflictingComponentClasses(classID))
        if (Component* component = FindComponentDerivedFrom(conflictingClassID))
            return component;
    return nullptr;
}
