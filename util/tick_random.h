// Random numbers from the C library's generator.
#pragma once

// Seeds the generator with the tick count in milliseconds.
void SeedRandomFromTicks();

// (r * (n + 1)) / 32768 for the generator's next r (0 to 32767): 0 to n for n from 0 to 65535, n
// itself reachable up to 32767. The product is taken in 64 bits, so a larger n cannot overflow it.
int RandomUpTo(int n);
