// A library built stripped and with hidden symbols: the stack walker finds no name for its inner function.

using FrameCallback = void (*)(void* user);

namespace {
__attribute__((noinline)) void HiddenFrame(FrameCallback callback, void* user)
{
    callback(user);
    // Not a tail call: this frame stays on the stack while the callback runs.
    asm volatile("" ::: "memory");
}
} // namespace

extern "C" __attribute__((visibility("default"), noinline)) void CallThroughStrippedFrame(FrameCallback callback,
                                                                                          void* user)
{
    HiddenFrame(callback, user);
    asm volatile("" ::: "memory");
}
