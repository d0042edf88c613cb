#pragma once

// One real root of x^3 + p x^2 + q x + r = 0 in closed form, in double precision: Cardano's formula with a real
// cube root when the depressed cubic has one real root, the trigonometric form when it has three.
double CubicRealRoot(double p, double q, double r);
