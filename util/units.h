// Conversions between lengths and printer or screen dots.
#pragma once

// Whole dots toward zero, saturated at the ends of the 32-bit range (0 for a NaN).
int MmToDots(double millimetres, int dotsPerInch);
int InchesToDots(double inches, int dotsPerInch);

// Cut down to hundredths.
double DotsToMm(int dots, int dotsPerInch);
double DotsToInches(int dots, int dotsPerInch);
