#include "Runtime/Foundation/Math/ColorRGBAf.h"
#include "Runtime/Loading/ResourceManager.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/Components/GUIText.h"
#include "Runtime/Text/Components/TextMesh.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/Scripting/TextScriptBindings.h"
#include "Runtime/Text/TextGeneratorData.h"

#include <cmath>

namespace {
PackedColor32 PackedFromFloats(const ColorRGBAf& color)
{
    return PackedColor32(NormalizedFloatToByte(color.r), NormalizedFloatToByte(color.g), NormalizedFloatToByte(color.b),
                         NormalizedFloatToByte(color.a));
}

ColorRGBAf FloatsFromPacked(PackedColor32 color)
{
    return ColorRGBAf(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
}

// The instance ID of an argument of the class, 0 for null, destroyed or of another class.
template <typename T> int ArgumentInstanceID(MonoObject* argument)
{
    Object* native = argument ? ScriptingObjectGetCachedPtr(argument) : nullptr;
    return native && IsDerivedFrom(*native, T::kClassID) ? native->GetInstanceID() : 0;
}

MonoString* StringOf(const EngineString& text)
{
    return ScriptingStringFromUTF8WithLength(text.data(), text.size());
}

// ---- GUIText: setters store and nothing else ----

GUIText& Element(MonoObject* self)
{
    return ScriptingThis<GUIText>(self);
}

MonoString* GUIText_get_text(MonoObject* self)
{
    return StringOf(Element(self).m_Text);
}
void GUIText_set_text(MonoObject* self, MonoString* text)
{
    GUIText& element = Element(self);
    element.m_Text = ScriptingStringArg(text).ToUTF8();
}
MonoObject* GUIText_get_font(MonoObject* self)
{
    return ScriptingWrapperFor(Element(self).GetFont());
}
void GUIText_set_font(MonoObject* self, MonoObject* font)
{
    Element(self).m_Font = PPtr<Font>(ArgumentInstanceID<Font>(font));
}
// The element's own copy of its material (or of the built-in "Font.mat"), made once and kept as its material.
MonoObject* GUIText_get_material(MonoObject* self)
{
    GUIText& element = Element(self);
    Material* material = element.GetMaterial();
    if (!material) {
        BuiltinResourceManager& builtins = GetBuiltinResourceManager();
        if (builtins.GetResourceInstanceID(Material::kClassID, "Font.mat") != 0)
            material = static_cast<Material*>(builtins.GetResource(Material::kClassID, "Font.mat"));
    }
    if (!material)
        return nullptr;
    Material* instance = Material::GetInstantiatedMaterial(material, &element);
    if (instance != material)
        element.m_Material = PPtr<Material>(instance->GetInstanceID());
    return ScriptingWrapperFor(instance);
}
void GUIText_set_material(MonoObject* self, MonoObject* material)
{
    Element(self).m_Material = PPtr<Material>(ArgumentInstanceID<Material>(material));
}
void GUIText_Internal_GetPixelOffset(MonoObject* self, Vector2f* offset)
{
    const Vector2f value = Element(self).m_PixelOffset;
    if (offset)
        *offset = value;
}
void GUIText_INTERNAL_CALL_Internal_SetPixelOffset(MonoObject* self, const Vector2f* offset)
{
    GUIText& element = Element(self);
    if (offset)
        element.m_PixelOffset = *offset;
}
int32_t GUIText_get_alignment(MonoObject* self)
{
    return Element(self).m_Alignment;
}
void GUIText_set_alignment(MonoObject* self, int32_t value)
{
    Element(self).m_Alignment = int16_t(value);
}
int32_t GUIText_get_anchor(MonoObject* self)
{
    return Element(self).m_Anchor;
}
void GUIText_set_anchor(MonoObject* self, int32_t value)
{
    Element(self).m_Anchor = int16_t(value);
}
float GUIText_get_lineSpacing(MonoObject* self)
{
    return Element(self).m_LineSpacing;
}
void GUIText_set_lineSpacing(MonoObject* self, float value)
{
    Element(self).m_LineSpacing = value;
}
float GUIText_get_tabSize(MonoObject* self)
{
    return Element(self).m_TabSize;
}
void GUIText_set_tabSize(MonoObject* self, float value)
{
    Element(self).m_TabSize = value;
}
int32_t GUIText_get_fontSize(MonoObject* self)
{
    return Element(self).m_FontSize;
}
void GUIText_set_fontSize(MonoObject* self, int32_t value)
{
    Element(self).m_FontSize = value;
}
int32_t GUIText_get_fontStyle(MonoObject* self)
{
    return Element(self).m_FontStyle;
}
void GUIText_set_fontStyle(MonoObject* self, int32_t value)
{
    Element(self).m_FontStyle = value;
}
int32_t GUIText_get_richText(MonoObject* self)
{
    return ScriptingBool(Element(self).m_RichText);
}
void GUIText_set_richText(MonoObject* self, int32_t value)
{
    Element(self).m_RichText = value != 0;
}
void GUIText_INTERNAL_get_color(MonoObject* self, ColorRGBAf* color)
{
    const ColorRGBAf value = FloatsFromPacked(Element(self).m_Color);
    if (color)
        *color = value;
}
void GUIText_INTERNAL_set_color(MonoObject* self, const ColorRGBAf* color)
{
    GUIText& element = Element(self);
    if (color)
        element.m_Color = PackedFromFloats(*color);
}

// ---- TextMesh: every setter rebuilds only on change ----

TextMesh& Mesh(MonoObject* self)
{
    return ScriptingThis<TextMesh>(self);
}

MonoString* TextMesh_get_text(MonoObject* self)
{
    return StringOf(Mesh(self).GetText());
}
void TextMesh_set_text(MonoObject* self, MonoString* text)
{
    TextMesh& mesh = Mesh(self);
    mesh.SetText(ScriptingStringArg(text).ToUTF8());
}
MonoObject* TextMesh_get_font(MonoObject* self)
{
    return ScriptingWrapperFor(Mesh(self).GetFont());
}
void TextMesh_set_font(MonoObject* self, MonoObject* font)
{
    TextMesh& mesh = Mesh(self);
    mesh.SetFont(PPtr<Font>(ArgumentInstanceID<Font>(font)).Resolve());
}
int32_t TextMesh_get_fontSize(MonoObject* self)
{
    return Mesh(self).GetFontSize();
}
void TextMesh_set_fontSize(MonoObject* self, int32_t value)
{
    Mesh(self).SetFontSize(value);
}
int32_t TextMesh_get_fontStyle(MonoObject* self)
{
    return Mesh(self).GetFontStyle();
}
void TextMesh_set_fontStyle(MonoObject* self, int32_t value)
{
    Mesh(self).SetFontStyle(value);
}
float TextMesh_get_offsetZ(MonoObject* self)
{
    return Mesh(self).GetOffsetZ();
}
void TextMesh_set_offsetZ(MonoObject* self, float value)
{
    Mesh(self).SetOffsetZ(value);
}
int32_t TextMesh_get_alignment(MonoObject* self)
{
    return Mesh(self).GetAlignment();
}
void TextMesh_set_alignment(MonoObject* self, int32_t value)
{
    Mesh(self).SetAlignment(value);
}
int32_t TextMesh_get_anchor(MonoObject* self)
{
    return Mesh(self).GetAnchor();
}
void TextMesh_set_anchor(MonoObject* self, int32_t value)
{
    Mesh(self).SetAnchor(value);
}
float TextMesh_get_characterSize(MonoObject* self)
{
    return Mesh(self).GetCharacterSize();
}
void TextMesh_set_characterSize(MonoObject* self, float value)
{
    Mesh(self).SetCharacterSize(value);
}
float TextMesh_get_lineSpacing(MonoObject* self)
{
    return Mesh(self).GetLineSpacing();
}
void TextMesh_set_lineSpacing(MonoObject* self, float value)
{
    Mesh(self).SetLineSpacing(value);
}
float TextMesh_get_tabSize(MonoObject* self)
{
    return Mesh(self).GetTabSize();
}
void TextMesh_set_tabSize(MonoObject* self, float value)
{
    Mesh(self).SetTabSize(value);
}
int32_t TextMesh_get_richText(MonoObject* self)
{
    return ScriptingBool(Mesh(self).GetRichText());
}
void TextMesh_set_richText(MonoObject* self, int32_t value)
{
    Mesh(self).SetRichText(value != 0);
}
void TextMesh_INTERNAL_get_color(MonoObject* self, ColorRGBAf* color)
{
    const ColorRGBAf value = FloatsFromPacked(Mesh(self).GetColor());
    if (color)
        *color = value;
}
void TextMesh_INTERNAL_set_color(MonoObject* self, const ColorRGBAf* color)
{
    TextMesh& mesh = Mesh(self);
    if (color)
        mesh.SetColor(PackedFromFloats(*color));
}

#define TEXT_COMPONENT_CALL(klass, name)                                                                               \
    {                                                                                                                  \
        "OrbelEngine." #klass "::" #name, InternalCallEntry(&klass##_##name)                                           \
    }

struct Call
{
    const char* name;
    const void* function;
};

const Call kTextComponentCalls[] = {
    TEXT_COMPONENT_CALL(GUIText, get_text),
    TEXT_COMPONENT_CALL(GUIText, set_text),
    TEXT_COMPONENT_CALL(GUIText, get_font),
    TEXT_COMPONENT_CALL(GUIText, set_font),
    TEXT_COMPONENT_CALL(GUIText, get_material),
    TEXT_COMPONENT_CALL(GUIText, set_material),
    TEXT_COMPONENT_CALL(GUIText, Internal_GetPixelOffset),
    TEXT_COMPONENT_CALL(GUIText, INTERNAL_CALL_Internal_SetPixelOffset),
    TEXT_COMPONENT_CALL(GUIText, get_alignment),
    TEXT_COMPONENT_CALL(GUIText, set_alignment),
    TEXT_COMPONENT_CALL(GUIText, get_anchor),
    TEXT_COMPONENT_CALL(GUIText, set_anchor),
    TEXT_COMPONENT_CALL(GUIText, get_lineSpacing),
    TEXT_COMPONENT_CALL(GUIText, set_lineSpacing),
    TEXT_COMPONENT_CALL(GUIText, get_tabSize),
    TEXT_COMPONENT_CALL(GUIText, set_tabSize),
    TEXT_COMPONENT_CALL(GUIText, get_fontSize),
    TEXT_COMPONENT_CALL(GUIText, set_fontSize),
    TEXT_COMPONENT_CALL(GUIText, get_fontStyle),
    TEXT_COMPONENT_CALL(GUIText, set_fontStyle),
    TEXT_COMPONENT_CALL(GUIText, get_richText),
    TEXT_COMPONENT_CALL(GUIText, set_richText),
    TEXT_COMPONENT_CALL(GUIText, INTERNAL_get_color),
    TEXT_COMPONENT_CALL(GUIText, INTERNAL_set_color),
    TEXT_COMPONENT_CALL(TextMesh, get_text),
    TEXT_COMPONENT_CALL(TextMesh, set_text),
    TEXT_COMPONENT_CALL(TextMesh, get_font),
    TEXT_COMPONENT_CALL(TextMesh, set_font),
    TEXT_COMPONENT_CALL(TextMesh, get_fontSize),
    TEXT_COMPONENT_CALL(TextMesh, set_fontSize),
    TEXT_COMPONENT_CALL(TextMesh, get_fontStyle),
    TEXT_COMPONENT_CALL(TextMesh, set_fontStyle),
    TEXT_COMPONENT_CALL(TextMesh, get_offsetZ),
    TEXT_COMPONENT_CALL(TextMesh, set_offsetZ),
    TEXT_COMPONENT_CALL(TextMesh, get_alignment),
    TEXT_COMPONENT_CALL(TextMesh, set_alignment),
    TEXT_COMPONENT_CALL(TextMesh, get_anchor),
    TEXT_COMPONENT_CALL(TextMesh, set_anchor),
    TEXT_COMPONENT_CALL(TextMesh, get_characterSize),
    TEXT_COMPONENT_CALL(TextMesh, set_characterSize),
    TEXT_COMPONENT_CALL(TextMesh, get_lineSpacing),
    TEXT_COMPONENT_CALL(TextMesh, set_lineSpacing),
    TEXT_COMPONENT_CALL(TextMesh, get_tabSize),
    TEXT_COMPONENT_CALL(TextMesh, set_tabSize),
    TEXT_COMPONENT_CALL(TextMesh, get_richText),
    TEXT_COMPONENT_CALL(TextMesh, set_richText),
    TEXT_COMPONENT_CALL(TextMesh, INTERNAL_get_color),
    TEXT_COMPONENT_CALL(TextMesh, INTERNAL_set_color),
};
static_assert(std::size(kTextComponentCalls) == 48, "24 GUIText and 24 TextMesh calls");
} // namespace

void RegisterTextComponentScriptBindings()
{
    for (const Call& call : kTextComponentCalls)
        AddInternalCall(call.name, call.function);
}
