#pragma once

// A binary space-partition tree that places rectangles inside a larger one without overlap. Every inner node has
// exactly two children; a leaf is free or used.
class PackNode
{
public:
    PackNode() = default;
    PackNode(float x, float y, float width, float height) : x(x), y(y), width(width), height(height) {}
    PackNode(const PackNode&) = delete;
    PackNode& operator=(const PackNode&) = delete;
    ~PackNode();

    // The node whose origin receives a width x height request, or null when it does not fit. Requests up to half a
    // pixel over a free leaf (less the padding) still fit. A NaN, negative or infinite size or padding gets null.
    PackNode* Insert(float width, float height, float padding, bool alignToFour);

    PackNode* child[2] = {nullptr, nullptr};
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    bool used = false;

private:
    PackNode* InsertIntoLeaf(float requestWidth, float requestHeight, float padding, bool alignToFour);
    // False, leaving the leaf whole, when the cut would not make the first child smaller than the leaf.
    bool Split(float requestWidth, float requestHeight, float padding, bool alignToFour);
};
