#include "Runtime/Foundation/Utilities/ClothRendererCalls.h"

#include <atomic>

namespace {
std::atomic<const ClothRendererCalls*> g_ClothRendererCalls{nullptr};
} // namespace

const ClothRendererCalls* GetClothRendererCalls()
{
    return g_ClothRendererCalls.load(std::memory_order_acquire);
}

void SetClothRendererCalls(const ClothRendererCalls* calls)
{
    g_ClothRendererCalls.store(calls, std::memory_order_release);
}
