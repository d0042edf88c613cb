#pragma once

class Texture2D;

// The texture family of internal calls: Texture, Texture2D, Cubemap, Texture3D, SparseTexture and RenderTexture.
// Scripts reach CPU pixels only of readable textures; sizes, mip levels and array lengths are checked before any
// array is made or any pixel is touched.
void RegisterTextureBindings();

// A texture filled from a download its security policy did not authorise: scripts may no longer read it, and
// nothing may read the screen for the rest of the process.
void RefuseUnauthorisedDownloadReads(Texture2D& texture);
