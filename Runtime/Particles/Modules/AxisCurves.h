#pragma once

#include "Runtime/Particles/MinMaxCurve.h"

// "x", "y", "z": the per-axis curves that the velocity, force and clamp modules store right after "enabled".
template <typename TransferFunction>
void TransferAxisCurves(TransferFunction& transfer, MinMaxCurve& x, MinMaxCurve& y, MinMaxCurve& z)
{
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
}
