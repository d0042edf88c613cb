#pragma once

#include "Runtime/Foundation/Utilities/VideoTextureRegistry.h"
#include "Runtime/Textures/Texture.h"

// The base of the textures that show moving images (movies, camera feeds). Every one is in the process-wide
// video-texture registry from construction to destruction, so the audio step of the frame can update, pause and
// stop it. The kinds implement the frame update and the device copy.
class BaseVideoTexture : public Texture, public VideoTextureOperations
{
public:
    BaseVideoTexture(int label, ObjectCreationMode mode);
    ~BaseVideoTexture() override;

    // Playback, in dispatch order.
    virtual void Play() { m_IsPlaying = true; }
    void Pause() override { m_IsPlaying = false; }
    void Stop() override { m_IsPlaying = false; }
    bool IsPlaying() const override { return m_IsPlaying; }
    virtual int GetVideoRotationAngle() const { return 0; }
    virtual bool IsVideoVerticallyMirrored() const { return false; }

    void UnloadFromGfxDevice(bool forced) override { Texture::UnloadFromGfxDevice(forced); }
    void UploadToGfxDevice() override { Texture::UploadToGfxDevice(); }
    bool GetDidUpdateThisFrame() const { return m_DidUpdateThisFrame; }
    void SetDidUpdateThisFrame(bool updated) override { m_DidUpdateThisFrame = updated; }

    int GetDimension() const override { return kTexDim2D; }
    bool HasMipLevels() const override { return false; }

private:
    bool m_IsPlaying = false;
    bool m_DidUpdateThisFrame = false;
};
