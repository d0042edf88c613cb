#pragma once

// Command buffers reach the rendering camera's textures and the blitter through these (installed with the other
// camera seams while a device lives).
void InstallCommandBufferCameraSeams();
void RemoveCommandBufferCameraSeams();
