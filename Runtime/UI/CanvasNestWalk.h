#pragma once

#include "Runtime/Objects/HierarchyWalk.h"
#include "Runtime/UI/Canvas.h"

// This canvas, then its nested canvases depth first, parents before children; enter(canvas) answers whether to go
// below the canvas.
template <typename Enter> void Canvas::WalkNest(Enter enter)
{
    struct Frame
    {
        Canvas* canvas;
        size_t child;
    };
    InlineStack<Frame> stack;
    if (enter(*this))
        stack.Push(Frame{this, 0});
    while (!stack.Empty()) {
        Frame& top = stack.Top();
        if (top.child >= top.canvas->m_ChildCanvases.size()) {
            stack.Pop();
            continue;
        }
        Canvas* child = top.canvas->m_ChildCanvases[top.child++];
        if (enter(*child))
            stack.Push(Frame{child, 0});
    }
}

// The batches of this canvas and its nested canvases in draw order: each nested-canvas marker stands for the next
// nested canvas, whose batches come there (a marker with none left is an ordinary batch), and a canvas without
// batches of its own still has its nested canvases drawn. enter(canvas) runs before the canvas's batches are read
// and answers whether to draw it; drawBatch(canvas, batch) gets every other batch.
template <typename Enter, typename BatchFunction>
void Canvas::WalkBatchesInDrawOrder(Enter enter, BatchFunction drawBatch)
{
    struct Frame
    {
        Canvas* canvas;
        size_t batch;
        size_t child;
    };
    InlineStack<Frame> stack;
    if (enter(*this))
        stack.Push(Frame{this, 0, 0});
    while (!stack.Empty()) {
        Frame& top = stack.Top();
        Canvas& canvas = *top.canvas;
        const dynamic_array<CanvasBatch>& batches = canvas.m_BatchData.batches;
        const dynamic_array<Canvas*>& children = canvas.m_ChildCanvases;
        Canvas* nested = nullptr;
        if (batches.empty() ? top.child < children.size() : top.batch < batches.size()) {
            const CanvasBatch* batch = batches.empty() ? nullptr : &batches[top.batch++];
            if (batch && !(batch->isNestedCanvas && top.child < children.size())) {
                drawBatch(canvas, *batch);
                continue;
            }
            nested = children[top.child++];
        } else {
            stack.Pop();
            continue;
        }
        if (enter(*nested))
            stack.Push(Frame{nested, 0, 0});
    }
}
