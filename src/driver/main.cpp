/*
 * Passes the command line to varnok::run and returns its exit status.
 */
#include "driver/run.h"

int main(int argc, char** argv) { return varnok::run(argc, argv); }
