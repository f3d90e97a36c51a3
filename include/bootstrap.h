// Replicate sampling: which sequences form the sample of one replicate.
#ifndef QUENZAR_BOOTSTRAP_H
#define QUENZAR_BOOTSTRAP_H

// Fills sample[0 .. count-1]: mode 1 draws with replacement, mode 2 is a
// random order of all sequences (BootNoRep), every other mode the sequences
// in file order. Draws from random(), seeded once per run.
void Bootstrap(int* sample, int count, int mode);

// A random order of 0 .. count-1: one key per entry from random(), then an
// exchange sort by key.
void BootNoRep(int* sample, int count);

#endif
