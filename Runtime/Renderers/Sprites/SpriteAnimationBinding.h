#pragma once

#include "Runtime/Foundation/Utilities/AnimationBinding.h"

// The custom binding of a sprite renderer's sprite (handler index 23 of class 212): the object-reference curve of
// "m_Sprite", value type 213. The sprite renderer class makes one when it initialises and frees it at clean-up.
constexpr int32_t kSpriteBindingIndex = 23;

CustomBindingHandler* CreateSpriteAnimationBinding();
