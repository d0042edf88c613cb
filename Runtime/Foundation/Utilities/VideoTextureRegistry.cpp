#include "Runtime/Foundation/Utilities/VideoTextureRegistry.h"

#include <algorithm>

namespace {
std::vector<VideoTextureOperations*>& VideoTextures()
{
    static std::vector<VideoTextureOperations*> s_Textures;
    return s_Textures;
}
} // namespace

void RegisterVideoTexture(VideoTextureOperations& texture)
{
    std::vector<VideoTextureOperations*>& textures = VideoTextures();
    if (std::find(textures.begin(), textures.end(), &texture) == textures.end())
        textures.push_back(&texture);
}

void UnregisterVideoTexture(VideoTextureOperations& texture)
{
    std::vector<VideoTextureOperations*>& textures = VideoTextures();
    textures.erase(std::remove(textures.begin(), textures.end(), &texture), textures.end());
}

std::vector<VideoTextureOperations*> GetVideoTextures()
{
    return VideoTextures();
}
