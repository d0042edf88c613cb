#include "Runtime/Renderers/Scripting/LODGroupScriptBindings.h"

#include "Runtime/Culling/LODGroupRegistry.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/Renderer.h"

#include <algorithm>
#include <cstring>

namespace {
// Where the fields of the managed LOD lie in one element of a LOD array; the layout comes from the runtime, so the
// renderer array's reference is pointer-sized.
struct ManagedLODLayout
{
    int elementSize = 0;
    int heightOffset = -1;
    int widthOffset = -1;
    int renderersOffset = -1;

    bool IsUsable() const
    {
        const auto fits = [this](int offset, size_t size) {
            return offset >= 0 && offset + static_cast<int>(size) <= elementSize;
        };
        return fits(heightOffset, sizeof(float)) && fits(widthOffset, sizeof(float)) &&
               fits(renderersOffset, sizeof(MonoArray*));
    }
};

// Offset of a field inside an unboxed value of its class; -1 when the class has no such field.
int UnboxedFieldOffset(MonoClass* klass, const char* name)
{
    MonoClassField* field = Mono().mono_class_get_field_from_name(klass, name);
    if (!field)
        return -1;
    return static_cast<int>(Mono().mono_field_get_offset(field)) - static_cast<int>(2 * sizeof(void*));
}

ManagedLODLayout LayoutOf(MonoClass* lodClass)
{
    ManagedLODLayout layout;
    if (!lodClass)
        return layout;
    layout.elementSize = Mono().mono_class_array_element_size(lodClass);
    layout.heightOffset = UnboxedFieldOffset(lodClass, "screenRelativeTransitionHeight");
    layout.widthOffset = UnboxedFieldOffset(lodClass, "fadeTransitionWidth");
    layout.renderersOffset = UnboxedFieldOffset(lodClass, "renderers");
    return layout;
}

float Clamp01(float value)
{
    return value > 0.0f ? std::min(value, 1.0f) : 0.0f;
}

MonoObject* ArrayElementObject(MonoArray* array, size_t index)
{
    MonoObject* element = nullptr;
    std::memcpy(&element, Mono().mono_array_addr_with_size(array, sizeof(MonoObject*), index), sizeof(element));
    return element;
}

// The script's levels as the group stores them: at most eight (more are reported and dropped), heights and widths
// clamped to 0..1, renderers by instance ID (0 for a null or destroyed one). False, with the error reported, when a
// level's height is not below the previous level's.
bool ReadScriptLevels(MonoArray* lods, LODArray& levels)
{
    size_t count = ScriptingArrayLength(lods);
    if (count > static_cast<size_t>(kMaximumLODLevels)) {
        ReportMessage(FormatString("SetLODs: Attempting to set more then the maximum number of LODS (%i) clamping",
                                   kMaximumLODLevels)
                          .c_str(),
                      0, "", __LINE__, kReportWarning);
        count = static_cast<size_t>(kMaximumLODLevels);
    }
    const ManagedLODLayout layout = LayoutOf(
        Mono().mono_class_get_element_class(Mono().mono_object_get_class(reinterpret_cast<MonoObject*>(lods))));
    if (count > 0 && !layout.IsUsable())
        return false;
    levels.reserve(count);
    for (size_t index = 0; index < count; ++index) {
        const char* element = Mono().mono_array_addr_with_size(lods, layout.elementSize, index);
        float height = 0.0f;
        float width = 0.0f;
        MonoArray* renderers = nullptr;
        std::memcpy(&height, element + layout.heightOffset, sizeof(height));
        std::memcpy(&width, element + layout.widthOffset, sizeof(width));
        std::memcpy(&renderers, element + layout.renderersOffset, sizeof(renderers));
        height = Clamp01(height);
        if (index > 0 && height >= levels.back().screenRelativeHeight) {
            ReportMessage("SetLODs: Attempting to set LOD where the screen relative size is greater then or equal to a "
                          "higher detail LOD level.",
                          0, "", __LINE__, kReportError);
            return false;
        }
        LOD& level = levels.emplace_back();
        level.screenRelativeHeight = height;
        level.fadeTransitionWidth = Clamp01(width);
        const size_t rendererCount = ScriptingArrayLength(renderers);
        level.renderers.reserve(rendererCount);
        for (size_t slot = 0; slot < rendererCount; ++slot) {
            const Object* native = ScriptingObjectGetCachedPtr(ArrayElementObject(renderers, slot));
            const bool isRenderer = native && IsDerivedFrom(*native, Renderer::kClassID);
            level.renderers.push_back(LODRenderer{PPtr<Renderer>(isRenderer ? native->GetInstanceID() : 0)});
        }
    }
    return true;
}

// ---- Static members on the registry ----

float LODGroup_get_crossFadeAnimationDuration()
{
    const LODGroupRegistry* registry = GetLODGroupRegistry();
    return registry ? registry->GetCrossFadeAnimationDuration() : 0.0f;
}

void LODGroup_set_crossFadeAnimationDuration(float seconds)
{
    if (!(seconds > 0.0f))
        RaiseArgumentException("Duration must be positive.");
    if (LODGroupRegistry* registry = GetLODGroupRegistry())
        registry->SetCrossFadeAnimationDuration(seconds);
}

// ---- Fields ----

LODGroup& ThisGroup(MonoObject* self)
{
    return ScriptingThis<LODGroup>(self);
}

void LODGroup_INTERNAL_get_localReferencePoint(MonoObject* self, Vector3f* point)
{
    *point = ThisGroup(self).GetLocalReferencePoint();
}

void LODGroup_INTERNAL_set_localReferencePoint(MonoObject* self, const Vector3f* point)
{
    ThisGroup(self).SetLocalReferencePoint(*point);
}

float LODGroup_get_size(MonoObject* self)
{
    return ThisGroup(self).GetSize();
}

void LODGroup_set_size(MonoObject* self, float size)
{
    ThisGroup(self).SetSize(size);
}

int32_t LODGroup_get_lodCount(MonoObject* self)
{
    return ThisGroup(self).GetLODCount();
}

int32_t LODGroup_get_fadeMode(MonoObject* self)
{
    return ThisGroup(self).GetFadeMode();
}

void LODGroup_set_fadeMode(MonoObject* self, int32_t mode)
{
    ThisGroup(self).SetFadeMode(mode);
}

int32_t LODGroup_get_animateCrossFading(MonoObject* self)
{
    return ScriptingBool(ThisGroup(self).GetAnimateCrossFading());
}

void LODGroup_set_animateCrossFading(MonoObject* self, int32_t animate)
{
    ThisGroup(self).SetAnimateCrossFading(ScriptingBoolArg(animate));
}

int32_t LODGroup_get_enabled(MonoObject* self)
{
    return ScriptingBool(ThisGroup(self).GetEnabled());
}

void LODGroup_set_enabled(MonoObject* self, int32_t enabled)
{
    ThisGroup(self).SetEnabled(ScriptingBoolArg(enabled));
}

// ---- Operations ----

void LODGroup_RecalculateBounds(MonoObject* self)
{
    ThisGroup(self).RecalculateBounds();
}

void LODGroup_ForceLOD(MonoObject* self, int32_t index)
{
    ThisGroup(self).ForceLOD(index);
}

MonoArray* LODGroup_GetLODs(MonoObject* self)
{
    const LODGroup& group = ThisGroup(self);
    MonoClass* lodClass = GetCommonScriptingClasses().lod;
    ScriptingManager* manager = GetScriptingManager();
    MonoClass* rendererClass = manager ? manager->GetClassForClassID(Renderer::kClassID) : nullptr;
    const ManagedLODLayout layout = LayoutOf(lodClass);
    if (!rendererClass || !layout.IsUsable())
        return nullptr;
    const size_t count = static_cast<size_t>(group.GetLODCount());
    MonoArray* result = Mono().mono_array_new(Mono().mono_domain_get(), lodClass, count);
    if (!result)
        return nullptr;
    for (size_t index = 0; index < count && index < ScriptingArrayLength(result); ++index) {
        const LOD& level = group.GetLODs()[index];
        MonoArray* renderers = Mono().mono_array_new(Mono().mono_domain_get(), rendererClass, level.renderers.size());
        for (size_t slot = 0; renderers && slot < level.renderers.size(); ++slot)
            Mono().mono_gc_wbarrier_generic_store(
                Mono().mono_array_addr_with_size(renderers, sizeof(MonoObject*), slot),
                ScriptingWrapperFor(level.renderers[slot].renderer.Resolve()));
        char* element = Mono().mono_array_addr_with_size(result, layout.elementSize, index);
        std::memcpy(element + layout.heightOffset, &level.screenRelativeHeight, sizeof(float));
        std::memcpy(element + layout.widthOffset, &level.fadeTransitionWidth, sizeof(float));
        Mono().mono_gc_wbarrier_generic_store(element + layout.renderersOffset,
                                              reinterpret_cast<MonoObject*>(renderers));
    }
    return result;
}

// The levels are read (and refused) before the receiver is tested; the raise comes once they are gone, since a
// raise skips the frame's destructors.
void LODGroup_SetLODs(MonoObject* self, MonoArray* lods)
{
    if (!lods)
        RaiseArgumentNullException("lods");
    bool receiverMissing = false;
    {
        LODArray levels;
        if (!ReadScriptLevels(lods, levels))
            return;
        Object* native = ScriptingObjectGetCachedPtr(self);
        receiverMissing = native == nullptr;
        if (native) {
            LODGroup& group = static_cast<LODGroup&>(*native);
            group.SetLODs(levels);
            group.RecalculateBounds();
        }
    }
    if (receiverMissing)
        RaiseNullException();
}

const char* const kLODGroupScriptNames[] = {
    "OrbelEngine.LODGroup::get_crossFadeAnimationDuration",
    "OrbelEngine.LODGroup::set_crossFadeAnimationDuration",
    "OrbelEngine.LODGroup::INTERNAL_get_localReferencePoint",
    "OrbelEngine.LODGroup::INTERNAL_set_localReferencePoint",
    "OrbelEngine.LODGroup::get_size",
    "OrbelEngine.LODGroup::set_size",
    "OrbelEngine.LODGroup::get_lodCount",
    "OrbelEngine.LODGroup::get_fadeMode",
    "OrbelEngine.LODGroup::set_fadeMode",
    "OrbelEngine.LODGroup::get_animateCrossFading",
    "OrbelEngine.LODGroup::set_animateCrossFading",
    "OrbelEngine.LODGroup::get_enabled",
    "OrbelEngine.LODGroup::set_enabled",
    "OrbelEngine.LODGroup::RecalculateBounds",
    "OrbelEngine.LODGroup::ForceLOD",
    "OrbelEngine.LODGroup::GetLODs",
    "OrbelEngine.LODGroup::SetLODs",
    nullptr,
};

const void* const kLODGroupScriptFunctions[] = {
    InternalCallEntry(&LODGroup_get_crossFadeAnimationDuration),
    InternalCallEntry(&LODGroup_set_crossFadeAnimationDuration),
    InternalCallEntry(&LODGroup_INTERNAL_get_localReferencePoint),
    InternalCallEntry(&LODGroup_INTERNAL_set_localReferencePoint),
    InternalCallEntry(&LODGroup_get_size),
    InternalCallEntry(&LODGroup_set_size),
    InternalCallEntry(&LODGroup_get_lodCount),
    InternalCallEntry(&LODGroup_get_fadeMode),
    InternalCallEntry(&LODGroup_set_fadeMode),
    InternalCallEntry(&LODGroup_get_animateCrossFading),
    InternalCallEntry(&LODGroup_set_animateCrossFading),
    InternalCallEntry(&LODGroup_get_enabled),
    InternalCallEntry(&LODGroup_set_enabled),
    InternalCallEntry(&LODGroup_RecalculateBounds),
    InternalCallEntry(&LODGroup_ForceLOD),
    InternalCallEntry(&LODGroup_GetLODs),
    InternalCallEntry(&LODGroup_SetLODs),
};
static_assert(sizeof(kLODGroupScriptNames) / sizeof(kLODGroupScriptNames[0]) ==
                  sizeof(kLODGroupScriptFunctions) / sizeof(kLODGroupScriptFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterLODGroupBindings()
{
    RegisterInternalCallFamily(kLODGroupScriptNames, kLODGroupScriptFunctions);
}
