#pragma once

#include "Runtime/GfxDevice/GLES/ContextStateGLES.h"
#include "Runtime/GfxDevice/GLES/FramebufferGLES.h"
#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/GLApiFixture.h"

#include <cstring>
#include <deque>
#include <map>

// A 4.5 context with the framebuffer capabilities filled, a context state, and render surfaces backed by real
// GL textures that the state finds through the texture identifiers the fixture hands out.
class GLFramebufferFixture : public GLApiFixture
{
protected:
    void SetUp() override
    {
        GLApiFixture::SetUp();
        if (HasFatalFailure())
            return;
        InitFramebufferCapsGLES(api, kLevel);
        state = CreateContextStateGLES(api, nullptr);
        ContextStateDeviceHooks hooks;
        hooks.findTexture = [this](TextureID id) {
            auto found = m_Textures.find(id);
            return found != m_Textures.end() ? found->second : 0u;
        };
        hooks.deleteTexture = [this](TextureID id) {
            auto found = m_Textures.find(id);
            if (found == m_Textures.end())
                return;
            api.DeleteTexture(found->second);
            m_Textures.erase(found);
        };
        state->SetDeviceHooks(hooks);
        RenderSurfaceGLES* color = nullptr;
        state->InitBackBuffer(&color, nullptr, 0);
    }

    void TearDown() override
    {
        if (state != nullptr)
            state->ReleaseGLObjects();
        for (auto& [id, texture] : m_Textures)
            api.DeleteTexture(texture);
    }

    // A texture-backed surface of a row (colour rows: 8-bit RGBA; depth: 24-bit depth with stencil).
    RenderSurfaceGLES& NewSurface(int width, int height, bool depth = false)
    {
        GLuint texture = 0;
        api.gl.glGenTextures(1, &texture);
        api.gl.glBindTexture(GL_TEXTURE_2D, texture);
        api.gl.glTexStorage2D(GL_TEXTURE_2D, 1, depth ? GL_DEPTH24_STENCIL8 : GL_RGBA8, width, height);
        api.gl.glBindTexture(GL_TEXTURE_2D, 0);
        api.InvalidateState(defaults);
        const TextureID id = m_NextTexture++;
        m_Textures[id] = texture;

        RenderSurfaceGLES& surface = m_Surfaces.emplace_back();
        std::memset(&surface, 0, sizeof(surface));
        surface.textureID = id;
        surface.width = width;
        surface.height = height;
        surface.samples = 1;
        surface.dimension = 2;
        surface.colorSurface = depth ? 0 : 1;
        surface.format = depth ? &m_DepthRow : &m_ColorRow;
        return surface;
    }

    static RenderTargetSetup Setup(RenderSurfaceGLES* color, RenderSurfaceGLES* depth, int face = -1)
    {
        return MakeSurfaceSetup(color, depth, face);
    }

    GLuint GLTexture(TextureID id) const
    {
        auto found = m_Textures.find(id);
        return found != m_Textures.end() ? found->second : 0;
    }

    std::unique_ptr<ContextStateGLES> state;

private:
    GLFormatDesc m_ColorRow{GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, kGLFormatStorage, kGLSwizzleRGBA, 4};
    GLFormatDesc m_DepthRow{GL_DEPTH24_STENCIL8, 0, 0, kGLFormatDepth | kGLFormatStencil, kGLSwizzleNone, 4};
    std::map<TextureID, GLuint> m_Textures;
    std::deque<RenderSurfaceGLES> m_Surfaces;
    TextureID m_NextTexture = 11;
};
