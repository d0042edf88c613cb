#pragma once

class Camera;
class RenderTexture;
class ReflectionProbe;

// The real-time reflection probe captures the registry runs through its capture function table: the hidden
// "Reflection Probes Camera" renders cube probes with RenderToCubemap and card probes with StandaloneRender into
// probe render textures. Installed with the camera seams.
void InstallReflectionProbeCaptures();
void RemoveReflectionProbeCaptures();

// The hidden probe camera, made disabled on first use (hide flags 61) and kept for the rest of the run.
Camera* GetReflectionProbeCamera();
// A probe's render texture: its resolution, the device's default (HDR) render-texture format, a cube for a cube
// probe (else 2D), no depth, a trilinear mip chain when the device samples explicit levels.
RenderTexture* CreateReflectionProbeRenderTexture(ReflectionProbe& probe);
