/*
 * Runs host_main() and returns its result as the exit status.
 */
#include "run.h"

int main() { return vp::host_main(); }
