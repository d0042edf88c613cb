#include "Runtime/Animation/Components/AnimationUtility.h"

#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Binding/LegacyCurveBinding.h"
#include "Runtime/Animation/Binding/LegacyTypeTreeCache.h"
#include "Runtime/Animation/Components/AnimationState.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Components/LegacyBoundValue.h"
#include "Runtime/Animation/Evaluation/Avatar/AvatarConstant.h"
#include "Runtime/Animation/Evaluation/Skeleton/Skeleton.h"
#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Foundation/Math/EulerRotation.h"
#include "Runtime/Foundation/Utilities/PathNameUtility.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace {
constexpr float kSampledDegreesToRadians = 0.017453292f;

// ---- Sampling from the clip's curves ----

AnimatedCurveKey SampleKey(const EngineString& path, int32_t classID, const char* attribute, Object* script)
{
    AnimatedCurveKey key;
    key.path = path;
    key.classID = classID;
    key.attribute = attribute;
    key.script = script;
    return key;
}

// The transform a bound transform channel writes; null for anything else.
Transform* BoundTransform(LegacyTypeTreeCache& cache, const AnimatedCurveKey& key, Transform& root)
{
    LegacyBoundCurve bound;
    if (!BindAnimatedCurve(cache, key, root, bound))
        return nullptr;
    return dynamic_cast<Transform*>(bound.targetObject);
}

RotationOrder CurveOrder(int32_t order)
{
    return order >= 0 && order < kRotationOrderCount ? static_cast<RotationOrder>(order) : kOrderDefault;
}

// Every keyed curve of one transform channel, written into the transform it binds to.
template <typename Record, typename Write>
void SampleTransformChannel(LegacyTypeTreeCache& cache, CurveSet<Record>& records, const char* attribute,
                            Transform& root, int changeBits, Write write)
{
    for (Record& record : records) {
        if (record.curve.GetKeyCount() == 0)
            continue;
        Transform* transform =
            BoundTransform(cache, SampleKey(record.path, Transform::kClassID, attribute, nullptr), root);
        if (!transform)
            continue;
        write(*transform, record);
        transform->SendTransformChanged(changeBits);
    }
}

void SampleClipCurves(AnimationClip& clip, Transform& root, float time)
{
    LegacyTypeTreeCache* cache = GetLegacyTypeTreeCache();
    if (!cache)
        return;
    SampleTransformChannel(*cache, clip.GetRotationCurves(), "m_LocalRotation", root, kRotationChanged,
                           [time](Transform& transform, QuaternionCurve& record) {
                               *transform.GetLocalRotationAddress() =
                                   NormalizedRotationOrIdentity(record.curve.EvaluateClamped(time));
                           });
    SampleTransformChannel(*cache, clip.GetEulerCurves(), "m_LocalRotation", root, kRotationChanged,
                           [time](Transform& transform, Vector3Curve& record) {
                               const Vector3f degrees = record.curve.EvaluateClamped(time);
                               *transform.GetLocalRotationAddress() = EulerToQuaternion(
                                   degrees * kSampledDegreesToRadians, CurveOrder(record.curve.GetRotationOrder()));
                           });
    SampleTransformChannel(*cache, clip.GetPositionCurves(), "m_LocalPosition", root, kPositionChanged,
                           [time](Transform& transform, Vector3Curve& record) {
                               *transform.GetLocalPositionAddress() = record.curve.EvaluateClamped(time);
                           });
    SampleTransformChannel(*cache, clip.GetScaleCurves(), "m_LocalScale", root, kScaleChanged,
                           [time](Transform& transform, Vector3Curve& record) {
                               *transform.GetLocalScaleAddress() = record.curve.EvaluateClamped(time);
                               transform.UpdateScaleKind();
                           });
    for (FloatCurve& record : clip.GetFloatCurves()) {
        if (record.curve.GetKeyCount() == 0)
            continue;
        LegacyBoundCurve bound;
        const AnimatedCurveKey key =
            SampleKey(record.path, record.classID, record.attribute.c_str(), record.script.Resolve());
        if (!BindAnimatedCurve(*cache, key, root, bound))
            continue;
        if (SetBoundValue(bound, record.curve.EvaluateClamped(time)))
            AwakeBoundTarget(bound);
    }
}

// ---- The skeleton's nodes ----

// Node index by node ID.
using NodeIndex = std::unordered_map<uint32_t, uint32_t>;

NodeIndex IndexNodes(const animation::Skeleton& skeleton)
{
    NodeIndex index;
    const uint32_t* ids = skeleton.m_ID.Get();
    for (uint32_t node = 0; ids && node < skeleton.m_Count; ++node)
        index.emplace(ids[node], node);
    return index;
}

bool IsSkeletonNode(const NodeIndex& nodes, Transform& root, Transform& transform)
{
    const TransformPath path = Transform::MakeRelativePath(transform, &root);
    return nodes.count(ComputeStringCRC32(path.c_str())) != 0;
}

void CollectNonSkeletonTransforms(const NodeIndex& nodes, Transform& root, Transform& transform,
                                  dynamic_array<Transform*>& list)
{
    if (!IsSkeletonNode(nodes, root, transform)) {
        list.push_back(&transform);
        return;
    }
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
        CollectNonSkeletonTransforms(nodes, root, *transform.FindChild(i), list);
}

// Children of v that are not listed move under root, keeping their world pose, and are flattened in turn.
void FlattenBelow(Transform& root, Transform& v, const std::unordered_set<Transform*>& listed)
{
    dynamic_array<Transform*> children(kMemTempAlloc);
    for (size_t i = 0; i < v.GetChildrenCount(); ++i)
        children.push_back(v.FindChild(i));
    for (Transform* child : children) {
        if (listed.count(child))
            continue;
        child->SetParent(&root);
        FlattenBelow(root, *child, listed);
    }
}

void CollectSkinnedRenderers(GameObject& gameObject, dynamic_array<SkinnedMeshRenderer*>& renderers)
{
    ComponentPtrArray components;
    gameObject.CollectComponentsInChildren(true, SkinnedMeshRenderer::kClassID, components);
    for (Component* component : components)
        if (auto* renderer = dynamic_cast<SkinnedMeshRenderer*>(component))
            renderers.push_back(renderer);
}

void CollectDepthFirst(Transform& transform, dynamic_array<Transform*>& out)
{
    out.push_back(&transform);
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
        CollectDepthFirst(*transform.FindChild(i), out);
}

// Where an Animator may switch forms: valid avatar, in the other form, with a root and a skeleton.
Animator* SwitchableAnimator(GameObject& gameObject, bool wantHierarchy)
{
    auto* animator = dynamic_cast<Animator*>(gameObject.FindComponentDerivedFrom(Animator::kClassID));
    if (!animator || !animator->IsOptimizable() || animator->GetHasTransformHierarchy() == wantHierarchy)
        return nullptr;
    const Avatar* avatar = animator->GetAvatar();
    const animation::AvatarConstant* constant = avatar ? avatar->GetConstant() : nullptr;
    return constant && !constant->m_AvatarSkeleton.IsNull() ? animator : nullptr;
}

// The transform a node's path names below root ("" is root itself); null when it does not resolve.
Transform* FindNodeTransform(Transform& root, const EngineString& path)
{
    return path.empty() ? &root : root.FindByPath(path.c_str());
}
} // namespace

bool SampleAnimation(GameObject& gameObject, AnimationClip& clip, float time, int32_t wrapMode)
{
    const float t = WrapTime(time, clip.GetRange(), wrapMode);
    if (auto* animator = dynamic_cast<Animator*>(gameObject.FindComponentDerivedFrom(Animator::kClassID)))
        if (animator->SampleAnimatorClip(clip, t))
            return true;
    if (Transform* root = gameObject.QueryTransform())
        SampleClipCurves(clip, *root, t);
    return true;
}

void CollectNonSkeletonTransforms(const animation::Skeleton& skeleton, Transform& root, Transform& transform,
                                  dynamic_array<Transform*>& list)
{
    CollectNonSkeletonTransforms(IndexNodes(skeleton), root, transform, list);
}

void RemoveUnneededTransforms(GameObject& gameObject, const EngineString* names, size_t count)
{
    Transform* own = gameObject.QueryTransform();
    if (!own)
        return;
    dynamic_array<Transform*> all(kMemTempAlloc);
    CollectDepthFirst(*own, all);
    std::unordered_set<Transform*> kept;
    for (Transform* transform : all)
        if (transform->GetGameObject().GetComponentCount() > 1)
            kept.insert(transform);
    for (size_t i = 0; i < count; ++i)
        if (Transform* named = own->FindByPath(names[i].c_str()))
            kept.insert(named);
    for (size_t i = all.size(); i > 0; --i)
        if (all[i - 1] != own && kept.count(all[i - 1]) && all[i - 1]->GetParent())
            kept.insert(all[i - 1]->GetParent());
    // Children come after their parents in the list, so each goes before its parent.
    for (size_t i = all.size(); i > 0; --i)
        if (!kept.count(all[i - 1]))
            DestroyObjectWithChecks(all[i - 1]->GetGameObjectPtr());
}

void OptimizeTransformHierarchy(GameObject& gameObject, const EngineString* exposedNames, size_t count)
{
    Animator* animator = SwitchableAnimator(gameObject, false);
    if (!animator)
        return;
    Transform& root = animator->GetAvatarRoot();
    const animation::Skeleton& skeleton = *animator->GetAvatar()->GetConstant()->m_AvatarSkeleton;

    dynamic_array<SkinnedMeshRenderer*> renderers(kMemTempAlloc);
    CollectSkinnedRenderers(root.GetGameObject(), renderers);
    for (SkinnedMeshRenderer* renderer : renderers) {
        Transform* own = renderer->GetGameObject().QueryTransform();
        if (Transform* rootBone = renderer->GetRootBone(); rootBone && own)
            own->SetPositionAndRotation(rootBone->GetPosition(), rootBone->GetRotation());
        renderer->SetRootBoneReference(PPtr<Transform>());
        renderer->SetBones(dynamic_array<PPtr<Transform>>(kMemDynamicArray));
    }

    dynamic_array<Transform*> list(kMemTempAlloc);
    CollectNonSkeletonTransforms(skeleton, root, root, list);
    const std::unordered_set<Transform*> listed(list.begin(), list.end());
    dynamic_array<Transform*> children(kMemTempAlloc);
    for (size_t i = 0; i < root.GetChildrenCount(); ++i)
        children.push_back(root.FindChild(i));
    for (Transform* child : children)
        FlattenBelow(root, *child, listed);

    animator->ClearBindings();
    std::vector<EngineString> leaves;
    for (size_t i = 0; i < count; ++i)
        leaves.push_back(GetLastPathNameComponent(exposedNames[i]));
    RemoveUnneededTransforms(animator->GetGameObject(), leaves.data(), leaves.size());
    animator->SetHasTransformHierarchy(false);
}

void DeoptimizeTransformHierarchy(GameObject& gameObject)
{
    Animator* animator = SwitchableAnimator(gameObject, true);
    if (!animator)
        return;
    Transform& root = animator->GetAvatarRoot();
    const Avatar& avatar = *animator->GetAvatar();
    const animation::AvatarConstant& constant = *avatar.GetConstant();
    const animation::Skeleton& skeleton = *constant.m_AvatarSkeleton;
    const animation::SkeletonPose* pose =
        constant.m_DefaultPose.IsNull() ? constant.m_AvatarSkeletonPose.Get() : constant.m_DefaultPose.Get();
    const uint32_t poseCount = pose && !pose->m_X.IsNull() ? pose->m_Count : 0;
    const uint32_t* ids = skeleton.m_ID.Get();
    const uint32_t count = ids ? skeleton.m_Count : 0;

    std::vector<EngineString> paths(count);
    for (uint32_t node = 0; node < count; ++node) {
        const auto found = avatar.GetPathTable().entries.find(ids[node]);
        if (found != avatar.GetPathTable().entries.end())
            paths[node] = found->second;
    }
    for (uint32_t node = 1; node < count; ++node) {
        const EngineString leaf = GetLastPathNameComponent(paths[node]);
        const EngineString parentPath = GetParentPathName(paths[node]);
        Transform* transform = root.FindDescendantNamed(leaf.c_str());
        if (!transform) {
            GameObject* created = CreateGameObjectWithComponents(leaf.c_str(), "Transform", nullptr);
            transform = created ? created->QueryTransform() : nullptr;
        }
        if (!transform || transform == &root)
            continue;
        // A parent path that does not resolve (a damaged path table) keeps the node inside the hierarchy.
        Transform* parent = parentPath.empty() ? &root : root.FindByPath(parentPath.c_str());
        if (!transform->SetParent(parent ? parent : &root))
            continue;
        if (node < poseCount) {
            const animation::xform& x = pose->m_X[node];
            transform->SetLocalPositionRotationScale(Vector3f(x.t.x(), x.t.y(), x.t.z()),
                                                     Quaternionf(x.q.x(), x.q.y(), x.q.z(), x.q.w()),
                                                     Vector3f(x.s.x(), x.s.y(), x.s.z()));
        }
        transform->SetHasChanged(true);
    }

    const NodeIndex nodes = IndexNodes(skeleton);
    auto boneOf = [&](uint32_t hash) -> Transform* {
        const auto found = nodes.find(hash);
        return found != nodes.end() ? FindNodeTransform(root, paths[found->second]) : nullptr;
    };
    dynamic_array<SkinnedMeshRenderer*> renderers(kMemTempAlloc);
    CollectSkinnedRenderers(root.GetGameObject(), renderers);
    for (SkinnedMeshRenderer* renderer : renderers) {
        const Mesh* mesh = renderer->GetMesh();
        if (!mesh)
            continue;
        const uint32_t rootHash = mesh->GetRootBoneNameHash();
        Transform* rootBone = rootHash != 0 ? boneOf(rootHash) : nullptr;
        if (rootBone != renderer->GetGameObject().QueryTransform())
            renderer->SetRootBoneReference(PPtr<Transform>(rootBone));
        dynamic_array<PPtr<Transform>> bones(kMemDynamicArray);
        for (uint32_t hash : mesh->GetBoneNameHashes())
            bones.push_back(PPtr<Transform>(boneOf(hash)));
        renderer->SetBones(bones);
    }
    animator->SetHasTransformHierarchy(true);
}
