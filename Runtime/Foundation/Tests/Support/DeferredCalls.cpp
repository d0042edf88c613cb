// A library that only the deferred-library tests load: nothing else in a test program has it loaded before them.

extern "C" __attribute__((visibility("default"))) int DeferredTwiceAndOne(int value)
{
    return value * 2 + 1;
}
