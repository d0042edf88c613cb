#include "Runtime/Meshes/PackNode.h"

#include <cmath>
#include <vector>

// Trees of many requests are thousands of levels deep, so insertion and release keep their own stack.
PackNode::~PackNode()
{
    std::vector<PackNode*> pending;
    for (PackNode*& owned : child) {
        if (owned)
            pending.push_back(owned);
        owned = nullptr;
    }
    while (!pending.empty()) {
        PackNode* node = pending.back();
        pending.pop_back();
        for (PackNode*& owned : node->child) {
            if (owned)
                pending.push_back(owned);
            owned = nullptr;
        }
        delete node;
    }
}

namespace {
bool IsUsableSize(float value)
{
    return std::isfinite(value) && value >= 0.0f;
}

// The integer part of a cut, rounded up to a multiple of four when asked; kept in floats so huge sizes stay defined.
float CutOffset(float extent, bool alignToFour)
{
    const float cut = std::trunc(extent);
    return alignToFour ? std::ceil(cut / 4.0f) * 4.0f : cut;
}
} // namespace

PackNode* PackNode::Insert(float requestWidth, float requestHeight, float padding, bool alignToFour)
{
    if (!IsUsableSize(requestWidth) || !IsUsableSize(requestHeight) || !IsUsableSize(padding))
        return nullptr;
    std::vector<PackNode*> pending{this};
    while (!pending.empty()) {
        PackNode* node = pending.back();
        pending.pop_back();
        if (node->child[0]) {
            // The first child is tried first; the second only when the first's subtree fails.
            pending.push_back(node->child[1]);
            pending.push_back(node->child[0]);
            continue;
        }
        if (PackNode* result = node->InsertIntoLeaf(requestWidth, requestHeight, padding, alignToFour))
            return result;
    }
    return nullptr;
}

PackNode* PackNode::InsertIntoLeaf(float requestWidth, float requestHeight, float padding, bool alignToFour)
{
    PackNode* leaf = this;
    for (;;) {
        if (leaf->used || (leaf->width - padding) + 0.5f < requestWidth ||
            (leaf->height - padding) + 0.5f < requestHeight)
            return nullptr;
        const float dw = leaf->width - requestWidth;
        const float dh = leaf->height - requestHeight;
        if ((dw <= 2.0f * padding && dh <= 2.0f * padding) || (alignToFour && dw < 4.0f && dh < 4.0f)) {
            leaf->used = true;
            return leaf;
        }
        // A cut that would leave the first child as large as the leaf (rounding of coordinates near a whole
        // pixel) would repeat for ever: the request fits the leaf, so the leaf is taken.
        if (!leaf->Split(requestWidth, requestHeight, padding, alignToFour)) {
            leaf->used = true;
            return leaf;
        }
        leaf = leaf->child[0];
    }
}

bool PackNode::Split(float requestWidth, float requestHeight, float padding, bool alignToFour)
{
    const float dw = width - requestWidth;
    const float dh = height - requestHeight;
    const bool horizontal = dw <= dh;
    if (horizontal ? (y + (requestHeight + padding)) - y >= height : (x + (requestWidth + padding)) - x >= width)
        return false;
    child[0] = new PackNode();
    child[1] = new PackNode();
    PackNode& first = *child[0];
    PackNode& second = *child[1];
    first.x = second.x = x;
    first.y = second.y = y;
    // Sizes are differences of coordinates, as the placements are, so the children tile the leaf exactly.
    if (horizontal) {
        const float s = CutOffset(requestHeight + padding, alignToFour);
        first.width = (x + width) - x;
        first.height = (y + (requestHeight + padding)) - y;
        second.y = y + s;
        second.width = (x + width) - x;
        second.height = (y + height) - second.y;
    } else {
        const float s = CutOffset(requestWidth + padding, alignToFour);
        first.width = (x + (requestWidth + padding)) - x;
        first.height = (y + height) - y;
        second.x = x + s;
        second.width = (x + width) - second.x;
        second.height = (y + height) - y;
    }
    return true;
}
