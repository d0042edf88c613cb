// Binds curves named by fuzzed texts, as clips name them, over a small fixed hierarchy: every line of the input is
// one curve ("path|attribute", the class chosen per line). Attribute decoding (material grammar, blend-shape
// channels, field paths in the type tree) may bind or refuse, but whatever binds points inside the object it names,
// material indices stay in range, and the key set hands out one slot per distinct key.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Animation/Binding/GenericBindingRegistry.h"
#include "Runtime/Animation/Binding/LegacyCurveBinding.h"
#include "Runtime/Animation/Binding/LegacyTypeTreeCache.h"
#include "Runtime/Animation/Binding/Tests/Support/LegacyCurveStandIns.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/Transform.h"

#include <string>
#include <vector>

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

Mesh* g_FaceMesh = nullptr;

int32_t LookUpFaceChannel(Object&, const char* name)
{
    return g_FaceMesh->GetBlendShapeChannelIndex(name);
}

template <typename T> T* AddFuzzComponent(GameObject& gameObject)
{
    T* component = static_cast<T*>(ProduceObject(T::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    gameObject.AddComponentInternal(component);
    return component;
}

GameObject* MakeFuzzGameObject(const char* name, GameObject* parent, bool rect = false)
{
    GameObject* gameObject =
        static_cast<GameObject*>(ProduceObject(GameObject::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    gameObject->Reset();
    gameObject->SetName(name);
    if (rect)
        AddFuzzComponent<RectTransform>(*gameObject);
    else
        AddFuzzComponent<Transform>(*gameObject);
    if (parent)
        gameObject->QueryTransform()->SetParent(parent->QueryTransform());
    return gameObject;
}

// Root ─ Body ─ Face (skinned renderer with channels "Smile", "Blink")
//      │      └ Lamp (light, renderer)
//      └ Panel (rect transform)
struct Fixture
{
    std::vector<GameObject*> objects;
    Transform* root = nullptr;
};

Fixture& GetFixture()
{
    static Fixture fixture;
    if (fixture.root)
        return fixture;
    StartObjectModelOnce(RegisterMeshClassCallbacks, RegisterLegacyCurveStandIns);
    InitializeFastPropertyNames();
    CreateLegacyTypeTreeCache();
    CreateGenericBindingRegistry();
    g_FaceMesh = static_cast<Mesh*>(ProduceObject(Mesh::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    for (const char* name : {"Smile", "Blink"}) {
        g_FaceMesh->GetBlendShapeData().channels.emplace_back();
        g_FaceMesh->GetBlendShapeData().channels.back().name.Set(name, kMemDynamicArray);
    }
    SetBlendShapeChannelLookup(&LookUpFaceChannel);
    GameObject* root = MakeFuzzGameObject("Root", nullptr);
    GameObject* body = MakeFuzzGameObject("Body", root);
    GameObject* face = MakeFuzzGameObject("Face", body);
    AddFuzzComponent<StandInSkinnedMeshRenderer>(*face);
    GameObject* lamp = MakeFuzzGameObject("Lamp", body);
    AddFuzzComponent<StandInLight>(*lamp);
    AddFuzzComponent<StandInRenderer>(*lamp);
    GameObject* panel = MakeFuzzGameObject("Panel", root, true);
    fixture.objects = {root, body, face, lamp, panel};
    fixture.root = root->QueryTransform();
    return fixture;
}

constexpr int32_t kCurveClasses[] = {1, 4, 21, 25, 108, 137, 224, 114, 95, -3, 4000};

// Whatever binds lies inside the object it names (or is a material index or a channel of the renderer).
void CheckBinding(Object& object, uint32_t type, const LegacyCurveTarget& target)
{
    const uint32_t code = type & kLegacyCurveTypeMask;
    switch (code) {
    case kLegacyCurveMaterialFloat:
    case kLegacyCurveMaterialVector:
    case kLegacyCurveMaterialTexEnv:
        Check(target.materialIndex >= 0 && target.materialIndex <= 0x7FFFFFFF);
        Check(code != kLegacyCurveMaterialFloat || (type >> 28) == 0);
        return;
    case kLegacyCurveBlendShape:
        Check(target.object == &object && (type >> kLegacyCurveTypeShift) < 2);
        return;
    case kLegacyCurveActive:
        Check(target.object == &object);
        return;
    case kLegacyCurveGeneric:
        Check(false);
        return;
    default: {
        Check(type == code && code != kLegacyCurveUnbound);
        const ClassRegistration* info = FindClassInfo(object.GetClassID());
        const uint8_t* start = reinterpret_cast<const uint8_t*>(&object);
        const uint8_t* address = static_cast<const uint8_t*>(target.address);
        Check(info && address >= start && address < start + info->instanceSize);
    }
    }
}

void ResolveOnEveryObject(const Fixture& fixture, int32_t classID, const char* attribute)
{
    for (GameObject* gameObject : fixture.objects) {
        for (size_t index = 0; index < gameObject->GetComponentCount(); ++index) {
            Component& component = gameObject->GetComponentAtIndex(index);
            LegacyCurveTarget target;
            uint32_t type = kLegacyCurveUnbound;
            const bool bound =
                ResolveCurveAttribute(*GetLegacyTypeTreeCache(), classID, component, attribute, target, type);
            Check(bound == (type != kLegacyCurveUnbound));
            if (bound)
                CheckBinding(component, type, target);
        }
    }
}

void CheckAffectedTransforms(const Fixture& fixture, const dynamic_array<Transform*>& affected)
{
    for (Transform* transform : affected) {
        Check(transform->IsChildOf(*fixture.root) && transform->HasTemporaryMark());
        // None lies below another listed one.
        for (Transform* other : affected)
            Check(other == transform || !transform->IsChildOf(*other));
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fixture& fixture = GetFixture();
    FuzzInput input(data, size);
    const size_t classChoice = input.TakeSize(255);
    const std::string text(reinterpret_cast<const char*>(input.Rest()), input.RestSize());

    AnimatedCurveKeySet set;
    CreateAnimatedCurveKeySet(set);
    std::vector<AnimatedCurveKey> keys;
    size_t start = 0;
    for (size_t line = 0; start <= text.size() && line < 64; ++line) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string curve = text.substr(start, end - start);
        start = end + 1;
        const size_t bar = curve.find('|');
        AnimatedCurveKey key;
        key.path = bar == std::string::npos ? "" : curve.substr(0, bar).c_str();
        key.attribute = (bar == std::string::npos ? curve : curve.substr(bar + 1)).c_str();
        key.classID = kCurveClasses[(classChoice + line) % (sizeof(kCurveClasses) / sizeof(kCurveClasses[0]))];
        Check(HashAnimatedCurveKey(key) >= 2);

        const int32_t slot = InsertAnimatedCurveKey(set, key);
        Check(slot >= 0 && static_cast<size_t>(slot) < set.size());
        Check(InsertAnimatedCurveKey(set, key) == slot && FindAnimatedCurveKey(set, key) == slot);
        keys.push_back(key);

        ResolveOnEveryObject(fixture, key.classID, key.attribute.c_str());
        LegacyBoundCurve bound;
        if (BindAnimatedCurve(*GetLegacyTypeTreeCache(), key, *fixture.root, bound))
            Check(bound.type != kLegacyCurveUnbound && bound.targetObject && bound.instanceID != 0);
        else
            Check(bound.type == kLegacyCurveUnbound && !bound.targetObject);
    }

    dynamic_array<LegacyBoundCurve> curves(kMemTempAlloc);
    dynamic_array<Transform*> affected(kMemTempAlloc);
    int mask = -1;
    BindAnimatedCurves(set, *fixture.root, curves, affected, mask);
    Check(curves.size() == set.size());
    Check((mask & ~(kPositionChanged | kRotationChanged | kScaleChanged)) == 0);
    Check(mask == 0 || !affected.empty());
    CheckAffectedTransforms(fixture, affected);
    for (const AnimatedCurveKey& key : keys) {
        const LegacyBoundCurve& bound = curves[static_cast<size_t>(FindAnimatedCurveKey(set, key))];
        Check((bound.type == kLegacyCurveUnbound) == (bound.targetObject == nullptr));
    }
    return 0;
}
