#pragma once

#include "Runtime/Foundation/Math/Rectf.h"
#include "Runtime/Foundation/Math/Vector2f.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// True when a and b are at most maxUlps representable floats apart; +0 equals -0.
bool CompareApproximatelyUlps(float a, float b, int maxUlps);

struct OutlineVertex
{
    Vector2f position;
    Vector2f normal;
    int sign = 1;
    float cost = 0.0f;
    float removalCost = -1.0f;
    float pushDistance = 0.0f;
};

// A closed outline in pixel units: outer boundaries ('+') have positive area, holes ('-') negative.
class OutlinePath
{
public:
    static constexpr int kOuter = '+';
    static constexpr int kHole = '-';

    std::vector<OutlineVertex> vertices;
    int width = 0;
    int height = 0;
    int kind = kOuter;
    float area = 0.0f;
    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;

    void SetSizeAndBounds(int w, int h);
    void CalculateBounds();
    // Keeps the corners and the vertices needed to stay within half a pixel of the traced line, then moves
    // every vertex by offset along its normal.
    void Straighten(float offset);
    void SaveVertices() { m_Saved = vertices; }
    size_t SavedVertexCount() const { return m_Saved.size(); }
    // Restarts from the saved vertices and removes them until about (1 - amount) of them are left, never
    // letting the outline cut into what it covers.
    void Simplify(float amount);
    void ClipToBounds();
    bool SegmentIntersectsPath(const Vector2f& a, const Vector2f& b) const;
    bool RemoveBestVertex();

private:
    void UpdateNormalAndSign(size_t i);
    void UpdateRemovalCost(size_t i);

    std::vector<OutlineVertex> m_Saved;
    std::vector<int> m_Update;
};

void RemoveCollinearVertices(std::vector<Vector2f>& points, float tolerance);

// Turns an image's opaque pixels into closed outlines and triangles. Knows nothing of where the pixels came
// from; results are in pixel units with the origin at the first pixel.
class SpriteMeshGenerator
{
public:
    // The largest image traced; bigger ones give no outline.
    static constexpr int kMaxSide = 8192;

    // rgba: width x height pixels of 4 bytes (alpha last), row after row. A negative amount picks one from
    // the covered area. Extrude is clamped to 1..32. Called once on a fresh generator.
    void MakeShape(const uint8_t* rgba, int width, int height, float amount, uint8_t alphaTolerance, bool holes,
                   int extrude, float offset, int mode);

    // MakeShape's two halves. Trace appends the accepted contours, straightened, and gives the signed sum of their
    // areas (automatic: holes under a quarter of the image are dropped). Simplify simplifies, clips and rounds
    // them (a negative amount: one from the area sum); it starts over from the traced vertices each time.
    float Trace(const uint8_t* rgba, int width, int height, bool automatic, uint8_t alphaTolerance, bool holes,
                int extrude, float offset);
    void Simplify(float amount, float areaSum);

    size_t GetPathCount() const { return m_Paths.size(); }
    // Path k without its collinear vertices.
    std::vector<Vector2f> GetPath(size_t k) const;
    // Paths handed in by the caller instead of traced ones.
    std::vector<OutlinePath>& GetPaths() { return m_Paths; }
    const std::vector<OutlinePath>& GetPaths() const { return m_Paths; }
    bool GetBounds(Rectf& rect) const;

    // Triangulates every path; holes stay empty. Leaves the outputs alone when there is no path, and gives
    // false with empty outputs when the mesh would need more vertices than 16-bit indices reach.
    bool Triangulate(std::vector<Vector2f>& vertices, std::vector<uint16_t>& indices, bool snap) const;

private:
    std::vector<OutlinePath> m_Paths;
};

// A grid of bits, bit x + y * width.
struct OutlineGrid
{
    int width = 0;
    int height = 0;
    std::vector<bool> bits;

    bool Get(int x, int y) const { return bits[size_t(x) + size_t(y) * size_t(width)]; }
    void Set(int x, int y, bool value) { bits[size_t(x) + size_t(y) * size_t(width)] = value; }
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

// The corner grid of the pixels above the tolerance, dilated by extrude pixels.
OutlineGrid BuildOutlineGrid(const uint8_t* rgba, int width, int height, uint8_t alphaTolerance, int extrude);
