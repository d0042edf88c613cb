#pragma once

// What the built-in time values read of the time manager, which the engine's start-up installs (the player
// shell sits apart from this area). Unset entries read 0.
struct BuiltinTimeSource
{
    // Time since the level was loaded, delta time and smooth delta time, in seconds.
    double (*timeSinceLevelLoad)() = nullptr;
    float (*deltaTime)() = nullptr;
    float (*smoothDeltaTime)() = nullptr;
};
void SetBuiltinTimeSource(const BuiltinTimeSource& source);

// Writes the current device's built-in time and colour-space vectors ("_Time", "_SinTime", "_CosTime",
// "_PiTime", "orbel_DeltaTime" and the four "orbel_ColorSpace..." values). A negative time reads the time since
// the level was loaded. Runs at graphics start-up and before each camera renders, both with -1.
void UpdateBuiltinTimeAndColorSpaceValues(float time);

// Graphics start-up for the shader area (registered with the engine's graphics-initialised event when the area
// is linked): forgets grab textures of an earlier device and writes the built-in time values.
void OnShaderGraphicsInitialized();
void RegisterShaderGraphicsStartup();
