#include "Runtime/GI/Enlighten/GIValueGrid.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/GI/Enlighten/GIFileStream.h"

GIValueGrid* GIValueGrid::Create(int32_t width, int32_t height)
{
    GIValueGrid* grid = NewWithLabel<GIValueGrid>(kMemGI);
    if (!grid)
        return nullptr;
    grid->width = width;
    grid->height = height;
    const int64_t count = int64_t(width) * height;
    if (count > 0) {
        grid->values = static_cast<uint32_t*>(
            AllocateWithOptions(size_t(count) * 4, 16, kMemGI, kMemoryOptionsReturnNullOnFailure, "", __LINE__));
        if (!grid->values) {
            Destroy(grid);
            return nullptr;
        }
    }
    return grid;
}

void GIValueGrid::Destroy(GIValueGrid* grid)
{
    if (!grid)
        return;
    if (grid->values)
        FreeWithLabel(grid->values, kMemGI);
    DeleteWithLabel(grid, kMemGI);
}

bool GIValueGrid::Read(GIFileStream& stream)
{
    if (stream.Read(&width, 4, 1) != 1 || stream.Read(&height, 4, 1) != 1)
        return false;
    const int64_t count = int64_t(width) * height;
    if (count <= 0)
        return true;
    if (count > stream.GetBytesLeft() / 4)
        return false;
    if (values)
        FreeWithLabel(values, kMemGI);
    values = static_cast<uint32_t*>(
        AllocateWithOptions(size_t(count) * 4, 16, kMemGI, kMemoryOptionsReturnNullOnFailure, "", __LINE__));
    return values && stream.Read(values, 4, size_t(count)) == size_t(count);
}
