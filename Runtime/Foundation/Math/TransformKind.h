#pragma once

// What a local-to-world matrix does besides rotating and moving; a bit set. Transforms compute it and the
// graphics device takes it with a world matrix.
enum TransformKind : int
{
    kNoScaleTransform = 0,
    kUniformScaleTransform = 1,
    kNonUniformScaleTransform = 2,
    kOddNegativeScaleTransform = 4, // the matrix mirrors: drawing inverts the winding order
};
