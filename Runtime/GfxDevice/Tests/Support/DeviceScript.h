#pragma once

class GfxDevice;

// A frame's worth of device calls touching every family a client forwards or queues with translated objects:
// state objects, buffers and their writes, declarations, draws, surfaces and targets, textures, immediate mode,
// a pass binding, per-frame geometry, read-back, skinning and frames. The same script through a device client
// reaches the back-end as it would alone.
void RunDeviceScript(GfxDevice& device);
