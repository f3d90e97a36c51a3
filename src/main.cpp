/*
 * Hands the command line to QuenzarMain and returns its exit status.
 */
#include "quenzar.h"

int main(int argc, char** argv) { return QuenzarMain(argc, argv); }
