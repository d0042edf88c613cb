// Stored polygon paths from the input in both byte orders, then edited the ways a polygon collider edits them: a
// path set by an index from the input (from one of its own paths too), the path count changed, the points replaced
// by one of its own paths and a primitive made. Whatever was read is written back and must read back the same.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Meshes/Polygon2D.h"
#include "Runtime/Serialize/BinaryStreamReader.h"
#include "Runtime/Serialize/BinaryStreamWriter.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/SwappedBinaryStreamReader.h"

#include <cstdlib>
#include <cstring>

namespace {
// The collider validates counts and sides before it calls; these stand for what it lets through.
constexpr size_t kMostPaths = 1024;
constexpr size_t kMostSides = 1024;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

template <typename Reader> bool ReadPaths(Polygon2D& polygon, const dynamic_array<uint8_t>& bytes, uint32_t flags)
{
    MemoryCacheReader cache(bytes);
    Reader reader(flags);
    reader.GetCache().InitRead(cache, 0, bytes.size());
    reader.Transfer(polygon, "m_Points");
    return !reader.GetCache().IsOutOfBounds();
}

bool SamePaths(const Polygon2D& a, const Polygon2D& b)
{
    if (a.GetPathCount() != b.GetPathCount())
        return false;
    for (size_t k = 0; k < a.GetPathCount(); ++k) {
        const Polygon2D::Path& pa = a.GetPath(k);
        const Polygon2D::Path& pb = b.GetPath(k);
        // Bit for bit: stored NaNs come back as they went.
        if (pa.size() != pb.size() ||
            (pa.size() > 0 && std::memcmp(pa.data(), pb.data(), pa.size() * sizeof(Vector2f))))
            return false;
    }
    return true;
}

template <typename Reader>
void Exercise(const dynamic_array<uint8_t>& bytes, uint32_t flags, int index, int count, int sides)
{
    Polygon2D polygon;
    const bool whole = ReadPaths<Reader>(polygon, bytes, flags);
    float sink = 0.0f;
    for (size_t k = 0; k < polygon.GetPathCount(); ++k)
        for (const Vector2f& point : polygon.GetPath(k))
            sink += point.x + point.y;
    if (whole) {
        dynamic_array<uint8_t> written;
        MemoryCacheWriter cache(written);
        BinaryStreamWriter writer(flags);
        writer.SetCacheWriter(cache);
        writer.Transfer(polygon, "m_Points");
        Check(writer.CompleteWriting());
        Polygon2D again;
        Check(ReadPaths<Reader>(again, written, flags));
        Check(SamePaths(polygon, again));
    }

    const size_t before = polygon.GetPathCount();
    const Polygon2D::Path source = before > 0 ? polygon.GetPath(before - 1) : Polygon2D::Path();
    polygon.SetPath(index, source.data(), source.size());
    const bool inside = (index >= 0 && size_t(index) < before) || (index == 0 && before == 0);
    Check(polygon.GetPathCount() == (before == 0 && index == 0 ? 1 : before));
    if (inside)
        Check(polygon.GetPath(size_t(index)).size() == source.size());
    if (polygon.GetPathCount() > 0) {
        // From itself, then from another of its paths.
        const Polygon2D::Path& own = polygon.GetPath(0);
        polygon.SetPath(0, own.data(), own.size());
        const Polygon2D::Path& last = polygon.GetPath(polygon.GetPathCount() - 1);
        polygon.SetPath(0, last.data(), last.size());
        const size_t points = last.size();
        polygon.SetPoints(polygon.GetPath(polygon.GetPathCount() - 1).data(), points);
        Check(polygon.GetPathCount() == 1 && polygon.GetPath(0).size() == points);
    }
    polygon.SetPathCount(count);
    Check(polygon.GetPathCount() == size_t(count));
    const Vector2f scale = source.size() > 0 ? source[0] : Vector2f(1, 1);
    const Vector2f offset = source.size() > 1 ? source[1] : Vector2f(0, 0);
    polygon.CreatePrimitive(sides, scale, offset);
    Check(polygon.GetPathCount() == (sides > 0 ? 1u : 0u));
    if (sides > 0)
        Check(polygon.GetPath(0).size() == size_t(sides));
    volatile float keep = sink;
    (void)keep;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    // An index from -8 on, so that negative ones and ones past the count both occur.
    const int index = int(input.TakeSize(kMostPaths + 8)) - 8;
    const int count = int(input.TakeSize(kMostPaths));
    const int sides = int(input.TakeSize(kMostSides));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(input.Rest(), input.Rest() + input.RestSize());
    Exercise<BinaryStreamReader>(bytes, 0, index, count, sides);
    Exercise<SwappedBinaryStreamReader>(bytes, kSwapByteOrder, index, count, sides);
    return 0;
}
