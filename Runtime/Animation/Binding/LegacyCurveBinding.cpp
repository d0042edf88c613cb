#include "Runtime/Animation/Binding/LegacyCurveBinding.h"

#include "Runtime/Animation/Binding/FieldBindingTable.h"
#include "Runtime/Animation/Binding/GenericBindingRegistry.h"
#include "Runtime/Animation/Binding/LegacyTypeTreeCache.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialize/TypeTree.h"

#include <cstring>

namespace {
constexpr int32_t kGameObjectClass = 1;
constexpr int32_t kTransformClass = 4;
constexpr int32_t kMaterialClass = 21;
constexpr int32_t kRendererClass = 25;
constexpr int32_t kLightClass = 108;
constexpr int32_t kSkinnedMeshRendererClass = 137;
constexpr int32_t kLargestMaterialIndex = 0x7FFFFFFF;
// Blend-shape channel indices sit above the type code.
constexpr int32_t kBlendShapeIndexLimit = 1 << (32 - kLegacyCurveTypeShift);
constexpr char kBlendShapePrefix[] = "blendShape.";

BlendShapeChannelLookup g_BlendShapeChannelLookup = nullptr;

bool Refuse(LegacyCurveTarget& target, uint32_t& type)
{
    target.address = nullptr;
    type = kLegacyCurveUnbound;
    return false;
}

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The transform's own channels, named exactly.
bool ResolveTransformChannel(Transform& transform, const char* attribute, LegacyCurveTarget& target, uint32_t& type)
{
    if (std::strcmp(attribute, "m_LocalPosition") == 0) {
        target.address = transform.GetLocalPositionAddress();
        type = kLegacyCurveLocalPosition;
    } else if (std::strcmp(attribute, "m_LocalScale") == 0) {
        target.address = transform.GetLocalScaleAddress();
        type = kLegacyCurveLocalScale;
    } else if (std::strcmp(attribute, "m_LocalRotation") == 0) {
        target.address = transform.GetLocalRotationAddress();
        type = kLegacyCurveLocalRotation;
    } else if (std::strcmp(attribute, "m_LocalEuler") == 0) {
        target.address = transform.GetLocalRotationAddress();
        type = kLegacyCurveLocalEuler;
    } else {
        return false;
    }
    return true;
}

bool ResolveBlendShape(Object& renderer, const char* attribute, LegacyCurveTarget& target, uint32_t& type)
{
    if (!g_BlendShapeChannelLookup || !StartsWith(attribute, kBlendShapePrefix))
        return false;
    const int32_t channel = g_BlendShapeChannelLookup(renderer, attribute + std::strlen(kBlendShapePrefix));
    if (channel < 0 || channel >= kBlendShapeIndexLimit)
        return false;
    target.object = &renderer;
    type = kLegacyCurveBlendShape | static_cast<uint32_t>(channel) << kLegacyCurveTypeShift;
    return true;
}

bool IsDecimalDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The material index of a "[n]." prefix, stepping the text past it; 0 without one. Only plain decimal digits
// up to the largest int are taken: anything else in the brackets, or a "[" without "].", refuses the text.
bool ParseMaterialPrefix(const char*& text, intptr_t& materialIndex)
{
    materialIndex = 0;
    if (*text != '[')
        return true;
    const char* cursor = text + 1;
    if (!IsDecimalDigit(*cursor))
        return false;
    int64_t value = 0;
    for (; IsDecimalDigit(*cursor); ++cursor) {
        value = value * 10 + (*cursor - '0');
        if (value > kLargestMaterialIndex)
            return false;
    }
    if (cursor[0] != ']' || cursor[1] != '.')
        return false;
    materialIndex = static_cast<intptr_t>(value);
    text = cursor + 2;
    return true;
}

// The component a letter after the property name selects: vectors and colours by x/r ... w/a, texture scale
// and offset by s and o with the text's last letter choosing x or y.
bool MaterialComponent(const char* selector, char lastCharacter, uint32_t& code, uint32_t& component)
{
    code = kLegacyCurveMaterialVector;
    switch (selector[0]) {
    case 'r':
        // "r" alone; a longer selector starting with r is no component.
        component = 0;
        return selector[1] == '\0';
    case 'x':
        component = 0;
        return true;
    case 'g':
    case 'y':
        component = 1;
        return true;
    case 'b':
    case 'z':
        component = 2;
        return true;
    case 'a':
    case 'w':
        component = 3;
        return true;
    case 's':
        code = kLegacyCurveMaterialTexEnv;
        component = lastCharacter == 'x' ? 0 : 1;
        return true;
    case 'o':
        code = kLegacyCurveMaterialTexEnv;
        component = lastCharacter == 'x' ? 2 : 3;
        return true;
    default:
        return false;
    }
}

// "[n]." material prefix, property name, then an optional "." and component letters.
bool ResolveMaterialAttribute(const char* attribute, LegacyCurveTarget& target, uint32_t& type)
{
    const size_t length = std::strlen(attribute);
    const char* rest = attribute;
    intptr_t materialIndex = 0;
    if (!ParseMaterialPrefix(rest, materialIndex))
        return false;
    const char* dot = std::strchr(rest, '.');
    const EngineString name = dot ? EngineString(rest, static_cast<size_t>(dot - rest)) : EngineString(rest);
    uint32_t code = kLegacyCurveMaterialFloat;
    uint32_t component = 0;
    if (dot && !MaterialComponent(dot + 1, attribute[length - 1], code, component))
        return false;
    if (name.empty())
        return false;
    // Built-in names carry their table in the top bits and do not fit the packed ID: they are no material's.
    const int propertyID = GetFastPropertyIndex(name.c_str());
    if (propertyID < 0 || static_cast<uint32_t>(propertyID) >= kLegacyCurvePropertyIDLimit)
        return false;
    target.materialIndex = materialIndex;
    type = code | (static_cast<uint32_t>(propertyID) | component << kLegacyCurveComponentShift)
                      << kLegacyCurveTypeShift;
    return true;
}

// The type code of a field's value; unbound for anything a curve cannot write.
uint32_t FieldCurveType(const TypeTreeIterator& node)
{
    switch (CurveValueKindOfField(node)) {
    case kBoundFloatField:
        return kLegacyCurveFloat;
    case kBoundBoolField:
        return kLegacyCurveBool;
    default:
        break;
    }
    const char* typeName = node.Type();
    if (std::strcmp(typeName, "PPtr<Material>") == 0)
        return kLegacyCurveMaterialRef;
    if (std::strcmp(typeName, "PPtr<Sprite>") == 0)
        return kLegacyCurveSpriteRef;
    return kLegacyCurveUnbound;
}

size_t FieldValueSize(uint32_t type)
{
    switch (type) {
    case kLegacyCurveFloat:
        return sizeof(float);
    case kLegacyCurveBool:
        return sizeof(uint8_t);
    default:
        return sizeof(PPtr<Object>);
    }
}

// Where a field of the object lies: in the object, or for script fields in its managed instance, with the bytes
// that block holds.
uint8_t* FieldBase(Object& object, uint32_t& offset, size_t& extent)
{
    if (offset & kScriptInstanceOffsetBit) {
        MonoObject* instance = object.IsScriptBehaviour() ? static_cast<MonoBehaviour&>(object).GetInstance() : nullptr;
        if (!instance)
            return nullptr;
        offset &= ~kScriptInstanceOffsetBit;
        extent = Mono().mono_object_get_size(instance);
        return reinterpret_cast<uint8_t*>(instance);
    }
    const ClassRegistration* registration = FindClassInfo(object.GetClassID());
    extent = registration && registration->instanceSize > 0 ? static_cast<size_t>(registration->instanceSize) : 0;
    return reinterpret_cast<uint8_t*>(&object);
}

// A "."-separated field path in the object's layout.
bool ResolveFieldPath(LegacyTypeTreeCache& cache, Object& object, const char* attribute, LegacyCurveTarget& target,
                      uint32_t& type)
{
    if (attribute[0] == '\0')
        return false;
    // Scripts have fields of their own, so their layout is made for this one object.
    TypeTree scriptTree;
    const TypeTree* tree = &scriptTree;
    if (object.IsScriptBehaviour())
        GenerateTypeTree(object, scriptTree);
    else
        tree = cache.GetTypeTree(object);
    if (!tree)
        return false;
    const TypeTreeIterator node = TypeTreeIterator(tree, 0).FindChildByPath(attribute);
    if (node.IsNull() || node.ByteOffset() == -1)
        return false;
    const uint32_t code = FieldCurveType(node);
    if (code == kLegacyCurveUnbound)
        return false;
    uint32_t offset = static_cast<uint32_t>(node.ByteOffset());
    size_t extent = 0;
    uint8_t* base = FieldBase(object, offset, extent);
    if (!base || offset > extent || extent - offset < FieldValueSize(code))
        return false;
    target.address = base + offset;
    type = code;
    return true;
}

// The transform a key's path names: the root itself or one below it. Paths that FindByPath resolves elsewhere
// ("/..." from the scene, ".." upwards) name nothing this component animates.
Transform* FindCurveTransform(Transform& root, const EngineString& path)
{
    if (path.empty())
        return &root;
    Transform* found = root.FindByPath(path.c_str());
    return found && found->IsChildOf(root) ? found : nullptr;
}

Object* FindCurveTargetObject(GameObject& gameObject, const AnimatedCurveKey& key)
{
    switch (key.classID) {
    case kGameObjectClass:
        return &gameObject;
    case kMaterialClass:
        return gameObject.FindComponentDerivedFrom(kRendererClass);
    case MonoBehaviour::kClassID: {
        Component* behaviour = gameObject.FindComponentOfScriptClass(MonoBehaviour::kClassID, key.script);
        return behaviour && IsDerivedFrom(*behaviour, MonoBehaviour::kClassID) ? behaviour : nullptr;
    }
    default:
        return gameObject.FindComponentDerivedFrom(key.classID);
    }
}

bool BindThroughRegistry(const AnimatedCurveKey& key, Transform& transform, LegacyBoundCurve& bound)
{
    const GenericBinding binding = CreateGenericBinding(
        key.path.c_str(), key.classID, key.script ? key.script->GetInstanceID() : 0, key.attribute.c_str(), false);
    BoundProperty property;
    if (BindFloat(binding, transform, property) == kBindingFailed)
        return false;
    bound.instanceID = property.targetObject ? property.targetObject->GetInstanceID() : 0;
    bound.target.address = nullptr;
    bound.type = kLegacyCurveGeneric;
    bound.targetObject = property.targetObject;
    bound.boundProperty = property;
    return true;
}

// Binds the key; the transform it names when it bound, else null.
Transform* BindCurveKey(LegacyTypeTreeCache& cache, const AnimatedCurveKey& key, Transform& root,
                        LegacyBoundCurve& bound)
{
    Transform* transform = FindCurveTransform(root, key.path);
    GameObject* gameObject = transform ? transform->GetGameObjectPtr() : nullptr;
    if (!gameObject)
        return nullptr;
    if (key.classID == kLightClass)
        return BindThroughRegistry(key, *transform, bound) ? transform : nullptr;
    Object* targetObject = FindCurveTargetObject(*gameObject, key);
    if (!targetObject)
        return nullptr;
    LegacyCurveTarget target;
    uint32_t type = kLegacyCurveUnbound;
    if (!ResolveCurveAttribute(cache, key.classID, *targetObject, key.attribute.c_str(), target, type))
        return nullptr;
    bound.instanceID = targetObject->GetInstanceID();
    bound.target = target;
    bound.type = type;
    bound.targetObject = targetObject;
    return transform;
}

int ChannelBitsOf(const EngineString& attribute)
{
    const char* text = attribute.c_str();
    if (StartsWith(text, "m_LocalRotation") || StartsWith(text, "m_LocalEuler"))
        return kRotationChanged;
    if (StartsWith(text, "m_LocalPosition"))
        return kPositionChanged;
    if (StartsWith(text, "m_LocalScale"))
        return kScaleChanged;
    return 0;
}

// Hierarchies come from game data and may be deep: the walks keep their own stacks.
void ClearMarksBelow(Transform& root)
{
    dynamic_array<Transform*> pending(kMemTempAlloc);
    pending.push_back(&root);
    while (!pending.empty()) {
        Transform* transform = pending.back();
        pending.pop_back();
        transform->SetTemporaryMark(false);
        for (size_t index = 0; index < transform->GetChildrenCount(); ++index)
            pending.push_back(&transform->GetChild(index));
    }
}

// Marked transforms, depth first in child order, without descending into a marked one.
void CollectMarkedTransforms(Transform& root, dynamic_array<Transform*>& affected)
{
    if (root.HasTemporaryMark()) {
        affected.push_back(&root);
        return;
    }
    dynamic_array<Transform*> pending(kMemTempAlloc);
    for (size_t index = root.GetChildrenCount(); index-- > 0;)
        pending.push_back(&root.GetChild(index));
    while (!pending.empty()) {
        Transform* transform = pending.back();
        pending.pop_back();
        if (transform->HasTemporaryMark()) {
            affected.push_back(transform);
            continue;
        }
        for (size_t index = transform->GetChildrenCount(); index-- > 0;)
            pending.push_back(&transform->GetChild(index));
    }
}
} // namespace

void SetBlendShapeChannelLookup(BlendShapeChannelLookup lookup)
{
    g_BlendShapeChannelLookup = lookup;
}

bool ResolveCurveAttribute(LegacyTypeTreeCache& cache, int32_t classID, Object& targetObject, const char* attribute,
                           LegacyCurveTarget& target, uint32_t& type)
{
    if (type == kLegacyCurveGeneric)
        return true;
    if (classID == kMaterialClass)
        return ResolveMaterialAttribute(attribute, target, type) || Refuse(target, type);
    if (classID == kTransformClass && IsDerivedFrom(targetObject, kTransformClass) &&
        ResolveTransformChannel(static_cast<Transform&>(targetObject), attribute, target, type))
        return true;
    if (classID == kGameObjectClass && IsDerivedFrom(targetObject, kGameObjectClass) &&
        std::strcmp(attribute, "m_IsActive") == 0) {
        target.object = &targetObject;
        type = kLegacyCurveActive;
        return true;
    }
    if (classID == kSkinnedMeshRendererClass && ResolveBlendShape(targetObject, attribute, target, type))
        return true;
    return ResolveFieldPath(cache, targetObject, attribute, target, type) || Refuse(target, type);
}

bool BindAnimatedCurve(LegacyTypeTreeCache& cache, const AnimatedCurveKey& key, Transform& root,
                       LegacyBoundCurve& bound)
{
    bound = LegacyBoundCurve();
    return BindCurveKey(cache, key, root, bound) != nullptr;
}

void BindAnimatedCurves(LegacyTypeTreeCache& cache, const AnimatedCurveKeySet& set, Transform& root,
                        dynamic_array<LegacyBoundCurve>& curves, dynamic_array<Transform*>& affectedTransforms,
                        int& channelMask)
{
    curves.resize_initialized(set.size(), LegacyBoundCurve());
    affectedTransforms.clear();
    channelMask = 0;
    ClearMarksBelow(root);
    for (const AnimatedCurveKey& key : set) {
        // Slots come from InsertAnimatedCurveKey; a set edited otherwise may hold one past the end.
        if (key.index < 0 || static_cast<size_t>(key.index) >= curves.size())
            continue;
        LegacyBoundCurve& bound = curves[static_cast<size_t>(key.index)];
        bound = LegacyBoundCurve();
        Transform* transform = BindCurveKey(cache, key, root, bound);
        if (transform && key.classID == kTransformClass) {
            transform->SetTemporaryMark(true);
            channelMask |= ChannelBitsOf(key.attribute);
        }
    }
    CollectMarkedTransforms(root, affectedTransforms);
}

void BindAnimatedCurves(const AnimatedCurveKeySet& set, Transform& root, dynamic_array<LegacyBoundCurve>& curves,
                        dynamic_array<Transform*>& affectedTransforms, int& channelMask)
{
    LegacyTypeTreeCache* cache = GetLegacyTypeTreeCache();
    if (!cache) {
        // Without the cache nothing binds; every slot stays.
        curves.resize_initialized(set.size(), LegacyBoundCurve());
        for (LegacyBoundCurve& bound : curves)
            bound = LegacyBoundCurve();
        affectedTransforms.clear();
        channelMask = 0;
        return;
    }
    BindAnimatedCurves(*cache, set, root, curves, affectedTransforms, channelMask);
}
