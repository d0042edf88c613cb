#pragma once

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleModule.h"

#include <cstdint>

class ParticleArrays;

// Each particle's direction sign (RotationDirectionSign) for [from, to) into signs[i - from]: drawn once a step
// in one pass over the seeds, then read by both rotation passes.
void FillRotationDirectionSigns(const ParticleArrays& particles, float randomizeRotationDirection, uint32_t from,
                                uint32_t to, float* signs);

// Angular velocity curves about x, y and z ("curve", the 2D spin); with separateAxes off, "curve" drives every
// axis the particles have. Shared by the lifetime and the by-speed rotation modules.
class RotationAxesModule : public ParticleModule
{
public:
    RotationAxesModule() : ParticleModule(false) {}

    // enabled, "x", "y", "curve", "separateAxes", aligned to 4.
    template <typename TransferFunction> void TransferAxes(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(curve, "curve");
        transfer.Transfer(separateAxes, "separateAxes");
        transfer.Align();
    }

    void RebuildAxisCubicForms()
    {
        x.RebuildCubicForm();
        y.RebuildCubicForm();
        curve.RebuildCubicForm();
    }

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve curve;
    bool separateAxes = false;
};

// Angular velocity over a particle's normalized age.
class RotationModule : public RotationAxesModule
{
public:
    static const char* GetTypeString() { return "RotationModule"; }

    template <typename TransferFunction> void Transfer(TransferFunction& transfer) { TransferAxes(transfer); }

    void CheckConsistency() { RebuildAxisCubicForms(); }

    // One step over [from, to): the curves at each particle's normalized age.
    void Update(ParticleArrays& particles, float randomizeRotationDirection, uint32_t from, uint32_t to);
    // The same with the signs already drawn (FillRotationDirectionSigns over [from, to)).
    void Update(ParticleArrays& particles, const float* signs, uint32_t from, uint32_t to);
    // Adds to every particle's rotation the angle its curve has turned it since birth (closed-form playback).
    void ApplySinceBirth(ParticleArrays& particles, float randomizeRotationDirection);
};
