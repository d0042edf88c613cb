#pragma once

#include "Runtime/Mono/MonoTypes.h"

#include <cstdint>
#include <string>

class GUIDisplayState;
class GUIStyle;
struct GUIContent;

// What the GUI's binding families share. The raising calls do not return: the runtime unwinds past the binding.

// The state of the display whose event is being handled; InvalidOperationException while the GUI is not running.
GUIDisplayState& ScriptGUIState();
// The style record behind a managed GUIStyle; NullReferenceException "GetRef" for a null object or pointer.
GUIStyle& ScriptGUIStyleRef(MonoObject* style);

// GUIContent conversion into one of two process-wide buffers (the prefix label has its own), each overwritten by
// the next conversion into it. A null content warns and reads as empty.
GUIContent& GUIContentFromManaged(MonoObject* content);
GUIContent& PrefixLabelContentFromManaged(MonoObject* content);
// The content's change stamp; 0 (never a stamp) for null content.
int64_t GUIContentStamp(MonoObject* content);

MonoString* ManagedStringFromUTF16(const std::u16string& text);

// The family registrations RegisterIMGUIBindings runs in order.
void RegisterGUIBindings();
void RegisterGUIStyleBindings();
