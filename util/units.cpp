#include "util/units.h"

#include <climits>
#include <cmath>

int MmToDots(double millimetres, int dotsPerInch) { return InchesToDots(millimetres / 25.4, dotsPerInch); }

int InchesToDots(double inches, int dotsPerInch) {
  double dots = std::trunc(dotsPerInch * inches);
  // A double outside the int range has no conversion; such a length is as many dots as can be.
  if (std::isnan(dots)) return 0;
  if (dots >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (dots <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(dots);
}

double DotsToMm(int dots, int dotsPerInch) { return std::floor(dots * 25.4 / dotsPerInch * 100) / 100; }

double DotsToInches(int dots, int dotsPerInch) {
  return std::floor(static_cast<double>(dots) / dotsPerInch * 100) / 100;
}
