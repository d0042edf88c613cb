#include "Runtime/IMGUI/Style/GUIStyle.h"

GUIStyleState* GUIStyle::GetStyleState(int index)
{
    GUIStyleState* const states[kStateCount] = {&m_Normal,   &m_Hover,   &m_Active,   &m_Focused,
                                                &m_OnNormal, &m_OnHover, &m_OnActive, &m_OnFocused};
    return index >= 0 && index < kStateCount ? states[index] : nullptr;
}

RectOffset* GUIStyle::GetRectOffset(int index)
{
    RectOffset* const offsets[kRectOffsetCount] = {&m_Border, &m_Margin, &m_Padding, &m_Overflow};
    return index >= 0 && index < kRectOffsetCount ? offsets[index] : nullptr;
}
