#pragma once

#include <cstdint>

// Hide flags of the materials the render loop makes for itself (hidden, never saved).
inline constexpr int kBuiltinMaterialHideFlags = 61;

// What a clear of the target clears.
inline constexpr uint32_t kClearColor = 1;
inline constexpr uint32_t kClearDepth = 2;
inline constexpr uint32_t kClearStencil = 4;
