// The straightforward search: every pair stores its own curve and every
// candidate is fitted from scratch. Built for the tests and the benchmark,
// which check the fast program against it.
#include "quenzar.h"

int main(int argc, char** argv) { return QuenzarMain(argc, argv, false); }
