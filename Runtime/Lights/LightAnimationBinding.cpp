#include "Runtime/Lights/LightAnimationBinding.h"

#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Lights/Light.h"
#include "Runtime/Objects/ClassRegistry.h"

#include <cstring>
#include <iterator>

namespace {
struct AnimatedLightProperty
{
    const char* path;
    float (*get)(const Light& light);
    void (*set)(Light& light, float value);
};

template <float ColorRGBAf::*Channel> float GetColorChannel(const Light& light)
{
    return light.GetColor().*Channel;
}

template <float ColorRGBAf::*Channel> void SetColorChannel(Light& light, float value)
{
    ColorRGBAf color = light.GetColor();
    color.*Channel = value;
    light.SetColor(color);
}

template <float (Light::*Get)() const> float GetProperty(const Light& light)
{
    return (light.*Get)();
}

template <void (Light::*Set)(float)> void SetProperty(Light& light, float value)
{
    (light.*Set)(value);
}

const AnimatedLightProperty kAnimatedLightProperties[] = {
    {"m_Color.r", &GetColorChannel<&ColorRGBAf::r>, &SetColorChannel<&ColorRGBAf::r>},
    {"m_Color.g", &GetColorChannel<&ColorRGBAf::g>, &SetColorChannel<&ColorRGBAf::g>},
    {"m_Color.b", &GetColorChannel<&ColorRGBAf::b>, &SetColorChannel<&ColorRGBAf::b>},
    {"m_Color.a", &GetColorChannel<&ColorRGBAf::a>, &SetColorChannel<&ColorRGBAf::a>},
    {"m_Intensity", &GetProperty<&Light::GetIntensity>, &SetProperty<&Light::SetIntensity>},
    {"m_Range", &GetProperty<&Light::GetRange>, &SetProperty<&Light::SetRange>},
    {"m_SpotAngle", &GetProperty<&Light::GetSpotAngle>, &SetProperty<&Light::SetSpotAngle>},
    {"m_CookieSize", &GetProperty<&Light::GetCookieSize>, &SetProperty<&Light::SetCookieSize>},
    {"m_Shadows.m_Strength", &GetProperty<&Light::GetShadowStrength>, &SetProperty<&Light::SetShadowStrength>},
    {"m_Shadows.m_Bias", &GetProperty<&Light::GetShadowBias>, &SetProperty<&Light::SetShadowBias>},
    {"m_Shadows.m_NormalBias", &GetProperty<&Light::GetShadowNormalBias>, &SetProperty<&Light::SetShadowNormalBias>},
    {"m_Shadows.m_NearPlane", &GetProperty<&Light::GetShadowNearPlane>, &SetProperty<&Light::SetShadowNearPlane>},
    {"m_BounceIntensity", &GetProperty<&Light::GetBounceIntensity>, &SetProperty<&Light::SetBounceIntensity>},
};
constexpr int32_t kAnimatedLightPropertyCount = static_cast<int32_t>(std::size(kAnimatedLightProperties));

int32_t FindAnimatedLightProperty(uint32_t attribute)
{
    for (int32_t index = 0; index < kAnimatedLightPropertyCount; ++index)
        if (ComputeStringCRC32(kAnimatedLightProperties[index].path) == attribute)
            return index;
    return -1;
}

const AnimatedLightProperty* BoundLightProperty(const BoundProperty& bound)
{
    if (!bound.targetObject || bound.handlerData < 0 || bound.handlerData >= kAnimatedLightPropertyCount)
        return nullptr;
    return &kAnimatedLightProperties[bound.handlerData];
}

class LightBindingHandler final : public CustomBindingHandler
{
public:
    float GetFloatValue(const BoundProperty& bound) override
    {
        const AnimatedLightProperty* property = BoundLightProperty(bound);
        return property ? property->get(*static_cast<const Light*>(bound.targetObject)) : 0.0f;
    }

    void SetFloatValue(const BoundProperty& bound, float value) override
    {
        const AnimatedLightProperty* property = BoundLightProperty(bound);
        if (!property)
            return;
        Light& light = *static_cast<Light*>(bound.targetObject);
        // Curves write every frame: an unchanged value leaves a state that culling still holds uncopied.
        if (property->get(light) != value)
            property->set(light, value);
    }

    // No object-reference curve binds here.
    void SetObjectValue(const BoundProperty&, int32_t) override {}
    int32_t GetObjectValue(const BoundProperty&) override { return 0; }

    bool GenerateBinding(const char* attribute, bool isPPtrCurve, GenericBinding& binding) override
    {
        if (isPPtrCurve || !attribute)
            return false;
        for (const AnimatedLightProperty& property : kAnimatedLightProperties) {
            if (std::strcmp(attribute, property.path) == 0) {
                binding.attribute = ComputeStringCRC32(property.path);
                return true;
            }
        }
        return false;
    }

    int32_t BindValue(Object& target, const GenericBinding& binding, BoundProperty& bound) override
    {
        const int32_t index = binding.isPPtrCurve ? -1 : FindAnimatedLightProperty(binding.attribute);
        if (index < 0 || !IsDerivedFrom(target, Light::kClassID))
            return kBindingFailed;
        bound.handlerData = index;
        return kBoundFloatValue;
    }
};

LightBindingHandler g_LightBindingHandler;
} // namespace

CustomBindingHandler& GetLightBindingHandler()
{
    return g_LightBindingHandler;
}
