/* c_check.h - the pass/fail count of the plain C test programs (the clients
 * that use the library as a third-party C tool would): check() counts a
 * result and names a failure on stderr; the program prints
 * "N passed, N failed" from check_passed and check_failed at its end. */
#ifndef ADDP_TESTS_C_CHECK_H
#define ADDP_TESTS_C_CHECK_H

#include <stdio.h>

static int check_passed, check_failed;

static void check(int ok, const char* what) {
  if (ok) {
    ++check_passed;
  } else {
    ++check_failed;
    fprintf(stderr, "FAILED: %s\n", what);
  }
}

#endif
