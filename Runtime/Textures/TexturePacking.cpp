#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Meshes/PackNode.h"
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>
#include <vector>

void ApplyPackedTexture(Texture2D& texture, bool makeNoLongerReadable)
{
    if (!IsCompressedTextureFormat(texture.GetTextureFormat()))
        texture.RebuildMipMap();
    if (makeNoLongerReadable) {
        texture.SetIsReadable(false);
        // Without its pixels the atlas could not be sent again, so its device copy must survive reloads.
        texture.SetIsUnreloadable(true);
    }
    texture.AwakeAfterLoad(0);
}

namespace {
struct PackItem
{
    int source;
    int width;
    int height;
    int x = 0;
    int y = 0;
};

// Places the items, largest area first, with a packing tree over a size x size square. False when they do not fit.
bool PlaceInTree(std::vector<PackItem*>& items, int size, int gap)
{
    PackNode root(0.0f, 0.0f, float(size), float(size));
    for (PackItem* item : items) {
        // The atlas is never block-compressed here, so cuts need no four-pixel alignment.
        const PackNode* node = root.Insert(float(item->width), float(item->height), float(gap), false);
        if (!node)
            return false;
        item->x = int(node->x);
        item->y = int(node->y);
    }
    return true;
}
} // namespace

bool PackTextures(Texture2D& atlas, int maximumSize, int count, Texture2D* const* textures, Rectf* rectangles, int gap,
                  bool upload, bool makeNoLongerReadable)
{
    if (count < 0 || (count > 0 && (!textures || !rectangles)))
        return false;
    maximumSize = std::clamp(maximumSize, 1, std::max(GetGpuCaps().maxTextureSize, 1));
    gap = std::max(gap, 0);
    // Each distinct texture is packed once; duplicates share its place.
    std::vector<PackItem> items;
    std::vector<int> itemOf(size_t(count), -1);
    for (int i = 0; i < count; ++i) {
        Texture2D* texture = textures[i];
        if (!texture)
            continue;
        for (int j = 0; j < i; ++j)
            if (textures[j] == texture) {
                itemOf[size_t(i)] = itemOf[size_t(j)];
                break;
            }
        if (itemOf[size_t(i)] >= 0)
            continue;
        if (!texture->GetImageData()) {
            ReportMessage("Texture atlas needs textures to have Readable flag set!", 0, "", __LINE__, kReportError,
                          texture->GetInstanceID());
            return false;
        }
        itemOf[size_t(i)] = int(items.size());
        items.push_back(PackItem{i, texture->GetWidth(), texture->GetHeight()});
    }
    // The smallest power-of-two square that holds everything.
    std::vector<PackItem*> order;
    for (PackItem& item : items)
        order.push_back(&item);
    std::stable_sort(order.begin(), order.end(), [](const PackItem* a, const PackItem* b) {
        return int64_t(a->width) * a->height > int64_t(b->width) * b->height;
    });
    int size = 1;
    while (!PlaceInTree(order, size, gap)) {
        if (size >= maximumSize)
            return false;
        size = std::min(size * 2, maximumSize);
    }
    const int format = atlas.GetImageData() && CanReadWriteTexels(atlas.GetTextureFormat()) &&
                               !IsCompressedTextureFormat(atlas.GetTextureFormat())
                           ? atlas.GetTextureFormat()
                           : kTexFormatARGB32;
    if (!atlas.InitTexture(size, size, format, atlas.HasMipLevels() ? Texture2D::kMipmapMask : 0, 1))
        return false;
    for (const PackItem& item : items) {
        const Texture2D& source = *textures[item.source];
        std::vector<ColorRGBAf> pixels(size_t(item.width) * size_t(item.height));
        if (!source.GetPixels(0, 0, item.width, item.height, 0, pixels.data(), 0) ||
            !atlas.SetPixels(item.x, item.y, item.width, item.height, int(pixels.size()), pixels.data(), 0, 0))
            return false;
    }
    const float scale = 1.0f / float(size);
    for (int i = 0; i < count; ++i) {
        if (itemOf[size_t(i)] < 0) {
            rectangles[i] = Rectf(0, 0, 0, 0);
            continue;
        }
        const PackItem& item = items[size_t(itemOf[size_t(i)])];
        rectangles[i] =
            Rectf(float(item.x) * scale, float(item.y) * scale, float(item.width) * scale, float(item.height) * scale);
    }
    if (upload)
        ApplyPackedTexture(atlas, makeNoLongerReadable);
    return true;
}
