#pragma once

// Internal calls of OrbelEngine.RenderSettings, OrbelEngine.QualitySettings (the level's fields and the device's
// queued frames; the level switch is the player's) and OrbelEngine.Skybox.
void RegisterSettingsScriptBindings();
