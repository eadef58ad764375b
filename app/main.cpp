/*
 * Passes the command line to run_segfill and returns its exit status.
 */
#include "app/driver.hpp"

int main(int argc, char** argv) { return segfill::run_segfill(argc, argv); }
