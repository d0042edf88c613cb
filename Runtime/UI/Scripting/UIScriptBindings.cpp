#include "Runtime/UI/Scripting/UIScriptBindings.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Foundation/Math/ColorRGBAf.h"
#include "Runtime/Foundation/Math/Rectf.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/RectTransformUtility.h"
#include "Runtime/UI/Scripting/UIVertexStreams.h"

#include <cstdint>

namespace {
// Object arguments arrive typed by the managed signature; a null or dead one is null here.
template <typename T> T* NativeArg(MonoObject* object)
{
    return static_cast<T*>(ScriptingObjectGetCachedPtr(object));
}

// ---- Canvas ----

MonoObject* Canvas_GetDefaultCanvasMaterial()
{
    return ScriptingWrapperFor(Canvas::GetDefaultCanvasMaterial());
}

int32_t Canvas_get_renderMode(MonoObject* self)
{
    return ScriptingThis<Canvas>(self).GetRenderMode();
}

void Canvas_set_renderMode(MonoObject* self, int32_t mode)
{
    ScriptingThis<Canvas>(self).SetRenderMode(mode);
}

int32_t Canvas_get_isRootCanvas(MonoObject* self)
{
    return ScriptingBool(ScriptingThis<Canvas>(self).IsRootCanvas());
}

MonoObject* Canvas_get_rootCanvas(MonoObject* self)
{
    return ScriptingWrapperFor(ScriptingThis<Canvas>(self).GetRootCanvas());
}

float Canvas_get_scaleFactor(MonoObject* self)
{
    return ScriptingThis<Canvas>(self).GetScaleFactor();
}

void Canvas_set_scaleFactor(MonoObject* self, float scale)
{
    ScriptingThis<Canvas>(self).SetScaleFactor(scale);
}

int32_t Canvas_get_sortingOrder(MonoObject* self)
{
    return ScriptingThis<Canvas>(self).GetSortingOrder();
}

void Canvas_set_sortingOrder(MonoObject* self, int32_t order)
{
    ScriptingThis<Canvas>(self).SetSortingOrder(order);
}

int32_t Canvas_get_renderOrder(MonoObject* self)
{
    Canvas& canvas = ScriptingThis<Canvas>(self);
    const CanvasManager* manager = GetCanvasManager();
    return manager ? manager->GetRenderOrder(canvas) : 0;
}

MonoObject* Canvas_get_worldCamera(MonoObject* self)
{
    return ScriptingWrapperFor(ScriptingThis<Canvas>(self).GetWorldCamera());
}

void Canvas_set_worldCamera(MonoObject* self, MonoObject* camera)
{
    ScriptingThis<Canvas>(self).SetWorldCamera(NativeArg<Camera>(camera));
}

void Canvas_INTERNAL_get_pixelRect(MonoObject* self, Rectf* rect)
{
    const Rectf value = ScriptingThis<Canvas>(self).GetPixelRect();
    if (rect)
        *rect = value;
}

float Canvas_get_referencePixelsPerUnit(MonoObject* self)
{
    return ScriptingThis<Canvas>(self).GetReferencePixelsPerUnit();
}

void Canvas_set_referencePixelsPerUnit(MonoObject* self, float value)
{
    ScriptingThis<Canvas>(self).SetReferencePixelsPerUnit(value);
}

int32_t Canvas_get_overridePixelPerfect(MonoObject* self)
{
    return ScriptingBool(ScriptingThis<Canvas>(self).GetOverridePixelPerfect());
}

void Canvas_set_overridePixelPerfect(MonoObject* self, int32_t value)
{
    ScriptingThis<Canvas>(self).SetOverridePixelPerfect(ScriptingBoolArg(value));
}

int32_t Canvas_get_pixelPerfect(MonoObject* self)
{
    return ScriptingBool(ScriptingThis<Canvas>(self).GetPixelPerfect());
}

void Canvas_set_pixelPerfect(MonoObject* self, int32_t value)
{
    ScriptingThis<Canvas>(self).SetPixelPerfect(ScriptingBoolArg(value));
}

float Canvas_get_planeDistance(MonoObject* self)
{
    return ScriptingThis<Canvas>(self).GetPlaneDistance();
}

void Canvas_set_planeDistance(MonoObject* self, float distance)
{
    ScriptingThis<Canvas>(self).SetPlaneDistance(distance);
}

int32_t Canvas_get_overrideSorting(MonoObject* self)
{
    return ScriptingBool(ScriptingThis<Canvas>(self).GetOverrideSorting());
}

void Canvas_set_overrideSorting(MonoObject* self, int32_t value)
{
    ScriptingThis<Canvas>(self).SetOverrideSorting(ScriptingBoolArg(value));
}

int32_t Canvas_get_targetDisplay(MonoObject* self)
{
    return ScriptingThis<Canvas>(self).GetTargetDisplay();
}

void Canvas_set_targetDisplay(MonoObject* self, int32_t display)
{
    ScriptingThis<Canvas>(self).SetTargetDisplay(display);
}

float Canvas_get_sortingGridNormalizedSize(MonoObject* self)
{
    return ScriptingThis<Canvas>(self).GetSortingGridNormalizedSize();
}

void Canvas_set_sortingGridNormalizedSize(MonoObject* self, float value)
{
    ScriptingThis<Canvas>(self).SetSortingGridNormalizedSize(value);
}

int32_t Canvas_get_sortingLayerID(MonoObject* self)
{
    return ScriptingThis<Canvas>(self).GetSortingLayerID();
}

void Canvas_set_sortingLayerID(MonoObject* self, int32_t id)
{
    ScriptingThis<Canvas>(self).SetSortingLayerID(id);
}

int32_t Canvas_get_cachedSortingLayerValue(MonoObject* self)
{
    return ScriptingThis<Canvas>(self).GetCachedSortingLayerValue();
}

MonoObject* Canvas_get_sortingLayerName(MonoObject* self)
{
    const EngineString name = ScriptingThis<Canvas>(self).GetSortingLayerName();
    return reinterpret_cast<MonoObject*>(ScriptingStringFromUTF8(name.c_str()));
}

void Canvas_set_sortingLayerName(MonoObject* self, MonoString* name)
{
    Canvas& canvas = ScriptingThis<Canvas>(self);
    canvas.SetSortingLayerName(name ? ScriptingStringToStdString(name) : EngineString());
}

// ---- CanvasGroup ----

float CanvasGroup_get_alpha(MonoObject* self)
{
    return ScriptingThis<CanvasGroup>(self).GetAlpha();
}

void CanvasGroup_set_alpha(MonoObject* self, float alpha)
{
    ScriptingThis<CanvasGroup>(self).SetAlpha(alpha);
}

int32_t CanvasGroup_get_interactable(MonoObject* self)
{
    return ScriptingBool(ScriptingThis<CanvasGroup>(self).GetInteractable());
}

void CanvasGroup_set_interactable(MonoObject* self, int32_t value)
{
    ScriptingThis<CanvasGroup>(self).SetInteractable(ScriptingBoolArg(value));
}

int32_t CanvasGroup_get_blocksRaycasts(MonoObject* self)
{
    return ScriptingBool(ScriptingThis<CanvasGroup>(self).GetBlocksRaycasts());
}

void CanvasGroup_set_blocksRaycasts(MonoObject* self, int32_t value)
{
    ScriptingThis<CanvasGroup>(self).SetBlocksRaycasts(ScriptingBoolArg(value));
}

int32_t CanvasGroup_get_ignoreParentGroups(MonoObject* self)
{
    return ScriptingBool(ScriptingThis<CanvasGroup>(self).GetIgnoreParentGroups());
}

void CanvasGroup_set_ignoreParentGroups(MonoObject* self, int32_t value)
{
    ScriptingThis<CanvasGroup>(self).SetIgnoreParentGroups(ScriptingBoolArg(value));
}

// ---- CanvasRenderer ----

CanvasRenderer& Renderer(MonoObject* self)
{
    return ScriptingThis<CanvasRenderer>(self);
}

void CanvasRenderer_INTERNAL_CALL_SetColor(MonoObject* self, const ColorRGBAf* color)
{
    Renderer(self).SetColor(*color);
}

void CanvasRenderer_INTERNAL_CALL_GetColor(MonoObject* self, ColorRGBAf* color)
{
    *color = Renderer(self).GetColor();
}

float CanvasRenderer_GetAlpha(MonoObject* self)
{
    return Renderer(self).GetColor().a;
}

void CanvasRenderer_SetAlpha(MonoObject* self, float alpha)
{
    CanvasRenderer& renderer = Renderer(self);
    ColorRGBAf color = renderer.GetColor();
    color.a = alpha;
    renderer.SetColor(color);
}

void CanvasRenderer_INTERNAL_CALL_EnableRectClipping(MonoObject* self, const Rectf* rect)
{
    Renderer(self).EnableRectClipping(*rect);
}

void CanvasRenderer_DisableRectClipping(MonoObject* self)
{
    Renderer(self).DisableRectClipping();
}

int32_t CanvasRenderer_get_hasRectClipping(MonoObject* self)
{
    return ScriptingBool(Renderer(self).GetHasRectClipping());
}

int32_t CanvasRenderer_get_hasPopInstruction(MonoObject* self)
{
    return ScriptingBool(Renderer(self).GetHasPopInstruction());
}

void CanvasRenderer_set_hasPopInstruction(MonoObject* self, int32_t value)
{
    Renderer(self).SetHasPopInstruction(ScriptingBoolArg(value));
}

int32_t CanvasRenderer_get_materialCount(MonoObject* self)
{
    return Renderer(self).GetMaterialCount();
}

void CanvasRenderer_set_materialCount(MonoObject* self, int32_t count)
{
    Renderer(self).SetMaterialCount(count);
}

void CanvasRenderer_SetMaterial(MonoObject* self, MonoObject* material, int32_t index)
{
    Renderer(self).SetMaterial(NativeArg<Material>(material), index);
}

MonoObject* CanvasRenderer_GetMaterial(MonoObject* self, int32_t index)
{
    return ScriptingWrapperFor(Renderer(self).GetMaterial(index));
}

int32_t CanvasRenderer_get_popMaterialCount(MonoObject* self)
{
    return Renderer(self).GetPopMaterialCount();
}

void CanvasRenderer_set_popMaterialCount(MonoObject* self, int32_t count)
{
    Renderer(self).SetPopMaterialCount(count);
}

void CanvasRenderer_SetPopMaterial(MonoObject* self, MonoObject* material, int32_t index)
{
    Renderer(self).SetPopMaterial(NativeArg<Material>(material), index);
}

MonoObject* CanvasRenderer_GetPopMaterial(MonoObject* self, int32_t index)
{
    return ScriptingWrapperFor(Renderer(self).GetPopMaterial(index));
}

void CanvasRenderer_SetTexture(MonoObject* self, MonoObject* texture)
{
    Renderer(self).SetTexture(NativeArg<Texture>(texture));
}

void CanvasRenderer_SetMesh(MonoObject* self, MonoObject* mesh)
{
    Renderer(self).SetMesh(NativeArg<Mesh>(mesh));
}

void CanvasRenderer_Clear(MonoObject* self)
{
    Renderer(self).Clear();
}

int32_t CanvasRenderer_get_cull(MonoObject* self)
{
    return ScriptingBool(Renderer(self).GetCull());
}

void CanvasRenderer_set_cull(MonoObject* self, int32_t cull)
{
    Renderer(self).SetCull(ScriptingBoolArg(cull));
}

int32_t CanvasRenderer_get_relativeDepth(MonoObject* self)
{
    return Renderer(self).GetRelativeDepth();
}

int32_t CanvasRenderer_get_absoluteDepth(MonoObject* self)
{
    return Renderer(self).GetAbsoluteDepth();
}

int32_t CanvasRenderer_get_hasMoved(MonoObject* self)
{
    return ScriptingBool(Renderer(self).HasMoved());
}

int32_t CanvasRenderer_get_isMask(MonoObject* self)
{
    Renderer(self);
    return 0;
}

void CanvasRenderer_set_isMask(MonoObject* self, int32_t)
{
    Renderer(self);
}

// ---- RectTransformUtility ----
// Static calls whose object arguments may all be null: none raises. Value types come by address.

int32_t RectTransformUtility_INTERNAL_CALL_RectangleContainsScreenPoint(MonoObject* rect, const Vector2f* point,
                                                                        MonoObject* camera)
{
    if (!point)
        return 0;
    return ScriptingBool(
        RectangleContainsScreenPoint(*point, NativeArg<RectTransform>(rect), NativeArg<Camera>(camera)));
}

void RectTransformUtility_INTERNAL_CALL_PixelAdjustPoint(const Vector2f* point, MonoObject* element, MonoObject* canvas,
                                                         Vector2f* result)
{
    if (point && result)
        *result = PixelAdjustPoint(*point, NativeArg<Transform>(element), NativeArg<Canvas>(canvas));
}

void RectTransformUtility_INTERNAL_CALL_PixelAdjustRect(MonoObject* rect, MonoObject* canvas, Rectf* result)
{
    if (result)
        *result = PixelAdjustRect(NativeArg<RectTransform>(rect), NativeArg<Canvas>(canvas));
}

const char* const kUIScriptNames[] = {
    "OrbelEngine.Canvas::GetDefaultCanvasMaterial",
    "OrbelEngine.Canvas::GetDefaultCanvasTextMaterial",
    "OrbelEngine.Canvas::get_renderMode",
    "OrbelEngine.Canvas::set_renderMode",
    "OrbelEngine.Canvas::get_isRootCanvas",
    "OrbelEngine.Canvas::get_rootCanvas",
    "OrbelEngine.Canvas::get_scaleFactor",
    "OrbelEngine.Canvas::set_scaleFactor",
    "OrbelEngine.Canvas::get_sortingOrder",
    "OrbelEngine.Canvas::set_sortingOrder",
    "OrbelEngine.Canvas::get_renderOrder",
    "OrbelEngine.Canvas::get_worldCamera",
    "OrbelEngine.Canvas::set_worldCamera",
    "OrbelEngine.Canvas::INTERNAL_get_pixelRect",
    "OrbelEngine.Canvas::get_referencePixelsPerUnit",
    "OrbelEngine.Canvas::set_referencePixelsPerUnit",
    "OrbelEngine.Canvas::get_overridePixelPerfect",
    "OrbelEngine.Canvas::set_overridePixelPerfect",
    "OrbelEngine.Canvas::get_pixelPerfect",
    "OrbelEngine.Canvas::set_pixelPerfect",
    "OrbelEngine.Canvas::get_planeDistance",
    "OrbelEngine.Canvas::set_planeDistance",
    "OrbelEngine.Canvas::get_overrideSorting",
    "OrbelEngine.Canvas::set_overrideSorting",
    "OrbelEngine.Canvas::get_targetDisplay",
    "OrbelEngine.Canvas::set_targetDisplay",
    "OrbelEngine.Canvas::get_sortingGridNormalizedSize",
    "OrbelEngine.Canvas::set_sortingGridNormalizedSize",
    "OrbelEngine.Canvas::get_sortingLayerID",
    "OrbelEngine.Canvas::set_sortingLayerID",
    "OrbelEngine.Canvas::get_cachedSortingLayerValue",
    "OrbelEngine.Canvas::get_sortingLayerName",
    "OrbelEngine.Canvas::set_sortingLayerName",
    "OrbelEngine.CanvasGroup::get_alpha",
    "OrbelEngine.CanvasGroup::set_alpha",
    "OrbelEngine.CanvasGroup::get_interactable",
    "OrbelEngine.CanvasGroup::set_interactable",
    "OrbelEngine.CanvasGroup::get_blocksRaycasts",
    "OrbelEngine.CanvasGroup::set_blocksRaycasts",
    "OrbelEngine.CanvasGroup::get_ignoreParentGroups",
    "OrbelEngine.CanvasGroup::set_ignoreParentGroups",
    "OrbelEngine.CanvasRenderer::INTERNAL_CALL_SetColor",
    "OrbelEngine.CanvasRenderer::INTERNAL_CALL_GetColor",
    "OrbelEngine.CanvasRenderer::GetAlpha",
    "OrbelEngine.CanvasRenderer::SetAlpha",
    "OrbelEngine.CanvasRenderer::INTERNAL_CALL_EnableRectClipping",
    "OrbelEngine.CanvasRenderer::DisableRectClipping",
    "OrbelEngine.CanvasRenderer::get_hasRectClipping",
    "OrbelEngine.CanvasRenderer::get_hasPopInstruction",
    "OrbelEngine.CanvasRenderer::set_hasPopInstruction",
    "OrbelEngine.CanvasRenderer::get_materialCount",
    "OrbelEngine.CanvasRenderer::set_materialCount",
    "OrbelEngine.CanvasRenderer::SetMaterial",
    "OrbelEngine.CanvasRenderer::GetMaterial",
    "OrbelEngine.CanvasRenderer::get_popMaterialCount",
    "OrbelEngine.CanvasRenderer::set_popMaterialCount",
    "OrbelEngine.CanvasRenderer::SetPopMaterial",
    "OrbelEngine.CanvasRenderer::GetPopMaterial",
    "OrbelEngine.CanvasRenderer::SetTexture",
    "OrbelEngine.CanvasRenderer::SetMesh",
    "OrbelEngine.CanvasRenderer::Clear",
    "OrbelEngine.CanvasRenderer::get_cull",
    "OrbelEngine.CanvasRenderer::set_cull",
    "OrbelEngine.CanvasRenderer::get_relativeDepth",
    "OrbelEngine.CanvasRenderer::get_absoluteDepth",
    "OrbelEngine.CanvasRenderer::get_hasMoved",
    "OrbelEngine.CanvasRenderer::get_isMask",
    "OrbelEngine.CanvasRenderer::set_isMask",
    "OrbelEngine.CanvasRenderer::SplitUIVertexStreamsInternal",
    "OrbelEngine.CanvasRenderer::SplitIndiciesStreamsInternal",
    "OrbelEngine.CanvasRenderer::CreateUIVertexStreamInternal",
    "OrbelEngine.RectTransformUtility::INTERNAL_CALL_RectangleContainsScreenPoint",
    "OrbelEngine.RectTransformUtility::INTERNAL_CALL_PixelAdjustPoint",
    "OrbelEngine.RectTransformUtility::INTERNAL_CALL_PixelAdjustRect",
    nullptr,
};

const void* const kUIScriptFunctions[] = {
    InternalCallEntry(&Canvas_GetDefaultCanvasMaterial),
    InternalCallEntry(&Canvas_GetDefaultCanvasMaterial),
    InternalCallEntry(&Canvas_get_renderMode),
    InternalCallEntry(&Canvas_set_renderMode),
    InternalCallEntry(&Canvas_get_isRootCanvas),
    InternalCallEntry(&Canvas_get_rootCanvas),
    InternalCallEntry(&Canvas_get_scaleFactor),
    InternalCallEntry(&Canvas_set_scaleFactor),
    InternalCallEntry(&Canvas_get_sortingOrder),
    InternalCallEntry(&Canvas_set_sortingOrder),
    InternalCallEntry(&Canvas_get_renderOrder),
    InternalCallEntry(&Canvas_get_worldCamera),
    InternalCallEntry(&Canvas_set_worldCamera),
    InternalCallEntry(&Canvas_INTERNAL_get_pixelRect),
    InternalCallEntry(&Canvas_get_referencePixelsPerUnit),
    InternalCallEntry(&Canvas_set_referencePixelsPerUnit),
    InternalCallEntry(&Canvas_get_overridePixelPerfect),
    InternalCallEntry(&Canvas_set_overridePixelPerfect),
    InternalCallEntry(&Canvas_get_pixelPerfect),
    InternalCallEntry(&Canvas_set_pixelPerfect),
    InternalCallEntry(&Canvas_get_planeDistance),
    InternalCallEntry(&Canvas_set_planeDistance),
    InternalCallEntry(&Canvas_get_overrideSorting),
    InternalCallEntry(&Canvas_set_overrideSorting),
    InternalCallEntry(&Canvas_get_targetDisplay),
    InternalCallEntry(&Canvas_set_targetDisplay),
    InternalCallEntry(&Canvas_get_sortingGridNormalizedSize),
    InternalCallEntry(&Canvas_set_sortingGridNormalizedSize),
    InternalCallEntry(&Canvas_get_sortingLayerID),
    InternalCallEntry(&Canvas_set_sortingLayerID),
    InternalCallEntry(&Canvas_get_cachedSortingLayerValue),
    InternalCallEntry(&Canvas_get_sortingLayerName),
    InternalCallEntry(&Canvas_set_sortingLayerName),
    InternalCallEntry(&CanvasGroup_get_alpha),
    InternalCallEntry(&CanvasGroup_set_alpha),
    InternalCallEntry(&CanvasGroup_get_interactable),
    InternalCallEntry(&CanvasGroup_set_interactable),
    InternalCallEntry(&CanvasGroup_get_blocksRaycasts),
    InternalCallEntry(&CanvasGroup_set_blocksRaycasts),
    InternalCallEntry(&CanvasGroup_get_ignoreParentGroups),
    InternalCallEntry(&CanvasGroup_set_ignoreParentGroups),
    InternalCallEntry(&CanvasRenderer_INTERNAL_CALL_SetColor),
    InternalCallEntry(&CanvasRenderer_INTERNAL_CALL_GetColor),
    InternalCallEntry(&CanvasRenderer_GetAlpha),
    InternalCallEntry(&CanvasRenderer_SetAlpha),
    InternalCallEntry(&CanvasRenderer_INTERNAL_CALL_EnableRectClipping),
    InternalCallEntry(&CanvasRenderer_DisableRectClipping),
    InternalCallEntry(&CanvasRenderer_get_hasRectClipping),
    InternalCallEntry(&CanvasRenderer_get_hasPopInstruction),
    InternalCallEntry(&CanvasRenderer_set_hasPopInstruction),
    InternalCallEntry(&CanvasRenderer_get_materialCount),
    InternalCallEntry(&CanvasRenderer_set_materialCount),
    InternalCallEntry(&CanvasRenderer_SetMaterial),
    InternalCallEntry(&CanvasRenderer_GetMaterial),
    InternalCallEntry(&CanvasRenderer_get_popMaterialCount),
    InternalCallEntry(&CanvasRenderer_set_popMaterialCount),
    InternalCallEntry(&CanvasRenderer_SetPopMaterial),
    InternalCallEntry(&CanvasRenderer_GetPopMaterial),
    InternalCallEntry(&CanvasRenderer_SetTexture),
    InternalCallEntry(&CanvasRenderer_SetMesh),
    InternalCallEntry(&CanvasRenderer_Clear),
    InternalCallEntry(&CanvasRenderer_get_cull),
    InternalCallEntry(&CanvasRenderer_set_cull),
    InternalCallEntry(&CanvasRenderer_get_relativeDepth),
    InternalCallEntry(&CanvasRenderer_get_absoluteDepth),
    InternalCallEntry(&CanvasRenderer_get_hasMoved),
    InternalCallEntry(&CanvasRenderer_get_isMask),
    InternalCallEntry(&CanvasRenderer_set_isMask),
    InternalCallEntry(&SplitUIVertexStreams),
    InternalCallEntry(&SplitIndicesStreams),
    InternalCallEntry(&CreateUIVertexStream),
    InternalCallEntry(&RectTransformUtility_INTERNAL_CALL_RectangleContainsScreenPoint),
    InternalCallEntry(&RectTransformUtility_INTERNAL_CALL_PixelAdjustPoint),
    InternalCallEntry(&RectTransformUtility_INTERNAL_CALL_PixelAdjustRect),
};
static_assert(sizeof(kUIScriptNames) / sizeof(kUIScriptNames[0]) ==
                  sizeof(kUIScriptFunctions) / sizeof(kUIScriptFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterUIScriptBindings()
{
    RegisterInternalCallFamily(kUIScriptNames, kUIScriptFunctions);
}
