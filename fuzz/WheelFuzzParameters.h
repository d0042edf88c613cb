#pragma once

#include <cstdint>

// What the physics components' fuzz program's wheel block reads before the stored wheel (PhysicsComponentsFuzz.cpp):
// the cart's wheel count, steps and disabled wheels, the drive, the sub-steps, the body's mass and centre and the
// stored wheel's y scale. The wheel tests write seeds in this layout.
struct WheelFuzzParameters
{
    uint8_t wheels;
    uint8_t steps;
    uint16_t disabled;
    float motor, brake, steer;
    float threshold;
    int32_t below, above;
    float mass;
    float centre[3];
    float scale;
};
static_assert(sizeof(WheelFuzzParameters) == 48, "the seeds' parameter block");
