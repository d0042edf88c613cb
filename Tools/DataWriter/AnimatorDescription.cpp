#include "Tools/DataWriter/AnimatorDescription.h"

#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tools/DataWriter/DescriptionKeys.h"
#include "Tools/DataWriter/DescriptionMembers.h"

#include <memory>

namespace {
using JsonValue = rapidjson::Value;

struct AnimatorMember
{
    const char* name;
    const char* storedName;
    enum Kind
    {
        kReference,
        kInteger,
        kBoolean,
    } kind;
};

const AnimatorMember kAnimatorMembers[] = {
    {"controller", "m_Controller", AnimatorMember::kReference},
    {"avatar", "m_Avatar", AnimatorMember::kReference},
    {"cullingMode", "m_CullingMode", AnimatorMember::kInteger},
    {"updateMode", "m_UpdateMode", AnimatorMember::kInteger},
    {"applyRootMotion", "m_ApplyRootMotion", AnimatorMember::kBoolean},
    {"linearVelocityBlending", "m_LinearVelocityBlending", AnimatorMember::kBoolean},
    {"hasTransformHierarchy", "m_HasTransformHierarchy", AnimatorMember::kBoolean},
    {"allowConstantClipSamplingOptimization", "m_AllowConstantClipSamplingOptimization", AnimatorMember::kBoolean},
};

// The version-2 layout stores this boolean where the update mode is now, with the booleans' meta flag.
constexpr const char* kAnimatePhysicsName = "m_AnimatePhysics";
constexpr uint32_t kBooleanMetaFlags = 0x800000;
// What the stored form holds after the update mode: two booleans, padding to 4, two booleans, padding to 4. The
// older form holds the physics flag and the same booleans in as many bytes.
constexpr size_t kBytesAfterUpdateMode = 8;
constexpr size_t kUpdateModeBytes = sizeof(int32_t);

bool CheckMemberValue(const AnimatorMember& member, const JsonValue& value, const std::string& path, std::string& error)
{
    switch (member.kind) {
    case AnimatorMember::kReference:
        if (!value.IsObject())
            return DescriptionError(error, path, std::string(member.name) + ": expected a reference");
        return true;
    case AnimatorMember::kInteger:
        if (!value.IsInt())
            return DescriptionError(error, path, std::string(member.name) + ": expected a 32-bit integer");
        return true;
    case AnimatorMember::kBoolean:
        if (!value.IsBool())
            return DescriptionError(error, path, std::string(member.name) + ": expected true or false");
        return true;
    }
    return false;
}

// A copy of the layout with the named field (one without children) turned into a boolean of another name.
bool ReplaceWithBoolean(const TypeTree& current, const char* replaced, const char* name, TypeTree& layout)
{
    const TypeTreeIterator field = TypeTreeIterator(&current, 0).FindChildByPath(replaced);
    if (field.IsNull() || !field.FirstChild().IsNull())
        return false;
    // A fresh tree: the field offsets of the generated one would not describe the new field.
    layout.StringBuffer() = current.StringBuffer();
    layout.Nodes() = current.Nodes();
    TypeTreeNode& node = layout.Nodes()[field.Index()];
    node.m_TypeStrOffset = layout.GetStringOffset("bool");
    node.m_NameStrOffset = layout.GetStringOffset(name);
    node.m_ByteSize = 1;
    node.m_MetaFlag = kBooleanMetaFlags;
    return true;
}
} // namespace

bool DescribeAnimatorFields(const JsonValue& animator, const JsonValue* given, JsonValue& fields,
                            rapidjson::Document::AllocatorType& allocator, DescribedAnimatorForm& form,
                            const std::string& path, std::string& error)
{
    if (!CheckDescriptionMembers(animator, kAnimatorDescriptionKeys, path, error))
        return false;
    auto animatePhysics = animator.FindMember("animatePhysics");
    if (animatePhysics != animator.MemberEnd()) {
        if (!animatePhysics->value.IsBool())
            return DescriptionError(error, path, "animatePhysics: expected true or false");
        if (animator.HasMember("updateMode"))
            return DescriptionError(error, path,
                                    "animatePhysics: the older layout stores it instead of the update mode; give "
                                    "one of the two");
        form.olderLayout = true;
        form.animatePhysics = animatePhysics->value.GetBool();
    }
    for (const AnimatorMember& member : kAnimatorMembers) {
        auto value = animator.FindMember(member.name);
        if (value == animator.MemberEnd())
            continue;
        if (!CheckMemberValue(member, value->value, path, error))
            return false;
        if (given && given->HasMember(member.storedName))
            return DescriptionError(error, path,
                                    std::string(member.name) + ": " + member.storedName + " is also given in fields");
        fields.AddMember(JsonValue(member.storedName, allocator), JsonValue(value->value, allocator), allocator);
    }
    return true;
}

bool AnimatorOlderLayout(Animator& animator, bool animatePhysics, StoredLayout& layout, std::string& error)
{
    TypeTree current;
    GenerateTypeTree(animator, current, kSerializedFileRefs);
    auto tree = std::make_shared<TypeTree>();
    if (!ReplaceWithBoolean(current, "m_UpdateMode", kAnimatePhysicsName, *tree)) {
        error = "the Animator's older layout could not be made";
        return false;
    }
    tree->Nodes()[0].m_Version = Animator::kLayoutVersion - 1;
    layout.tree = std::move(tree);
    // Booleans are one byte in either byte order; the older form has three before its first padding.
    layout.fromCurrent = [animatePhysics](dynamic_array<uint8_t>& data) {
        if (data.size() < kUpdateModeBytes + kBytesAfterUpdateMode)
            return false;
        const size_t at = data.size() - kUpdateModeBytes - kBytesAfterUpdateMode;
        const uint8_t* tail = data.data() + at + kUpdateModeBytes;
        const uint8_t older[kBytesAfterUpdateMode] = {
            uint8_t(animatePhysics ? 1 : 0), tail[0], tail[1], 0, tail[4], tail[5], 0, 0};
        data.resize_uninitialized(at);
        data.insert(data.end(), older, older + kBytesAfterUpdateMode);
        return true;
    };
    return true;
}
