#pragma once

// A texture's picture and a sprite cut from it:
//
// "image": "Textures/Sign.png"   a "Texture2D" member: a PNG in or below the description's folder, decoded into
//                                readable RGBA32 pixels without mipmaps
// "sprite": {              a "Sprite" member, built by the sprite's own Initialize
//   "texture": { "m_FileID": 0, "m_PathID": 21 },  a "Texture2D" of this file, listed before the sprite
//   "rect": [0, 0, 64, 32],                         x, y, width, height in pixels, inside the texture
//   "pivot": [0.5, 0.5],                            normalised to the rectangle (default the centre)
//   "pixelsPerUnit": 100,                           above 0 (default 100)
//   "meshType": 0                                   0 full rectangle, 1 tight (default 0)
// }
#include <rapidjson/document.h>

#include <cstdint>
#include <functional>
#include <string>

class Object;
class Sprite;
class Texture2D;

bool DescribeTextureImage(const rapidjson::Value& image, Texture2D& texture, const std::string& folder,
                          const std::string& path, std::string& error);
bool DescribeSprite(const rapidjson::Value& description, Sprite& sprite,
                    const std::function<Object*(int64_t)>& objectAt, const std::string& path, std::string& error);
