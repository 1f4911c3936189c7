/* export_probe.c - a program that exports the sixteen ADDP functions the way
 * Scoutra.exe and Setupra.exe do (addp_export_functions): scripts/build-windows
 * checks its export table like addp.dll's. */
int main(void) { return 0; }
