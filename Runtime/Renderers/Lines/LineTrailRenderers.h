#pragma once

// Records the line and trail renderer classes in the class callback table.
void RegisterLineTrailRendererClassCallbacks();
// The LineRenderer and TrailRenderer internal calls.
void RegisterLineTrailRendererScriptBindings();
