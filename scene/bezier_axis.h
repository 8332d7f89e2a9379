// SPDX-License-Identifier: GPL-3.0-or-later
// One coordinate of a timing curve: the cubic Bezier from 0 through p1 and p2 to 1,
// kept in powers of its parameter s, with its value and slope at s.
#pragma once

struct BezierAxis {
    double a, b, c;
    BezierAxis(double p1, double p2) : a(0), b(0), c(3.0 * p1) {
        b = 3.0 * (p2 - p1) - c;
        a = 1.0 - c - b;
    }
    double at(double s) const { return ((a * s + b) * s + c) * s; }
    double slope(double s) const { return (3.0 * a * s + 2.0 * b) * s + c; }
};
