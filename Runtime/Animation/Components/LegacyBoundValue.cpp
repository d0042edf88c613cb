#include "Runtime/Animation/Components/LegacyBoundValue.h"

#include "Runtime/Animation/Binding/GenericBindingRegistry.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Shaders/Material.h"

#include <cstdint>

namespace {
constexpr int kSampledAwakeMode = 0x10;
constexpr float kShortestRotation = 0.00001f;

// The renderer's own copy of the material at the binding's index, so a shared material never changes.
Material* MaterialOf(const LegacyBoundCurve& binding)
{
    Renderer* renderer = dynamic_cast<Renderer*>(binding.targetObject);
    const intptr_t index = binding.target.materialIndex;
    if (!renderer || index < 0 || index >= renderer->GetMaterialCount())
        return nullptr;
    return renderer->GetMaterialInstance(static_cast<int>(index));
}

FastPropertyName PropertyOf(uint32_t type)
{
    return FastPropertyName::FromIndex(
        static_cast<int>((type >> kLegacyCurveTypeShift) & (kLegacyCurvePropertyIDLimit - 1)));
}

int ComponentOf(uint32_t type)
{
    return static_cast<int>(type >> (kLegacyCurveTypeShift + kLegacyCurveComponentShift));
}
} // namespace

bool SetBoundValue(const LegacyBoundCurve& binding, float value)
{
    const uint32_t type = binding.type;
    switch (type & kLegacyCurveTypeMask) {
    case kLegacyCurveFloat:
        *static_cast<float*>(binding.target.address) = value;
        return true;
    case kLegacyCurveBool:
        *static_cast<uint8_t*>(binding.target.address) = IsAnimatedBoolSet(value) ? 1 : 0;
        return true;
    case kLegacyCurveBlendShape: {
        SkinnedMeshRenderer* renderer = dynamic_cast<SkinnedMeshRenderer*>(binding.targetObject);
        if (!renderer)
            return false;
        renderer->SetBlendShapeWeight(static_cast<int>(type >> kLegacyCurveTypeShift), value);
        return true;
    }
    case kLegacyCurveActive: {
        GameObject* gameObject = dynamic_cast<GameObject*>(binding.targetObject);
        if (!gameObject)
            return false;
        gameObject->SetActive(IsAnimatedBoolSet(value));
        return true;
    }
    case kLegacyCurveGeneric:
        return WriteBoundFloat(binding.boundProperty, value);
    case kLegacyCurveMaterialFloat:
        if (Material* material = MaterialOf(binding)) {
            material->SetFloat(PropertyOf(type), value);
            return true;
        }
        return false;
    case kLegacyCurveMaterialVector:
        if (Material* material = MaterialOf(binding)) {
            material->SetColorComponent(PropertyOf(type), ComponentOf(type), value);
            return true;
        }
        return false;
    case kLegacyCurveMaterialTexEnv:
        if (Material* material = MaterialOf(binding)) {
            material->SetTextureScaleOffsetComponent(PropertyOf(type), ComponentOf(type), value);
            return true;
        }
        return false;
    default:
        return false;
    }
}

void AwakeBoundTarget(const LegacyBoundCurve& binding)
{
    switch (binding.type & kLegacyCurveTypeMask) {
    case kLegacyCurveFloat:
    case kLegacyCurveBool:
        if (binding.targetObject)
            binding.targetObject->AwakeAfterLoad(kSampledAwakeMode);
        break;
    case kLegacyCurveGeneric:
        if (binding.boundProperty.targetObject)
            binding.boundProperty.targetObject->AwakeAfterLoad(kSampledAwakeMode);
        break;
    default:
        break;
    }
}

Quaternionf NormalizedRotationOrIdentity(const Quaternionf& q)
{
    const float length = Magnitude(q);
    return length >= kShortestRotation ? q * (1.0f / length) : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}
