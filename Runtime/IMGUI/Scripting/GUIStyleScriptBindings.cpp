#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyleDraw.h"
#include "Runtime/IMGUI/IMGUIScriptingClasses.h"
#include "Runtime/IMGUI/Scripting/GUIStyleRegistry.h"
#include "Runtime/IMGUI/Scripting/IMGUIBindingSupport.h"
#include "Runtime/IMGUI/Style/GUIStyle.h"
#include "Runtime/Mono/ApplicationScriptBindings.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptWrappedTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Text/Font.h"

#include <mutex>
#include <set>

namespace {
std::mutex g_StyleRegistryLock;
std::set<GUIStyle*>& LiveStyles()
{
    static std::set<GUIStyle*> styles;
    return styles;
}
std::set<GUIStyleState*>& ScriptStates()
{
    static std::set<GUIStyleState*> states;
    return states;
}
// The styles scripts made and own until their finalizer, or the module's clean-up, frees them.
std::set<GUIStyle*>& ScriptOwnedStyles()
{
    static std::set<GUIStyle*> styles;
    return styles;
}
} // namespace

void AdoptScriptGUIStyle(GUIStyle* style)
{
    std::lock_guard<std::mutex> lock(g_StyleRegistryLock);
    LiveStyles().insert(style);
    ScriptOwnedStyles().insert(style);
}

void ReleaseScriptGUIStyle(GUIStyle* style)
{
    {
        std::lock_guard<std::mutex> lock(g_StyleRegistryLock);
        if (ScriptOwnedStyles().erase(style) == 0)
            return;
        LiveStyles().erase(style);
    }
    DeleteWithLabel(style, kMemEditorGui);
}

void ReleaseAllScriptGUIStyles()
{
    std::set<GUIStyle*> owned;
    {
        std::lock_guard<std::mutex> lock(g_StyleRegistryLock);
        owned.swap(ScriptOwnedStyles());
        for (GUIStyle* style : owned)
            LiveStyles().erase(style);
    }
    for (GUIStyle* style : owned)
        DeleteWithLabel(style, kMemEditorGui);
}

void AddLiveGUIStyle(GUIStyle* style)
{
    std::lock_guard<std::mutex> lock(g_StyleRegistryLock);
    LiveStyles().insert(style);
}

void RemoveLiveGUIStyle(GUIStyle* style)
{
    std::lock_guard<std::mutex> lock(g_StyleRegistryLock);
    LiveStyles().erase(style);
}

GUIStyleState* MakeScriptGUIStyleState()
{
    GUIStyleState* state = NewWithLabel<GUIStyleState>(kMemEditorGui);
    std::lock_guard<std::mutex> lock(g_StyleRegistryLock);
    ScriptStates().insert(state);
    return state;
}

void ReleaseScriptGUIStyleState(GUIStyleState* state)
{
    {
        std::lock_guard<std::mutex> lock(g_StyleRegistryLock);
        if (ScriptStates().erase(state) == 0)
            return;
    }
    DeleteWithLabel(state, kMemEditorGui);
}

bool IsLiveGUIStyle(const GUIStyle* style)
{
    std::lock_guard<std::mutex> lock(g_StyleRegistryLock);
    return LiveStyles().count(const_cast<GUIStyle*>(style)) != 0;
}

bool IsLiveGUIStyleRectOffset(const RectOffset* offset)
{
    if (IsLiveScriptRectOffset(offset))
        return true;
    std::lock_guard<std::mutex> lock(g_StyleRegistryLock);
    for (GUIStyle* style : LiveStyles())
        for (int index = 0; index < GUIStyle::kRectOffsetCount; ++index)
            if (style->GetRectOffset(index) == offset)
                return true;
    return false;
}

bool IsLiveGUIStyleState(const GUIStyleState* state)
{
    std::lock_guard<std::mutex> lock(g_StyleRegistryLock);
    if (ScriptStates().count(const_cast<GUIStyleState*>(state)))
        return true;
    for (GUIStyle* style : LiveStyles())
        for (int index = 0; index < GUIStyle::kStateCount; ++index)
            if (style->GetStyleState(index) == state)
                return true;
    return false;
}

// The internal calls of GUIStyleState and GUIStyle. Raising unwinds past this frame, so nothing with a destructor
// is alive when a binding raises. Native pointers from scripts are taken only when the registry lists them.
namespace {
GUIStyleState& StateRef(MonoObject* self)
{
    GUIStyleState* state = self ? GetWrappedNative<GUIStyleState>(self) : nullptr;
    return ScriptingHandleRef(state && IsLiveGUIStyleState(state) ? state : nullptr);
}

GUIStyle& StyleRef(MonoObject* style)
{
    return ScriptGUIStyleRef(style);
}

// A style named by a native pointer in a script's argument record.
GUIStyle& StyleFromPointer(intptr_t pointer)
{
    auto* style = reinterpret_cast<GUIStyle*>(pointer);
    if (!style || !IsLiveGUIStyle(style))
        RaiseArgumentException("The pointer does not name a GUI style made by the engine");
    return *style;
}

// The managed object of a style's reference when it is of the class the managed member answers (stored data may
// name any object); null otherwise, and without the class.
enum class ReferenceKind
{
    kTexture2D,
    kFont,
};

MonoObject* ObjectOfID(int instanceID, ReferenceKind kind, bool onLoadingThread)
{
    const IMGUIScriptingClasses* classes = GetIMGUIScriptingClasses();
    MonoClass* klass = !classes ? nullptr : kind == ReferenceKind::kFont ? classes->font : classes->texture2D;
    if (instanceID == 0 || !klass)
        return nullptr;
    return TypedScriptingObject(instanceID, onLoadingThread ? kTransferOnLoadingThread : 0, klass);
}

int InstanceIDOf(MonoObject* object)
{
    Object* native = ScriptingObjectGetCachedPtr(object);
    return native ? native->GetInstanceID() : 0;
}

void ToUTF16(MonoString* text, std::u16string& out)
{
    out.clear();
    if (text)
        out.assign(reinterpret_cast<const char16_t*>(ScriptingStringCharacters(text)),
                   size_t(ScriptingStringLength(text)));
}

// ---- GUIStyleState ----

void GUIStyleState_Init(MonoObject* self)
{
    if (!self)
        RaiseNullException();
    SetWrappedNativePointer(self, MakeScriptGUIStyleState());
}

void GUIStyleState_Cleanup(MonoObject* self)
{
    GUIStyleState* state = self ? GetWrappedNative<GUIStyleState>(self) : nullptr;
    if (!state)
        return;
    SetWrappedNativePointer(self, nullptr);
    ReleaseScriptGUIStyleState(state);
}

void GUIStyleState_SetBackgroundInternal(MonoObject* self, MonoObject* texture)
{
    StateRef(self).m_Background.instanceID = InstanceIDOf(texture);
}

MonoObject* GUIStyleState_GetBackgroundInternal(MonoObject* self)
{
    return ObjectOfID(StateRef(self).m_Background.instanceID, ReferenceKind::kTexture2D, false);
}

MonoObject* GUIStyleState_GetBackgroundInternalFromDeserialization(MonoObject* self)
{
    return ObjectOfID(StateRef(self).m_Background.instanceID, ReferenceKind::kTexture2D, true);
}

void GUIStyleState_get_textColor(MonoObject* self, ColorRGBAf* color)
{
    *color = StateRef(self).m_TextColor;
}

void GUIStyleState_set_textColor(MonoObject* self, const ColorRGBAf* color)
{
    StateRef(self).m_TextColor = *color;
}

// ---- GUIStyle: records ----

// A style owns its native record from its constructor on; the finalizer frees it (on the finalizer thread: it only
// frees).
void GUIStyle_Init(MonoObject* self)
{
    if (!self)
        RaiseNullException();
    GUIStyle* style = NewWithLabel<GUIStyle>(kMemEditorGui);
    AdoptScriptGUIStyle(style);
    SetWrappedNativePointer(self, style);
}

void GUIStyle_InitCopy(MonoObject* self, MonoObject* other)
{
    if (!self)
        RaiseNullException();
    const GUIStyle& source = StyleRef(other);
    GUIStyle* style = NewWithLabel<GUIStyle>(kMemEditorGui, source);
    AdoptScriptGUIStyle(style);
    SetWrappedNativePointer(self, style);
}

void GUIStyle_Cleanup(MonoObject* self)
{
    GUIStyle* style = GetWrappedNative<GUIStyle>(self);
    if (!style)
        return;
    SetWrappedNativePointer(self, nullptr);
    ReleaseScriptGUIStyle(style);
}

MonoString* GUIStyle_get_name(MonoObject* self)
{
    return ScriptingStringFromUTF8(StyleRef(self).m_Name.c_str());
}

void GUIStyle_set_name(MonoObject* self, MonoString* name)
{
    GUIStyle& style = StyleRef(self);
    style.m_Name = name ? ScriptingStringToStdString(name) : EngineString();
}

void* GUIStyle_GetStyleStatePtr(MonoObject* self, int32_t index)
{
    GUIStyle& style = StyleRef(self);
    if (index < 0 || index >= GUIStyle::kStateCount)
        RaiseArgumentException("Style state index %d is outside 0 to 7", index);
    AddLiveGUIStyle(&style);
    return style.GetStyleState(index);
}

void GUIStyle_AssignStyleState(MonoObject* self, int32_t index, intptr_t source)
{
    GUIStyle& style = StyleRef(self);
    if (index < 0 || index >= GUIStyle::kStateCount)
        RaiseArgumentException("Style state index %d is outside 0 to 7", index);
    const auto* state = reinterpret_cast<const GUIStyleState*>(source);
    if (!state || !IsLiveGUIStyleState(state))
        RaiseArgumentException("The pointer does not name a style state made by the engine");
    *style.GetStyleState(index) = *state;
}

void* GUIStyle_GetRectOffsetPtr(MonoObject* self, int32_t index)
{
    GUIStyle& style = StyleRef(self);
    if (index < 0 || index >= GUIStyle::kRectOffsetCount)
        RaiseArgumentException("Rect offset index %d is outside 0 to 3", index);
    AddLiveGUIStyle(&style);
    return style.GetRectOffset(index);
}

void GUIStyle_AssignRectOffset(MonoObject* self, int32_t index, intptr_t source)
{
    GUIStyle& style = StyleRef(self);
    if (index < 0 || index >= GUIStyle::kRectOffsetCount)
        RaiseArgumentException("Rect offset index %d is outside 0 to 3", index);
    const auto* offset = reinterpret_cast<const RectOffset*>(source);
    if (!offset || !IsLiveGUIStyleRectOffset(offset))
        RaiseArgumentException("The pointer does not name a rect offset made by the engine");
    *style.GetRectOffset(index) = *offset;
}

void GUIStyle_SetFontInternal(MonoObject* self, MonoObject* font)
{
    StyleRef(self).m_Font.instanceID = InstanceIDOf(font);
}

MonoObject* GUIStyle_GetFontInternal(MonoObject* self)
{
    return ObjectOfID(StyleRef(self).m_Font.instanceID, ReferenceKind::kFont, false);
}

MonoObject* GUIStyle_GetFontInternalDuringLoadingThread(MonoObject* self)
{
    return ObjectOfID(StyleRef(self).m_Font.instanceID, ReferenceKind::kFont, true);
}

void GUIStyle_SetDefaultFont(MonoObject* font)
{
    Object* native = ScriptingObjectGetCachedPtr(font);
    SetDefaultFont(native && native->GetClassID() == Font::kClassID ? static_cast<Font*>(native) : nullptr);
}

// ---- GUIStyle: drawing ----

// The managed argument records of Internal_Draw and Internal_DrawWithTextSelection, field for field.
struct ScriptDrawArguments
{
    intptr_t style;
    Rectf position;
    int32_t isHover, isActive, on, hasKeyboardFocus;
};

struct ScriptDrawWithTextSelectionArguments
{
    intptr_t style;
    Rectf position;
    int32_t firstPosition, lastPosition;
    ColorRGBAf cursorColor, selectionColor;
    int32_t isHover, isActive, on, hasKeyboardFocus, drawSelectionAsComposition;
};

void GUIStyle_Internal_Draw(MonoObject* content, const ScriptDrawArguments* arguments)
{
    if (!arguments)
        RaiseNullException();
    GUIStyle& style = StyleFromPointer(arguments->style);
    GUIDisplayState& state = ScriptGUIState();
    style.Draw(state, arguments->position, GUIContentFromManaged(content), arguments->isHover != 0,
               arguments->isActive != 0, arguments->on != 0, arguments->hasKeyboardFocus != 0);
}

void GUIStyle_Internal_Draw2(MonoObject* self, const Rectf* rect, MonoObject* content, int32_t id, uint8_t on)
{
    GUIStyle& style = StyleRef(self);
    GUIDisplayState& state = ScriptGUIState();
    style.DrawWithControlID(state, *rect, GUIContentFromManaged(content), id, on != 0);
}

void GUIStyle_Internal_DrawPrefixLabel(MonoObject* self, const Rectf* rect, MonoObject* content, int32_t id, uint8_t on)
{
    GUIStyle& style = StyleRef(self);
    GUIDisplayState& state = ScriptGUIState();
    style.DrawWithControlID(state, *rect, PrefixLabelContentFromManaged(content), id, on != 0);
}

void GUIStyle_Internal_DrawCursor(MonoObject* self, const Rectf* rect, MonoObject* content, int32_t index,
                                  const ColorRGBAf* color)
{
    GUIStyle& style = StyleRef(self);
    GUIDisplayState& state = ScriptGUIState();
    style.DrawCursor(state, *rect, GUIContentFromManaged(content), index, *color);
}

void GUIStyle_Internal_DrawWithTextSelection(MonoObject* content, const ScriptDrawWithTextSelectionArguments* arguments)
{
    if (!arguments)
        RaiseNullException();
    GUIStyle& style = StyleFromPointer(arguments->style);
    GUIDisplayState& state = ScriptGUIState();
    style.DrawWithTextSelection(state, arguments->position, GUIContentFromManaged(content), arguments->isHover != 0,
                                arguments->isActive != 0, arguments->on != 0, arguments->hasKeyboardFocus != 0,
                                arguments->drawSelectionAsComposition != 0, arguments->firstPosition,
                                arguments->lastPosition, arguments->cursorColor, arguments->selectionColor);
}

float GUIStyle_Internal_GetCursorFlashOffset()
{
    const GUIManager* manager = GetGUIManagerPtr();
    return manager ? manager->GetLastInputTime(GetCurrentGUIDisplay()) : 0.0f;
}

// ---- GUIStyle: measuring ----

float GUIStyle_Internal_GetLineHeight(MonoObject* style)
{
    return StyleRef(style).GetLineHeight();
}

void GUIStyle_Internal_GetCursorPixelPosition(MonoObject* self, const Rectf* rect, MonoObject* content, int32_t index,
                                              Vector2f* result)
{
    GUIStyle& style = StyleRef(self);
    GUIDisplayState& state = ScriptGUIState();
    *result = style.GetCursorPixelPosition(state, *rect, GUIContentFromManaged(content), index);
}

int32_t GUIStyle_Internal_GetCursorStringIndex(MonoObject* self, const Rectf* rect, MonoObject* content,
                                               const Vector2f* point)
{
    GUIStyle& style = StyleRef(self);
    GUIDisplayState& state = ScriptGUIState();
    return style.GetCursorStringIndex(state, *rect, GUIContentFromManaged(content), *point);
}

int32_t GUIStyle_Internal_GetNumCharactersThatFitWithinWidth(MonoObject* self, MonoString* text, float width)
{
    GUIStyle& style = StyleRef(self);
    static std::u16string buffer;
    ToUTF16(text, buffer);
    return style.GetNumCharactersThatFitWithinWidth(buffer, width);
}

void GUIStyle_Internal_CalcSize(MonoObject* self, MonoObject* content, Vector2f* result)
{
    GUIStyle& style = StyleRef(self);
    GUIDisplayState& state = ScriptGUIState();
    *result = style.CalcSize(state, GUIContentFromManaged(content));
}

void GUIStyle_Internal_CalcSizeWithConstraints(MonoObject* self, MonoObject* content, const Vector2f* constraints,
                                               Vector2f* result)
{
    GUIStyle& style = StyleRef(self);
    GUIDisplayState& state = ScriptGUIState();
    *result = style.CalcSizeWithConstraints(state, GUIContentFromManaged(content), *constraints);
}

float GUIStyle_Internal_CalcHeight(MonoObject* self, MonoObject* content, float width)
{
    GUIStyle& style = StyleRef(self);
    GUIDisplayState& state = ScriptGUIState();
    return style.CalcHeight(state, GUIContentFromManaged(content), width);
}

void GUIStyle_Internal_CalcMinMaxWidth(MonoObject* self, MonoObject* content, float* minWidth, float* maxWidth)
{
    GUIStyle& style = StyleRef(self);
    GUIDisplayState& state = ScriptGUIState();
    float low = 0.0f, high = 0.0f;
    style.CalcMinMaxWidth(state, GUIContentFromManaged(content), low, high);
    *minWidth = low;
    *maxWidth = high;
}

// ---- GUIStyle: fields ----

#define ORBEL_STYLE_FIELD(Name, Field, Type)                                                                           \
    Type GUIStyle_get_##Name(MonoObject* self)                                                                         \
    {                                                                                                                  \
        return StyleRef(self).Field;                                                                                   \
    }                                                                                                                  \
    void GUIStyle_set_##Name(MonoObject* self, Type value)                                                             \
    {                                                                                                                  \
        StyleRef(self).Field = value;                                                                                  \
    }
#define ORBEL_STYLE_FLAG(Name, Field)                                                                                  \
    uint8_t GUIStyle_get_##Name(MonoObject* self)                                                                      \
    {                                                                                                                  \
        return StyleRef(self).Field ? 1 : 0;                                                                           \
    }                                                                                                                  \
    void GUIStyle_set_##Name(MonoObject* self, uint8_t value)                                                          \
    {                                                                                                                  \
        StyleRef(self).Field = value != 0;                                                                             \
    }
#define ORBEL_STYLE_VECTOR(Name, Field)                                                                                \
    void GUIStyle_get_##Name(MonoObject* self, Vector2f* value)                                                        \
    {                                                                                                                  \
        *value = StyleRef(self).Field;                                                                                 \
    }                                                                                                                  \
    void GUIStyle_set_##Name(MonoObject* self, const Vector2f* value)                                                  \
    {                                                                                                                  \
        StyleRef(self).Field = *value;                                                                                 \
    }

ORBEL_STYLE_FIELD(imagePosition, m_ImagePosition, int32_t)
ORBEL_STYLE_FIELD(alignment, m_Alignment, int32_t)
ORBEL_STYLE_FLAG(wordWrap, m_WordWrap)
ORBEL_STYLE_FIELD(clipping, m_TextClipping, int32_t)
ORBEL_STYLE_VECTOR(contentOffset, m_ContentOffset)
ORBEL_STYLE_VECTOR(clipOffset, m_ClipOffset)
ORBEL_STYLE_FIELD(fixedWidth, m_FixedWidth, float)
ORBEL_STYLE_FIELD(fixedHeight, m_FixedHeight, float)
ORBEL_STYLE_FLAG(stretchWidth, m_StretchWidth)
ORBEL_STYLE_FLAG(stretchHeight, m_StretchHeight)
ORBEL_STYLE_FIELD(fontSize, m_FontSize, int32_t)
ORBEL_STYLE_FIELD(fontStyle, m_FontStyle, int32_t)
ORBEL_STYLE_FLAG(richText, m_RichText)

#undef ORBEL_STYLE_FIELD
#undef ORBEL_STYLE_FLAG
#undef ORBEL_STYLE_VECTOR

#define ORBEL_STYLE_ACCESSOR_NAMES(Get, Set) "OrbelEngine.GUIStyle::" Get, "OrbelEngine.GUIStyle::" Set
#define ORBEL_STYLE_ACCESSOR_ENTRIES(Name)                                                                             \
    InternalCallEntry(&GUIStyle_get_##Name), InternalCallEntry(&GUIStyle_set_##Name)

const char* const kGUIStyleNames[] = {
    "OrbelEngine.GUIStyleState::Init",
    "OrbelEngine.GUIStyleState::Cleanup",
    "OrbelEngine.GUIStyleState::SetBackgroundInternal",
    "OrbelEngine.GUIStyleState::GetBackgroundInternal",
    "OrbelEngine.GUIStyleState::GetBackgroundInternalFromDeserialization",
    "OrbelEngine.GUIStyleState::INTERNAL_get_textColor",
    "OrbelEngine.GUIStyleState::INTERNAL_set_textColor",
    "OrbelEngine.GUIStyle::Init",
    "OrbelEngine.GUIStyle::InitCopy",
    "OrbelEngine.GUIStyle::Cleanup",
    "OrbelEngine.GUIStyle::get_name",
    "OrbelEngine.GUIStyle::set_name",
    "OrbelEngine.GUIStyle::GetStyleStatePtr",
    "OrbelEngine.GUIStyle::AssignStyleState",
    "OrbelEngine.GUIStyle::GetRectOffsetPtr",
    "OrbelEngine.GUIStyle::AssignRectOffset",
    "OrbelEngine.GUIStyle::SetFontInternal",
    "OrbelEngine.GUIStyle::GetFontInternal",
    "OrbelEngine.GUIStyle::GetFontInternalDuringLoadingThread",
    "OrbelEngine.GUIStyle::SetDefaultFont",
    "OrbelEngine.GUIStyle::Internal_GetLineHeight",
    "OrbelEngine.GUIStyle::Internal_Draw",
    "OrbelEngine.GUIStyle::INTERNAL_CALL_Internal_Draw2",
    "OrbelEngine.GUIStyle::INTERNAL_CALL_Internal_DrawPrefixLabel",
    "OrbelEngine.GUIStyle::INTERNAL_CALL_Internal_DrawCursor",
    "OrbelEngine.GUIStyle::Internal_DrawWithTextSelection",
    "OrbelEngine.GUIStyle::Internal_GetCursorFlashOffset",
    "OrbelEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorPixelPosition",
    "OrbelEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorStringIndex",
    "OrbelEngine.GUIStyle::Internal_GetNumCharactersThatFitWithinWidth",
    "OrbelEngine.GUIStyle::Internal_CalcSize",
    "OrbelEngine.GUIStyle::INTERNAL_CALL_Internal_CalcSizeWithConstraints",
    "OrbelEngine.GUIStyle::Internal_CalcHeight",
    "OrbelEngine.GUIStyle::Internal_CalcMinMaxWidth",
    ORBEL_STYLE_ACCESSOR_NAMES("get_imagePosition", "set_imagePosition"),
    ORBEL_STYLE_ACCESSOR_NAMES("get_alignment", "set_alignment"),
    ORBEL_STYLE_ACCESSOR_NAMES("get_wordWrap", "set_wordWrap"),
    ORBEL_STYLE_ACCESSOR_NAMES("get_clipping", "set_clipping"),
    ORBEL_STYLE_ACCESSOR_NAMES("INTERNAL_get_contentOffset", "INTERNAL_set_contentOffset"),
    ORBEL_STYLE_ACCESSOR_NAMES("INTERNAL_get_Internal_clipOffset", "INTERNAL_set_Internal_clipOffset"),
    ORBEL_STYLE_ACCESSOR_NAMES("get_fixedWidth", "set_fixedWidth"),
    ORBEL_STYLE_ACCESSOR_NAMES("get_fixedHeight", "set_fixedHeight"),
    ORBEL_STYLE_ACCESSOR_NAMES("get_stretchWidth", "set_stretchWidth"),
    ORBEL_STYLE_ACCESSOR_NAMES("get_stretchHeight", "set_stretchHeight"),
    ORBEL_STYLE_ACCESSOR_NAMES("get_fontSize", "set_fontSize"),
    ORBEL_STYLE_ACCESSOR_NAMES("get_fontStyle", "set_fontStyle"),
    ORBEL_STYLE_ACCESSOR_NAMES("get_richText", "set_richText"),
    nullptr,
};
const void* const kGUIStyleFunctions[] = {
    InternalCallEntry(&GUIStyleState_Init),
    InternalCallEntry(&GUIStyleState_Cleanup),
    InternalCallEntry(&GUIStyleState_SetBackgroundInternal),
    InternalCallEntry(&GUIStyleState_GetBackgroundInternal),
    InternalCallEntry(&GUIStyleState_GetBackgroundInternalFromDeserialization),
    InternalCallEntry(&GUIStyleState_get_textColor),
    InternalCallEntry(&GUIStyleState_set_textColor),
    InternalCallEntry(&GUIStyle_Init),
    InternalCallEntry(&GUIStyle_InitCopy),
    InternalCallEntry(&GUIStyle_Cleanup),
    InternalCallEntry(&GUIStyle_get_name),
    InternalCallEntry(&GUIStyle_set_name),
    InternalCallEntry(&GUIStyle_GetStyleStatePtr),
    InternalCallEntry(&GUIStyle_AssignStyleState),
    InternalCallEntry(&GUIStyle_GetRectOffsetPtr),
    InternalCallEntry(&GUIStyle_AssignRectOffset),
    InternalCallEntry(&GUIStyle_SetFontInternal),
    InternalCallEntry(&GUIStyle_GetFontInternal),
    InternalCallEntry(&GUIStyle_GetFontInternalDuringLoadingThread),
    InternalCallEntry(&GUIStyle_SetDefaultFont),
    InternalCallEntry(&GUIStyle_Internal_GetLineHeight),
    InternalCallEntry(&GUIStyle_Internal_Draw),
    InternalCallEntry(&GUIStyle_Internal_Draw2),
    InternalCallEntry(&GUIStyle_Internal_DrawPrefixLabel),
    InternalCallEntry(&GUIStyle_Internal_DrawCursor),
    InternalCallEntry(&GUIStyle_Internal_DrawWithTextSelection),
    InternalCallEntry(&GUIStyle_Internal_GetCursorFlashOffset),
    InternalCallEntry(&GUIStyle_Internal_GetCursorPixelPosition),
    InternalCallEntry(&GUIStyle_Internal_GetCursorStringIndex),
    InternalCallEntry(&GUIStyle_Internal_GetNumCharactersThatFitWithinWidth),
    InternalCallEntry(&GUIStyle_Internal_CalcSize),
    InternalCallEntry(&GUIStyle_Internal_CalcSizeWithConstraints),
    InternalCallEntry(&GUIStyle_Internal_CalcHeight),
    InternalCallEntry(&GUIStyle_Internal_CalcMinMaxWidth),
    ORBEL_STYLE_ACCESSOR_ENTRIES(imagePosition),
    ORBEL_STYLE_ACCESSOR_ENTRIES(alignment),
    ORBEL_STYLE_ACCESSOR_ENTRIES(wordWrap),
    ORBEL_STYLE_ACCESSOR_ENTRIES(clipping),
    ORBEL_STYLE_ACCESSOR_ENTRIES(contentOffset),
    ORBEL_STYLE_ACCESSOR_ENTRIES(clipOffset),
    ORBEL_STYLE_ACCESSOR_ENTRIES(fixedWidth),
    ORBEL_STYLE_ACCESSOR_ENTRIES(fixedHeight),
    ORBEL_STYLE_ACCESSOR_ENTRIES(stretchWidth),
    ORBEL_STYLE_ACCESSOR_ENTRIES(stretchHeight),
    ORBEL_STYLE_ACCESSOR_ENTRIES(fontSize),
    ORBEL_STYLE_ACCESSOR_ENTRIES(fontStyle),
    ORBEL_STYLE_ACCESSOR_ENTRIES(richText),
};
#undef ORBEL_STYLE_ACCESSOR_NAMES
#undef ORBEL_STYLE_ACCESSOR_ENTRIES
static_assert(sizeof(kGUIStyleNames) / sizeof(kGUIStyleNames[0]) ==
                  sizeof(kGUIStyleFunctions) / sizeof(kGUIStyleFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterGUIStyleBindings()
{
    RegisterInternalCallFamily(kGUIStyleNames, kGUIStyleFunctions);
}
