// Scripts hand the GUI's clip stack rectangles, offsets and matrices of any value (NaN, infinities, zero scales)
// in any push and pop order: the stack must stay consistent and never drop its root on a pop.
#include "Runtime/IMGUI/GUIClipStack.h"
#include "Runtime/Player/Input/GUIEventManager.h"
#include "fuzz/GUIFuzzReader.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    GUIFuzzReader in{data, size};
    GUIClipStack stack;
    InputEvent event;
    event.type = in.Byte() % 13;
    event.mousePosition = Vector2f(in.Float(), in.Float());
    event.delta = Vector2f(in.Float(), in.Float());
    stack.Begin(event);
    for (int op = 0; in.More() && op < 4096; ++op) {
        const size_t before = stack.GetCount();
        switch (in.Byte() % 6) {
        case 0: {
            const Rectf rect(in.Float(), in.Float(), in.Float(), in.Float());
            const Vector2f scroll(in.Float(), in.Float());
            const Vector2f render(in.Float(), in.Float());
            stack.Push(event, rect, scroll, render, in.Byte() & 1);
            if (stack.GetCount() != before + 1)
                std::abort();
            break;
        }
        case 1:
            stack.Pop(event);
            if (before > 1 ? stack.GetCount() != before - 1 : stack.GetCount() != before)
                std::abort();
            break;
        case 2: {
            Matrix4x4f matrix;
            for (int i = 0; i < 16; ++i)
                matrix[i] = in.Float();
            stack.SetMatrix(event, matrix);
            break;
        }
        case 3:
            stack.Reapply(event);
            break;
        case 4: {
            const Vector2f point(in.Float(), in.Float());
            (void)stack.Clip(stack.Unclip(point));
            (void)stack.Clip(stack.Unclip(Rectf(point.x, point.y, in.Float(), in.Float())));
            break;
        }
        default:
            event.type = in.Byte() % 13;
            break;
        }
        if (stack.GetCount() == 0)
            std::abort();
    }
    stack.End(event);
    return 0;
}
