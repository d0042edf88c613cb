#pragma once

#include <cstdint>

// The engine's own version text and the comparable number made from it once at static initialisation.
inline constexpr const char* kEngineVersionText = "5.0.0.a1";
// The engine maker's name wherever the engine prints it (device vendor texts among others).
inline constexpr const char* kEngineMakerName = "Orbel";
uint32_t GetEngineVersionNumber();
