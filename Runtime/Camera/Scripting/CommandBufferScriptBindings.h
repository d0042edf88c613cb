#pragma once

// The command buffer family and the camera's command-buffer members; added with the modules' internal calls.
void RegisterCommandBufferBindings();
