#pragma once

#include "Runtime/Foundation/Math/Rectf.h"

class GUIDisplayState;
class GUIStyle;
struct GUIContent;

// The built-in controls scripts reach: a label draws on repaint only; a button answers true on a release inside
// after a press on it (or space while focused); a toggle answers its value flipped there, else the value.
void DoLabel(GUIDisplayState& state, const Rectf& rect, const GUIContent& content, GUIStyle& style);
bool DoButton(GUIDisplayState& state, const Rectf& rect, const GUIContent& content, GUIStyle& style);
bool DoToggle(GUIDisplayState& state, const Rectf& rect, int controlID, bool value, const GUIContent& content,
              GUIStyle& style);
