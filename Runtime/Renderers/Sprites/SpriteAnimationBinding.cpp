#include "Runtime/Renderers/Sprites/SpriteAnimationBinding.h"

#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Renderers/Sprites/SpriteRenderer.h"

#include <cstring>

namespace {
constexpr char kSpriteAttribute[] = "m_Sprite";

class SpriteAnimationBinding final : public CustomBindingHandler
{
public:
    // Only the object-reference curve binds here.
    float GetFloatValue(const BoundProperty&) override { return 0.0f; }
    void SetFloatValue(const BoundProperty&, float) override {}

    void SetObjectValue(const BoundProperty& bound, int32_t instanceID) override
    {
        static_cast<SpriteRenderer*>(bound.targetObject)->SetSprite(PPtr<Sprite>(instanceID));
    }

    int32_t GetObjectValue(const BoundProperty& bound) override
    {
        return static_cast<const SpriteRenderer*>(bound.targetObject)->GetSprite().GetInstanceID();
    }

    bool GenerateBinding(const char* attribute, bool isPPtrCurve, GenericBinding& binding) override
    {
        if (!isPPtrCurve || !attribute || std::strcmp(attribute, kSpriteAttribute) != 0)
            return false;
        binding.attribute = ComputeStringCRC32(kSpriteAttribute);
        return true;
    }

    int32_t BindValue(Object& target, const GenericBinding& binding, BoundProperty&) override
    {
        if (!binding.isPPtrCurve || binding.attribute != ComputeStringCRC32(kSpriteAttribute) ||
            !IsDerivedFrom(target, SpriteRenderer::kClassID))
            return kBindingFailed;
        return Sprite::kClassID;
    }
};
} // namespace

CustomBindingHandler* CreateSpriteAnimationBinding()
{
    return NewWithLabel<SpriteAnimationBinding>(kMemAnimation);
}
