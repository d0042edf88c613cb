#include "Runtime/Animation/Binding/LegacyCurveBinding.h"
#include "Runtime/Animation/Binding/SkeletonBinding.h"
#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Foundation/Utilities/AnimationBinding.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"

#include <cstdlib>
#include <cstring>

namespace {
constexpr int32_t kBlendShapeBindingKind = 20;
constexpr char kBlendShapeAttributePrefix[] = "blendShape.";
constexpr char kBlendShapeWeightPath[] = "m_BlendShapeWeights.Array.data[";

SkinnedMeshRenderer* AsSkinnedRenderer(Object* object)
{
    return object && object->GetClassID() == SkinnedMeshRenderer::kClassID ? static_cast<SkinnedMeshRenderer*>(object)
                                                                           : nullptr;
}

// Animated blend-shape weights, bound by the CRC-32 of the channel name.
class BlendShapeWeightBinding final : public CustomBindingHandler
{
public:
    float GetFloatValue(const BoundProperty& bound) override
    {
        SkinnedMeshRenderer* renderer = AsSkinnedRenderer(bound.targetObject);
        return renderer ? renderer->GetBlendShapeWeight(bound.handlerData) : 0.0f;
    }
    void SetFloatValue(const BoundProperty& bound, float value) override
    {
        if (SkinnedMeshRenderer* renderer = AsSkinnedRenderer(bound.targetObject))
            renderer->SetBlendShapeWeight(bound.handlerData, value);
    }
    void SetObjectValue(const BoundProperty&, int32_t) override {}
    int32_t GetObjectValue(const BoundProperty&) override { return 0; }
    bool GenerateBinding(const char* attribute, bool isPPtrCurve, GenericBinding& binding) override
    {
        const size_t prefix = std::strlen(kBlendShapeAttributePrefix);
        if (isPPtrCurve || std::strncmp(attribute, kBlendShapeAttributePrefix, prefix) != 0)
            return false;
        binding.attribute = ComputeStringCRC32(attribute + prefix);
        return true;
    }
    int32_t BindValue(Object& target, const GenericBinding& binding, BoundProperty& bound) override
    {
        SkinnedMeshRenderer* renderer = AsSkinnedRenderer(&target);
        Mesh* mesh = renderer ? renderer->GetMesh() : nullptr;
        const int channel = mesh ? mesh->GetBlendShapeData().GetChannelIndexByHash(binding.attribute) : -1;
        if (channel < 0)
            return kBindingFailed;
        bound.handlerData = channel;
        return kBoundFloatValue;
    }
};

BlendShapeWeightBinding g_BlendShapeBinding;

// Legacy curves name the channel itself.
int32_t LookUpBlendShapeChannel(Object& renderer, const char* channelName)
{
    SkinnedMeshRenderer* skinned = AsSkinnedRenderer(&renderer);
    Mesh* mesh = skinned ? skinned->GetMesh() : nullptr;
    return mesh ? mesh->GetBlendShapeChannelIndex(channelName) : -1;
}

bool QuerySkinnedRootBoneHash(GameObject& gameObject, uint32_t& hash)
{
    SkinnedMeshRenderer* renderer =
        AsSkinnedRenderer(gameObject.FindComponentExactClass(SkinnedMeshRenderer::kClassID));
    Mesh* mesh = renderer ? renderer->GetMesh() : nullptr;
    if (!mesh || mesh->GetRootBoneNameHash() == 0)
        return false;
    hash = mesh->GetRootBoneNameHash();
    return true;
}

// ---- Script bindings ----

SkinnedMeshRenderer& This(MonoObject* self)
{
    return ScriptingThis<SkinnedMeshRenderer>(self);
}

MonoArray* SkinnedMeshRenderer_get_bones(MonoObject* self)
{
    const dynamic_array<PPtr<Transform>>& bones = This(self).GetBones();
    dynamic_array<Object*> objects(kMemTempAlloc);
    objects.reserve(bones.size());
    for (const PPtr<Transform>& bone : bones)
        objects.push_back(static_cast<Transform*>(bone));
    MonoClass* transformClass = GetScriptingClass(kEngineAssemblyName, "OrbelEngine", "Transform");
    return transformClass ? FillScriptingObjectArray(transformClass, objects.data(), objects.size()) : nullptr;
}

void SkinnedMeshRenderer_set_bones(MonoObject* self, MonoArray* bones)
{
    SkinnedMeshRenderer& renderer = This(self);
    dynamic_array<PPtr<Transform>> list(kMemDynamicArray);
    if (bones) {
        const size_t length = ScriptingArrayLength(bones);
        list.reserve(length);
        for (size_t i = 0; i < length; ++i) {
            auto* element =
                *reinterpret_cast<MonoObject**>(Mono().mono_array_addr_with_size(bones, sizeof(MonoObject*), i));
            Object* object = element ? ScriptingObjectGetCachedPtr(element) : nullptr;
            list.push_back(PPtr<Transform>(object ? object->GetInstanceID() : 0));
        }
    }
    renderer.SetBones(list);
}

MonoObject* SkinnedMeshRenderer_get_rootBone(MonoObject* self)
{
    return ScriptingWrapperForInstanceID(This(self).GetRootBoneReference().GetInstanceID());
}

void SkinnedMeshRenderer_set_rootBone(MonoObject* self, MonoObject* value)
{
    Object* object = value ? ScriptingObjectGetCachedPtr(value) : nullptr;
    This(self).SetRootBoneReference(PPtr<Transform>(object ? object->GetInstanceID() : 0));
}

int32_t SkinnedMeshRenderer_get_quality(MonoObject* self)
{
    return This(self).GetQuality();
}

void SkinnedMeshRenderer_set_quality(MonoObject* self, int32_t value)
{
    This(self).SetQuality(value);
}

MonoObject* SkinnedMeshRenderer_get_sharedMesh(MonoObject* self)
{
    return ScriptingWrapperFor(This(self).GetMesh());
}

void SkinnedMeshRenderer_set_sharedMesh(MonoObject* self, MonoObject* value)
{
    Object* object = value ? ScriptingObjectGetCachedPtr(value) : nullptr;
    This(self).SetMesh(object && object->GetClassID() == Mesh::kClassID ? static_cast<Mesh*>(object) : nullptr);
}

bool SkinnedMeshRenderer_get_updateWhenOffscreen(MonoObject* self)
{
    return This(self).GetUpdateWhenOffscreen();
}

void SkinnedMeshRenderer_set_updateWhenOffscreen(MonoObject* self, bool value)
{
    This(self).SetUpdateWhenOffscreen(value);
}

void SkinnedMeshRenderer_INTERNAL_get_localBounds(MonoObject* self, AABB* bounds)
{
    *bounds = This(self).GetLocalBounds();
}

void SkinnedMeshRenderer_INTERNAL_set_localBounds(MonoObject* self, const AABB* bounds)
{
    This(self).SetLocalBounds(*bounds);
}

void SkinnedMeshRenderer_BakeMesh(MonoObject* self, MonoObject* mesh)
{
    SkinnedMeshRenderer& renderer = This(self);
    Object* target = mesh ? ScriptingObjectGetCachedPtr(mesh) : nullptr;
    if (!target || target->GetClassID() != Mesh::kClassID)
        RaiseNullExceptionWithMessage("The mesh to bake into is null.");
    renderer.BakeMesh(static_cast<Mesh&>(*target));
}

float SkinnedMeshRenderer_GetBlendShapeWeight(MonoObject* self, int32_t index)
{
    return This(self).GetBlendShapeWeight(index);
}

void SkinnedMeshRenderer_SetBlendShapeWeight(MonoObject* self, int32_t index, float value)
{
    This(self).SetBlendShapeWeight(index, value);
}

const char* const kSkinnedMeshRendererScriptNames[] = {
    "OrbelEngine.SkinnedMeshRenderer::get_bones",
    "OrbelEngine.SkinnedMeshRenderer::set_bones",
    "OrbelEngine.SkinnedMeshRenderer::get_rootBone",
    "OrbelEngine.SkinnedMeshRenderer::set_rootBone",
    "OrbelEngine.SkinnedMeshRenderer::get_quality",
    "OrbelEngine.SkinnedMeshRenderer::set_quality",
    "OrbelEngine.SkinnedMeshRenderer::get_sharedMesh",
    "OrbelEngine.SkinnedMeshRenderer::set_sharedMesh",
    "OrbelEngine.SkinnedMeshRenderer::get_updateWhenOffscreen",
    "OrbelEngine.SkinnedMeshRenderer::set_updateWhenOffscreen",
    "OrbelEngine.SkinnedMeshRenderer::INTERNAL_get_localBounds",
    "OrbelEngine.SkinnedMeshRenderer::INTERNAL_set_localBounds",
    "OrbelEngine.SkinnedMeshRenderer::BakeMesh",
    "OrbelEngine.SkinnedMeshRenderer::GetBlendShapeWeight",
    "OrbelEngine.SkinnedMeshRenderer::SetBlendShapeWeight",
    nullptr,
};

const void* const kSkinnedMeshRendererScriptFunctions[] = {
    InternalCallEntry(&SkinnedMeshRenderer_get_bones),
    InternalCallEntry(&SkinnedMeshRenderer_set_bones),
    InternalCallEntry(&SkinnedMeshRenderer_get_rootBone),
    InternalCallEntry(&SkinnedMeshRenderer_set_rootBone),
    InternalCallEntry(&SkinnedMeshRenderer_get_quality),
    InternalCallEntry(&SkinnedMeshRenderer_set_quality),
    InternalCallEntry(&SkinnedMeshRenderer_get_sharedMesh),
    InternalCallEntry(&SkinnedMeshRenderer_set_sharedMesh),
    InternalCallEntry(&SkinnedMeshRenderer_get_updateWhenOffscreen),
    InternalCallEntry(&SkinnedMeshRenderer_set_updateWhenOffscreen),
    InternalCallEntry(&SkinnedMeshRenderer_INTERNAL_get_localBounds),
    InternalCallEntry(&SkinnedMeshRenderer_INTERNAL_set_localBounds),
    InternalCallEntry(&SkinnedMeshRenderer_BakeMesh),
    InternalCallEntry(&SkinnedMeshRenderer_GetBlendShapeWeight),
    InternalCallEntry(&SkinnedMeshRenderer_SetBlendShapeWeight),
};
static_assert(sizeof(kSkinnedMeshRendererScriptNames) / sizeof(kSkinnedMeshRendererScriptNames[0]) ==
                  sizeof(kSkinnedMeshRendererScriptFunctions) / sizeof(kSkinnedMeshRendererScriptFunctions[0]) + 1,
              "one function per name");

} // namespace

void RegisterSkinnedMeshRendererScriptBindings()
{
    RegisterInternalCallFamily(kSkinnedMeshRendererScriptNames, kSkinnedMeshRendererScriptFunctions);
}

EngineString BlendShapeAttributeForSerializedPath(Object& target, const char* path)
{
    const size_t prefix = std::strlen(kBlendShapeWeightPath);
    SkinnedMeshRenderer* renderer = AsSkinnedRenderer(&target);
    Mesh* mesh = renderer ? renderer->GetMesh() : nullptr;
    if (!mesh || std::strncmp(path, kBlendShapeWeightPath, prefix) != 0)
        return EngineString();
    const char* digits = path + prefix;
    size_t index = 0;
    const auto& channels = mesh->GetBlendShapeData().channels;
    // Plain decimal digits only; an index past the channels names nothing.
    for (; *digits >= '0' && *digits <= '9'; ++digits) {
        index = index * 10 + size_t(*digits - '0');
        if (index >= channels.size())
            return EngineString();
    }
    if (digits == path + prefix)
        return EngineString();
    EngineString attribute(kBlendShapeAttributePrefix);
    attribute += channels[index].name.c_str();
    return attribute;
}

EngineString SerializedPathForBlendShapeChannel(int channel)
{
    return EngineString(FormatString("%s%d]", kBlendShapeWeightPath, channel).c_str());
}

void InitializeSkinnedMeshBindings()
{
    SetBlendShapeChannelLookup(&LookUpBlendShapeChannel);
    animation::SetSkinnedRootBoneHashQuery(&QuerySkinnedRootBoneHash);
    // Curves animate the weights through the handler; without the animation module nothing animates them.
    AnimationModuleInterface* animation = GetAnimationModuleInterface();
    if (!animation)
        return;
    animation->RegisterCustomBinding(SkinnedMeshRenderer::kClassID, kBlendShapeBindingKind, &g_BlendShapeBinding);
}

void CleanupSkinnedMeshBindings()
{
    SetBlendShapeChannelLookup(nullptr);
    animation::SetSkinnedRootBoneHashQuery(nullptr);
}

CustomBindingHandler& GetBlendShapeWeightBinding()
{
    return g_BlendShapeBinding;
}
