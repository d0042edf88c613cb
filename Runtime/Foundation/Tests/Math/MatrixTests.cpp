#include "Runtime/Foundation/Tests/Math/MathTestSupport.h"

#include <glm/gtc/matrix_transform.hpp>

#include "Runtime/Foundation/Math/Matrix3x3f.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"

#include <cmath>
#include <vector>

namespace {
Matrix4x4f Zeros()
{
    return Matrix4x4f();
}

TEST(MatrixProduct, ScalarProductMatchesGlmAndAppliesRightOperandFirst)
{
    XorShiftRandom random(7);
    for (int trial = 0; trial < 100; ++trial) {
        Matrix4x4f a = RandomMatrix(random);
        Matrix4x4f b = RandomMatrix(random);
        Matrix4x4f product;
        MatrixProduct4x4(a.GetPtr(), b.GetPtr(), product.GetPtr());
        ExpectMatrixNear(FromGlm(ToGlm(a) * ToGlm(b)), product, 1e-3f);
    }

    Matrix4x4f translate, scale, product;
    translate.SetTranslate(Vector3f(1, 2, 3));
    scale.SetScale(Vector3f(2, 2, 2));
    MatrixProduct4x4(translate.GetPtr(), scale.GetPtr(), product.GetPtr());
    EXPECT_EQ(Vector3f(3, 4, 5), product.MultiplyPoint3(Vector3f(1, 1, 1)));
}

TEST(MatrixProduct, VectorProductIsBitIdenticalToScalarProduct)
{
    XorShiftRandom random(11);
    for (int trial = 0; trial < 1000; ++trial) {
        // Wide exponent ranges make any change in summation order show up in the last bits.
        Matrix4x4f a = RandomMatrix(random, -1e4f, 1e4f);
        Matrix4x4f b = RandomMatrix(random, -1e-3f, 1e-3f);
        if (trial % 2)
            std::swap(a, b);
        Matrix4x4f scalar, vector;
        MatrixProduct4x4(a.GetPtr(), b.GetPtr(), scalar.GetPtr());
        MultiplyMatrices4x4(&a, &b, &vector);
        ASSERT_TRUE(BitwiseEqual(scalar, vector)) << "trial " << trial;

        Matrix4x4f inPlace = a;
        inPlace *= b;
        ASSERT_TRUE(BitwiseEqual(scalar, inPlace)) << "trial " << trial;
    }
}

TEST(MatrixProduct, AffineAndArrayProducts)
{
    XorShiftRandom random(3);
    Matrix4x4f a, b;
    a.SetTRS(Vector3f(1, -2, 3), RandomRotation(random), Vector3f(1, 2, 3));
    b.SetTRS(Vector3f(-4, 5, 0.5f), RandomRotation(random), Vector3f(0.5f, 1, 2));

    Matrix4x4f affine;
    MultiplyMatrices3x4(a, b, affine);
    ExpectMatrixNear(FromGlm(ToGlm(a) * ToGlm(b)), affine, 1e-4f);

    // Whatever a's bottom row holds, the affine product treats it as (0, 0, 0, 1).
    Matrix4x4f projective = a;
    projective.Get(3, 0) = 7.0f;
    MultiplyMatrices3x4(projective, b, affine);
    EXPECT_EQ(0.0f, affine.Get(3, 0));
    EXPECT_EQ(1.0f, affine.Get(3, 3));
    ExpectMatrixNear(FromGlm(ToGlm(a) * ToGlm(b)), affine, 1e-4f);

    std::vector<Matrix4x4f> bones(5), bindPoses(5), skin(5);
    for (size_t i = 0; i < bones.size(); ++i) {
        bones[i] = RandomMatrix(random);
        bindPoses[i] = RandomMatrix(random);
    }
    MultiplyMatrixArrayWithBase4x4(&a, bones.data(), bindPoses.data(), skin.data(), bones.size());
    for (size_t i = 0; i < bones.size(); ++i)
        ExpectMatrixNear(FromGlm(ToGlm(a) * ToGlm(bones[i]) * ToGlm(bindPoses[i])), skin[i], 0.05f);
}

TEST(MatrixInverse, FullInverseMatchesGlm)
{
    XorShiftRandom random(5);
    for (int trial = 0; trial < 200; ++trial) {
        Matrix4x4f m = RandomMatrix(random);
        Matrix4x4f inverse;
        ASSERT_TRUE(InvertMatrix4x4Full(m, inverse));
        glm::mat4 expected = glm::inverse(ToGlm(m));
        float scale = 0.0f;
        for (int i = 0; i < 16; ++i)
            scale = std::fmax(scale, std::fabs(glm::value_ptr(expected)[i]));
        ExpectMatrixNear(FromGlm(expected), inverse, 1e-3f * std::fmax(scale, 1.0f));
    }
}

TEST(MatrixInverse, PivotingHandlesZeroLeadingElement)
{
    // A permutation matrix has zeros where naive elimination would divide.
    const float data[16] = {0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    Matrix4x4f m(data), inverse, transposed;
    ASSERT_TRUE(InvertMatrix4x4Full(m, inverse));
    TransposeMatrix4x4(m, transposed);
    ExpectMatrixNear(transposed, inverse, 0.0f);
}

TEST(MatrixInverse, SingularMatricesFailAndYieldZeros)
{
    Matrix4x4f zeroColumn;
    zeroColumn.SetIdentity();
    zeroColumn.Get(0, 1) = 3.0f;
    for (int row = 0; row < 4; ++row)
        zeroColumn.Get(row, 2) = 0.0f;
    Matrix4x4f rankTwo;
    rankTwo.SetIdentity();
    rankTwo.Get(3, 3) = 0.0f;
    rankTwo.Get(2, 2) = 0.0f;

    for (const Matrix4x4f& singular : {zeroColumn, rankTwo, Zeros()}) {
        Matrix4x4f destination;
        destination.SetIdentity();
        EXPECT_FALSE(InvertMatrix4x4Full(singular, destination));
        ExpectMatrixNear(Zeros(), destination, 0.0f);
    }

    Matrix3x3f flat = Matrix3x3f(zeroColumn);
    EXPECT_FALSE(flat.Invert());
    ExpectMatrixNear(Matrix3x3f(), flat, 0.0f);
}

TEST(MatrixInverse, AffineInverseAndItsDeterminantThreshold)
{
    XorShiftRandom random(9);
    Matrix4x4f m, inverse;
    m.SetTRS(Vector3f(3, -1, 2), RandomRotation(random), Vector3f(2, 0.5f, 4));
    ASSERT_TRUE(InvertAffineMatrix(m, inverse));
    ExpectMatrixNear(FromGlm(glm::inverse(ToGlm(m))), inverse, 1e-5f);

    struct Case
    {
        float determinant;
        bool inverts;
    };
    for (Case c : {Case{1e-13f, false}, Case{1e-12f, true}}) {
        Matrix4x4f scaled;
        scaled.SetScale(Vector3f(c.determinant, 1, 1));
        scaled.Get(0, 3) = 1.0f;
        Matrix4x4f destination;
        destination.SetIdentity();
        EXPECT_EQ(c.inverts, InvertAffineMatrix(scaled, destination)) << c.determinant;
        if (!c.inverts)
            ExpectMatrixNear(Zeros(), destination, 0.0f);
        else
            EXPECT_FLOAT_EQ(1.0f / c.determinant, destination.Get(0, 0));
    }
}

TEST(MatrixInverse, Matrix3x3InvertTransposeGivesNormalMatrix)
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(0, 0, 0), Quaternionf(0, 0.6f, 0, 0.8f), Vector3f(1, 2, 4));
    Matrix3x3f normal(m);
    ASSERT_TRUE(normal.InvertTranspose());
    glm::mat3 expected = glm::transpose(glm::inverse(glm::mat3(ToGlm(m))));
    ExpectMatrixNear(Matrix3x3f(FromGlm(expected)), normal, 1e-5f);
}

TEST(MatrixQueries, DeterminantMatchesGlm)
{
    XorShiftRandom random(13);
    for (int trial = 0; trial < 50; ++trial) {
        Matrix4x4f m = RandomMatrix(random, -2, 2);
        EXPECT_NEAR(glm::determinant(ToGlm(m)), m.GetDeterminant(), 1e-3f);
    }
}

TEST(MatrixQueries, ClassifyScale)
{
    struct Case
    {
        Vector3f scale;
        int expected;
    };
    const Case cases[] = {
        {Vector3f(1, 1, 1), kMatrixNoScale},
        {Vector3f(2, 2, 2), kMatrixUniformScale},
        {Vector3f(1, 1, 2), kMatrixNonUniformScale},
        {Vector3f(1, 0, 1), kMatrixNonUniformScale},
        {Vector3f(1.00005f, 0.99995f, 1), kMatrixNoScale},
        {Vector3f(-1, -1, -1), kMatrixNoScale},
    };
    for (const Case& c : cases) {
        Matrix4x4f m;
        m.SetTRS(Vector3f(5, 6, 7), Quaternionf(0, 0.6f, 0, 0.8f), c.scale);
        EXPECT_EQ(c.expected, ClassifyMatrixScale(m, 0.0001f)) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
    }
}

TEST(MatrixQueries, IdentityAndApproximateComparison)
{
    Matrix4x4f m;
    m.SetIdentity();
    EXPECT_TRUE(m.IsIdentity(kMatrixIdentityTolerance));
    m[13] = 0.00002f;
    EXPECT_FALSE(m.IsIdentity(kMatrixIdentityTolerance));
    EXPECT_TRUE(m.IsIdentity(0.0001f));
    m[13] = NAN;
    EXPECT_FALSE(m.IsIdentity(1.0f));
}

TEST(MatrixSetups, PerspectiveMatchesDocumentedValuesAndGlm)
{
    Matrix4x4f m;
    m.SetPerspective(90, 1, 1, 3);
    EXPECT_NEAR(1.0f, m[0], 1e-6f);
    EXPECT_NEAR(1.0f, m[5], 1e-6f);
    EXPECT_FLOAT_EQ(-2.0f, m[10]);
    EXPECT_FLOAT_EQ(-3.0f, m[14]);
    EXPECT_EQ(-1.0f, m.Get(3, 2));
    EXPECT_EQ(0.0f, m.Get(3, 3));

    m.SetPerspective(60, 16.0f / 9.0f, 0.3f, 1000);
    ExpectMatrixNear(FromGlm(glm::perspective(glm::radians(60.0f), 16.0f / 9.0f, 0.3f, 1000.0f)), m, 1e-5f);

    // Near maps to -w and far to +w.
    Vector4f nearPoint = m.MultiplyVector4(Vector4f(0, 0, -0.3f, 1));
    Vector4f farPoint = m.MultiplyVector4(Vector4f(0, 0, -1000, 1));
    EXPECT_NEAR(-1.0f, nearPoint.z / nearPoint.w, 1e-5f);
    EXPECT_NEAR(1.0f, farPoint.z / farPoint.w, 1e-4f);

    Matrix4x4f cotan;
    cotan.SetPerspectiveCotan(2.5f, 1, 10);
    EXPECT_EQ(2.5f, cotan[0]);
    EXPECT_EQ(2.5f, cotan[5]);
    EXPECT_FLOAT_EQ(-11.0f / 9.0f, cotan[10]);
}

TEST(MatrixSetups, OrthoAndFrustumMatchGlm)
{
    Matrix4x4f ortho;
    ortho.SetOrtho(-4, 2, -1, 3, 0.5f, 20);
    ExpectMatrixNear(FromGlm(glm::ortho(-4.0f, 2.0f, -1.0f, 3.0f, 0.5f, 20.0f)), ortho, 1e-6f);
    EXPECT_EQ(1.0f, ortho[15]);

    // The frustum takes top before bottom.
    Matrix4x4f frustum;
    frustum.SetFrustum(-1, 2, 1.5f, -0.5f, 1, 50);
    ExpectMatrixNear(FromGlm(glm::frustum(-1.0f, 2.0f, -0.5f, 1.5f, 1.0f, 50.0f)), frustum, 1e-6f);
}

TEST(MatrixSetups, TranslationRotationScaleAndInverse)
{
    XorShiftRandom random(21);
    Quaternionf q = RandomRotation(random);
    Vector3f p(4, -5, 6), s(2, 3, 0.5f);

    Matrix4x4f trs;
    trs.SetTRS(p, q, s);
    glm::mat4 expected = glm::translate(glm::mat4(1.0f), glm::vec3(4, -5, 6)) * glm::mat4_cast(ToGlm(q)) *
                         glm::scale(glm::mat4(1.0f), glm::vec3(2, 3, 0.5f));
    ExpectMatrixNear(FromGlm(expected), trs, 1e-5f);

    Matrix4x4f tr, trInverse, product;
    tr.SetTR(p, q);
    trInverse.SetTRInverse(p, q);
    MatrixProduct4x4(tr.GetPtr(), trInverse.GetPtr(), product.GetPtr());
    EXPECT_TRUE(product.IsIdentity(1e-5f));

    // Scale and Translate post-multiply.
    Matrix4x4f chained = tr;
    chained.Translate(Vector3f(1, 2, 3)).Scale(s);
    ExpectMatrixNear(
        FromGlm(glm::translate(ToGlm(tr), glm::vec3(1, 2, 3)) * glm::scale(glm::mat4(1.0f), glm::vec3(2, 3, 0.5f))),
        chained, 1e-5f);
}

TEST(MatrixSetups, BasesAndTransposes)
{
    Vector3f x(1, 2, 3), y(4, 5, 6), z(7, 8, 9);
    Matrix4x4f basis, transposedBasis, transposed;
    basis.SetBasis(x, y, z);
    transposedBasis.SetBasisTransposed(x, y, z);
    TransposeMatrix4x4(basis, transposed);
    ExpectMatrixNear(transposed, transposedBasis, 0.0f);
    EXPECT_EQ(y, basis.GetAxisY());

    Matrix4x4f positioned;
    positioned.SetPositionAndOrthoNormalBasis(Vector3f(-1, -2, -3), x, y, z);
    EXPECT_EQ(Vector3f(-1, -2, -3), positioned.GetPosition());
    EXPECT_EQ(1.0f, positioned[15]);

    Matrix3x3f axes;
    axes.SetAxes(x, y, z);
    Matrix4x4f embedded(axes);
    ExpectMatrixNear(basis, embedded, 0.0f);
}

TEST(MatrixTransforms, StridedPointTransforms)
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(10, 20, 30), Quaternionf(0, 0, 0.6f, 0.8f), Vector3f(2, 2, 2));

    struct Vertex
    {
        Vector3f position;
        float padding;
    };
    Vertex vertices[3] = {{Vector3f(1, 0, 0), -1}, {Vector3f(0, 1, 0), -1}, {Vector3f(1, 2, 3), -1}};
    Vector3f points[3];
    TransformPoints3x4(m, vertices, sizeof(Vertex), points, sizeof(Vector3f), 3);
    Vector3f directions[3];
    TransformPoints3x3(m, vertices, sizeof(Vertex), directions, sizeof(Vector3f), 3);
    for (int i = 0; i < 3; ++i) {
        glm::vec4 expected =
            ToGlm(m) * glm::vec4(vertices[i].position.x, vertices[i].position.y, vertices[i].position.z, 1.0f);
        EXPECT_NEAR(expected.x, points[i].x, 1e-5f);
        EXPECT_NEAR(expected.y, points[i].y, 1e-5f);
        EXPECT_NEAR(expected.z, points[i].z, 1e-5f);
        Vector3f direction = points[i] - m.GetPosition();
        EXPECT_NEAR(direction.x, directions[i].x, 1e-5f);
        EXPECT_NEAR(direction.y, directions[i].y, 1e-5f);
        EXPECT_NEAR(direction.z, directions[i].z, 1e-5f);
        EXPECT_EQ(-1.0f, vertices[i].padding);
    }

    // In place, over the same packed array.
    Vector3f inPlace[3] = {vertices[0].position, vertices[1].position, vertices[2].position};
    TransformPoints3x3(m, inPlace, inPlace, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(directions[i], inPlace[i]);
}
} // namespace
