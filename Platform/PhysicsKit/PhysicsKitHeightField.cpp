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
