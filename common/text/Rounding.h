#pragma once

#include <cmath>

// Halves go to the even neighbour, the rounding the window layouts were designed with
// (2.5 -> 2, 3.5 -> 4).
inline int roundHalfEven(double value)
{
    return int(std::nearbyint(value)); // default floating-point mode rounds half to even
}
