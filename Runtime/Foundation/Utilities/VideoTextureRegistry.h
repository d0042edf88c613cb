#pragma once

#include <vector>

// What the audio module does to every live video texture (movie and camera textures) from the frame's audio
// step, at pauses and at shutdown. The textures area's BaseVideoTexture implements it and stays in the
// process-wide registry for its whole life. Main thread only.
class VideoTextureOperations
{
public:
    // The stop and pause that scripts call.
    virtual void Stop() = 0;
    virtual void Pause() = 0;
    // Drops the device texture (a texture that cannot be reloaded keeps it unless forced), and sends it again.
    virtual void UnloadFromGfxDevice(bool forced) = 0;
    virtual void UploadToGfxDevice() = 0;
    // The per-frame update while playing.
    virtual void UpdateVideoTexture() = 0;
    virtual bool IsPlaying() const = 0;
    virtual void SetDidUpdateThisFrame(bool updated) = 0;
    // Two further texture operations the built-in kinds leave empty.
    virtual void VideoTextureHookA() {}
    virtual void VideoTextureHookB() {}

protected:
    ~VideoTextureOperations() = default;
};

// Appends; a texture already registered is not added twice.
void RegisterVideoTexture(VideoTextureOperations& texture);
void UnregisterVideoTexture(VideoTextureOperations& texture);
// The live video textures in registration order (a copy: an operation may register or remove textures).
std::vector<VideoTextureOperations*> GetVideoTextures();
