/*
 * Passes the command line on and returns the result as exit status.
 */
#include "app/run.hpp"

int main(int argc, char** argv) { return orvelle::run(argc, argv); }
