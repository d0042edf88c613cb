// Height fields: the samples as described, and Bullet's terrain shape over a copy of their heights.

#include "Platform/PhysicsKit/PhysicsKitInternal.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include <algorithm>
#include <limits>

using namespace physicskit;

namespace physicskit {
struct HeightFieldImpl
{
    PxU32 rows = 0;
    PxU32 columns = 0;
    PxReal thickness = -1.0f;
    PxReal convexEdgeThreshold = 0.0f;
    PxHeightFieldFormat::Enum format = PxHeightFieldFormat::eS16_TM;
    // Row-major, as described.
    std::vector<PxHeightFieldSample> samples;
    // Bullet walks its grid with the first index along x: heights column-major, so that rows run along x.
    std::vector<int16_t> bulletHeights;
    btHeightfieldTerrainShape* shape = nullptr;

    ~HeightFieldImpl() { delete shape; }

    void CopyHeight(PxU32 row, PxU32 column, const PxHeightFieldSample& sample)
    {
        samples[size_t(row) * columns + column] = sample;
        bulletHeights[size_t(column) * rows + row] = sample.height;
    }
};
} // namespace physicskit

namespace {
const PxHeightFieldSample& DescribedSample(const PxHeightFieldDesc& desc, PxU32 row, PxU32 column)
{
    const auto* bytes = static_cast<const uint8_t*>(desc.samples.data);
    return *reinterpret_cast<const PxHeightFieldSample*>(bytes +
                                                         (size_t(row) * desc.nbColumns + column) * desc.samples.stride);
}
} // namespace

bool PxHeightFieldDesc::isValid() const
{
    return nbRows >= 2 && nbColumns >= 2 && format == PxHeightFieldFormat::eS16_TM && samples.data != nullptr &&
           samples.stride >= sizeof(PxHeightFieldSample) && std::isfinite(thickness) &&
           std::isfinite(convexEdgeThreshold);
}

PxHeightField* PxPhysics::createHeightField(const PxHeightFieldDesc& desc)
{
    if (Enter("PxPhysics::createHeightField", Format("%u %u", desc.nbRows, desc.nbColumns)))
        return Refuse(PxErrorCode::eINTERNAL_ERROR, "PxPhysics::createHeightField", "failed"), nullptr;
    if (!desc.isValid())
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxPhysics::createHeightField", "invalid description"), nullptr;
    auto* impl = new HeightFieldImpl;
    impl->rows = desc.nbRows;
    impl->columns = desc.nbColumns;
    impl->thickness = desc.thickness;
    impl->convexEdgeThreshold = desc.convexEdgeThreshold;
    impl->format = desc.format;
    impl->samples.resize(size_t(desc.nbRows) * desc.nbColumns);
    impl->bulletHeights.resize(impl->samples.size());
    for (PxU32 row = 0; row < desc.nbRows; ++row)
        for (PxU32 column = 0; column < desc.nbColumns; ++column)
            impl->CopyHeight(row, column, DescribedSample(desc, row, column));
    impl->shape = new btHeightfieldTerrainShape(int(desc.nbRows), int(desc.nbColumns), impl->bulletHeights.data(), 1.0f,
                                                std::numeric_limits<int16_t>::min(),
                                                std::numeric_limits<int16_t>::max(), 1, PHY_SHORT, false);
    return new PxHeightField(impl);
}

PxHeightField::PxHeightField(HeightFieldImpl* impl) : m_Impl(impl)
{
}

PxHeightField::~PxHeightField()
{
    delete m_Impl;
}

void PxHeightField::release()
{
    Enter("PxHeightField::release");
    releaseReference();
}

void PxHeightField::releaseReference()
{
    if (--m_References == 0)
        delete this;
}

bool PxHeightFieldGeometry::isValid() const
{
    constexpr PxReal kMinScale = 1e-8f;
    return heightField && IsFinite(heightScale) && IsFinite(rowScale) && IsFinite(columnScale) &&
           heightScale >= kMinScale && rowScale >= kMinScale && columnScale >= kMinScale;
}

namespace {
// Bullet centres its terrain on the middle of its bounds; the kit's field starts at its first sample. The compound
// moves the terrain back and owns it.
class HeightFieldBulletShape : public btCompoundShape
{
public:
    HeightFieldBulletShape(btHeightfieldTerrainShape* terrain, const btVector3& offset)
        : btCompoundShape(false, 1), m_Terrain(terrain)
    {
        addChildShape(btTransform(btQuaternion::getIdentity(), offset), terrain);
    }
    ~HeightFieldBulletShape() override { delete m_Terrain; }

private:
    btHeightfieldTerrainShape* m_Terrain;
};

constexpr btScalar kLowestSample = std::numeric_limits<int16_t>::min();
constexpr btScalar kHighestSample = std::numeric_limits<int16_t>::max();
} // namespace

namespace physicskit {
btCollisionShape* MakeHeightFieldShape(const PxHeightFieldGeometry& geometry)
{
    const HeightFieldImpl& field = *geometry.heightField->impl();
    // One tessellation for the whole field, the first sample's: Bullet splits every cell the same way.
    const bool diagonalFromFirstCorner = (field.samples[0].materialIndex0 & 0x80) != 0;
    auto* terrain = new btHeightfieldTerrainShape(int(field.rows), int(field.columns), field.bulletHeights.data(), 1.0f,
                                                  kLowestSample, kHighestSample, 1, PHY_SHORT, diagonalFromFirstCorner);
    const btVector3 scale(geometry.rowScale, geometry.heightScale, geometry.columnScale);
    terrain->setLocalScaling(scale);
    const btVector3 centre(btScalar(field.rows - 1) * 0.5f, (kLowestSample + kHighestSample) * 0.5f,
                           btScalar(field.columns - 1) * 0.5f);
    return new HeightFieldBulletShape(terrain, centre * scale);
}

bool HeightFieldUpmostNormal(const PxHeightFieldGeometry& geometry, const btVector3& localPoint, btVector3& normal)
{
    const HeightFieldImpl& field = *geometry.heightField->impl();
    const bool diagonalFromFirstCorner = (field.samples[0].materialIndex0 & 0x80) != 0;
    const btScalar fx = localPoint.x() / geometry.rowScale;
    const btScalar fz = localPoint.z() / geometry.columnScale;
    // The point lies on the surface up to the sweep's tolerance: cells and triangles it touches within that.
    constexpr btScalar kTolerance = 0.01f;
    const auto cellRange = [](btScalar f, PxU32 samples, int& first, int& last) {
        const btScalar cells = btScalar(samples - 1);
        first = int(std::floor(std::clamp(f - kTolerance, btScalar(0), cells - 1)));
        last = int(std::floor(std::clamp(f + kTolerance, btScalar(0), cells - 1)));
    };
    if (!std::isfinite(fx) || !std::isfinite(fz))
        return false;
    int x0, x1, z0, z1;
    cellRange(fx, field.rows, x0, x1);
    cellRange(fz, field.columns, z0, z1);
    const auto vertex = [&](int x, int z) {
        return btVector3(btScalar(x) * geometry.rowScale,
                         btScalar(field.bulletHeights[size_t(z) * field.rows + size_t(x)]) * geometry.heightScale,
                         btScalar(z) * geometry.columnScale);
    };
    bool found = false;
    const auto consider = [&](const btVector3& a, const btVector3& b, const btVector3& c) {
        btVector3 n = (b - a).cross(c - a);
        if (n.fuzzyZero())
            return;
        n.normalize();
        if (n.y() < 0)
            n = -n;
        if (!found || n.y() > normal.y())
            normal = n;
        found = true;
    };
    for (int x = x0; x <= x1; ++x)
        for (int z = z0; z <= z1; ++z) {
            const btScalar u = fx - btScalar(x), v = fz - btScalar(z);
            const btVector3 p00 = vertex(x, z), p10 = vertex(x + 1, z), p01 = vertex(x, z + 1),
                            p11 = vertex(x + 1, z + 1);
            if (diagonalFromFirstCorner) {
                if (v >= u - kTolerance)
                    consider(p00, p01, p11);
                if (u >= v - kTolerance)
                    consider(p00, p11, p10);
            } else {
                if (u + v <= 1 + kTolerance)
                    consider(p00, p01, p10);
                if (u + v >= 1 - kTolerance)
                    consider(p10, p01, p11);
            }
        }
    return found;
}
} // namespace physicskit

PxU32 PxHeightField::getNbRows() const
{
    return m_Impl->rows;
}

PxU32 PxHeightField::getNbColumns() const
{
    return m_Impl->columns;
}

PxReal PxHeightField::getThickness() const
{
    return m_Impl->thickness;
}

PxReal PxHeightField::getConvexEdgeThreshold() const
{
    return m_Impl->convexEdgeThreshold;
}

PxHeightFieldFormat::Enum PxHeightField::getFormat() const
{
    return m_Impl->format;
}

PxHeightFieldSample PxHeightField::getSample(PxU32 row, PxU32 column) const
{
    if (row >= m_Impl->rows || column >= m_Impl->columns)
        return PxHeightFieldSample();
    return m_Impl->samples[size_t(row) * m_Impl->columns + column];
}

bool PxHeightField::modifySamples(PxI32 startColumn, PxI32 startRow, const PxHeightFieldDesc& desc, bool shrinkBounds)
{
    if (Enter("PxHeightField::modifySamples", Format("%d %d %u %u%s", startColumn, startRow, desc.nbRows,
                                                     desc.nbColumns, shrinkBounds ? " shrink" : "")))
        return Refuse(PxErrorCode::eINTERNAL_ERROR, "PxHeightField::modifySamples", "failed"), false;
    // A one-sample edit is a rectangle too: only the layout needs checking here.
    if (desc.format != PxHeightFieldFormat::eS16_TM || !desc.samples.data ||
        desc.samples.stride < sizeof(PxHeightFieldSample) || startRow < 0 || startColumn < 0 ||
        PxU32(startRow) >= m_Impl->rows || PxU32(startColumn) >= m_Impl->columns)
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxHeightField::modifySamples", "invalid description"), false;
    const PxU32 rows = std::min(desc.nbRows, m_Impl->rows - PxU32(startRow));
    const PxU32 columns = std::min(desc.nbColumns, m_Impl->columns - PxU32(startColumn));
    for (PxU32 row = 0; row < rows; ++row)
        for (PxU32 column = 0; column < columns; ++column)
            m_Impl->CopyHeight(PxU32(startRow) + row, PxU32(startColumn) + column, DescribedSample(desc, row, column));
    return true;
}

void* PxHeightField::getBulletShape() const
{
    return m_Impl->shape;
}
