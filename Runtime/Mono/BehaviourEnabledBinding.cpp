#include "Runtime/Mono/BehaviourEnabledBinding.h"

#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/ClassRegistry.h"

#include <cstring>

namespace {
constexpr char kEnabledAttribute[] = "m_Enabled";

class BehaviourEnabledBindingHandler final : public CustomBindingHandler
{
public:
    float GetFloatValue(const BoundProperty& bound) override
    {
        return static_cast<const Behaviour*>(bound.targetObject)->GetEnabled() ? 1.0f : 0.0f;
    }

    void SetFloatValue(const BoundProperty& bound, float value) override
    {
        static_cast<Behaviour*>(bound.targetObject)->SetEnabled(IsAnimatedBoolSet(value));
    }

    // No object-reference curve binds here.
    void SetObjectValue(const BoundProperty&, int32_t) override {}
    int32_t GetObjectValue(const BoundProperty&) override { return 0; }

    bool GenerateBinding(const char* attribute, bool isPPtrCurve, GenericBinding& binding) override
    {
        if (isPPtrCurve || !attribute || std::strcmp(attribute, kEnabledAttribute) != 0)
            return false;
        binding.attribute = ComputeStringCRC32(kEnabledAttribute);
        return true;
    }

    int32_t BindValue(Object& target, const GenericBinding& binding, BoundProperty&) override
    {
        if (binding.isPPtrCurve || binding.attribute != ComputeStringCRC32(kEnabledAttribute) ||
            !IsDerivedFrom(target, MonoBehaviour::kClassID))
            return kBindingFailed;
        return kBoundBoolValue;
    }
};

BehaviourEnabledBindingHandler g_BehaviourEnabledBindingHandler;
} // namespace

CustomBindingHandler& GetBehaviourEnabledBindingHandler()
{
    return g_BehaviourEnabledBindingHandler;
}
