// Exchange sort with index permutation.
#ifndef QUENZAR_VECTOOL_H
#define QUENZAR_VECTOOL_H

// Sorts values[0 .. n-1] ascending in place by exchanges (not stable);
// order[r] receives the position, before sorting, of the value now at r.
void BubbleSortInd(int* order, int* values, int n);

#endif
