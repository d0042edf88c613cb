#include "Runtime/Foundation/Math/Matrix4x4f.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
bool DetectSimdMatrixProduct()
{
#if defined(__SSE2__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse2");
#else
    return false;
#endif
}

// Read once at start-up, like the engine's other processor capability flags.
const bool kCanUseSimdMatrixProduct = DetectSimdMatrixProduct();

void MultiplyMatrices4x4Dispatch(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out)
{
    if (CanUseSimdMatrixProduct())
        MultiplyMatrices4x4(a, b, out);
    else
        MatrixProduct4x4(a->m_Data, b->m_Data, out->m_Data);
}
} // namespace

bool CanUseSimdMatrixProduct()
{
    return kCanUseSimdMatrixProduct;
}

// The sums run over k = 0..3 in this order so that the vector product, which accumulates the columns of a in
// the same order, gives the same bits. out is distinct from a and b, which lets the compiler vectorise.
void MatrixProduct4x4(const float* __restrict a, const float* __restrict b, float* __restrict out)
{
    for (int column = 0; column < 4; ++column) {
        const float* bColumn = b + column * 4;
        for (int row = 0; row < 4; ++row)
            out[row + column * 4] =
                a[row] * bColumn[0] + a[row + 4] * bColumn[1] + a[row + 8] * bColumn[2] + a[row + 12] * bColumn[3];
    }
}

void MultiplyMatrices4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out)
{
#if defined(__SSE2__)
    const float* left = a->m_Data;
    const float* right = b->m_Data;
    __m128 column0 = _mm_loadu_ps(left);
    __m128 column1 = _mm_loadu_ps(left + 4);
    __m128 column2 = _mm_loadu_ps(left + 8);
    __m128 column3 = _mm_loadu_ps(left + 12);
    for (int column = 0; column < 4; ++column) {
        const float* bColumn = right + column * 4;
        __m128 sum = _mm_mul_ps(column0, _mm_set1_ps(bColumn[0]));
        sum = _mm_add_ps(sum, _mm_mul_ps(column1, _mm_set1_ps(bColumn[1])));
        sum = _mm_add_ps(sum, _mm_mul_ps(column2, _mm_set1_ps(bColumn[2])));
        sum = _mm_add_ps(sum, _mm_mul_ps(column3, _mm_set1_ps(bColumn[3])));
        _mm_storeu_ps(out->m_Data + column * 4, sum);
    }
#else
    MatrixProduct4x4(a->m_Data, b->m_Data, out->m_Data);
#endif
}

Matrix4x4f& Matrix4x4f::operator*=(const Matrix4x4f& other)
{
    Matrix4x4f product;
    MultiplyMatrices4x4Dispatch(this, &other, &product);
    *this = product;
    return *this;
}

void MultiplyMatrices3x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 3; ++row)
            out.Get(row, column) =
                a.Get(row, 0) * b.Get(0, column) + a.Get(row, 1) * b.Get(1, column) + a.Get(row, 2) * b.Get(2, column);
        out.Get(3, column) = 0.0f;
    }
    // b's bottom row counts as (0, 0, 0, 1): only the translation column picks up a's translation.
    for (int row = 0; row < 3; ++row)
        out.Get(row, 3) += a.Get(row, 3);
    out.Get(3, 3) = 1.0f;
}

void MultiplyMatrixArrayWithBase4x4(const Matrix4x4f* base, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out,
                                    size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        Matrix4x4f baseTimesA;
        MultiplyMatrices4x4Dispatch(base, &a[i], &baseTimesA);
        MultiplyMatrices4x4Dispatch(&baseTimesA, &b[i], &out[i]);
    }
}
