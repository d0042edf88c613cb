#pragma once

// "Rendering.GraphicsSettings": the modes and shaders of the built-in shader records, by type number.
void RegisterGraphicsSettingsBindings();
