#pragma once

#include <cstdint>

// The engine's own version text and the comparable number made from it once at static initialisation.
inline constexpr const char* kEngineVersionText = "5.0.0.a1";
uint32_t GetEngineVersionNumber();
