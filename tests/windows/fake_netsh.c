/* fake_netsh.c - stands in for netsh.exe in the installer's firewall test
 * (Wine's own netsh accepts "advfirewall" and does nothing). It keeps the
 * firewall rules as lines of a text file, ADDP_FAKE_NETSH_RULES: one line
 * per rule, its arguments joined by " | ". Every call is appended to
 * ADDP_FAKE_NETSH_LOG the same way.
 *   advfirewall firewall add rule name=N ...   adds a rule; 0
 *   advfirewall firewall delete rule name=N    deletes every rule named N;
 *                                              1 when there was none
 * Anything else: 2. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void join(FILE* out, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) fprintf(out, "%s%s", i > 1 ? " | " : "", argv[i]);
  fputc('\n', out);
}

int main(int argc, char** argv) {
  const char* rules = getenv("ADDP_FAKE_NETSH_RULES");
  const char* log = getenv("ADDP_FAKE_NETSH_LOG");
  if (rules == NULL || log == NULL) return 9;
  FILE* l = fopen(log, "a");
  if (l == NULL) return 9;
  join(l, argc, argv);
  fclose(l);
  if (argc < 6 || strcmp(argv[1], "advfirewall") != 0 || strcmp(argv[2], "firewall") != 0 ||
      strcmp(argv[4], "rule") != 0 || strncmp(argv[5], "name=", 5) != 0) {
    return 2;
  }
  if (strcmp(argv[3], "add") == 0) {
    FILE* r = fopen(rules, "a");
    if (r == NULL) return 9;
    join(r, argc, argv);
    fclose(r);
    printf("Ok.\n");
    return 0;
  }
  if (strcmp(argv[3], "delete") != 0 || argc != 6) return 2;
  /* The name field of a rule line: "advfirewall | firewall | add | rule | name=N | ...". */
  char prefix[1024];
  snprintf(prefix, sizeof prefix, "advfirewall | firewall | add | rule | %s |", argv[5]);
  static char kept[65536];
  size_t used = 0;
  int deleted = 0;
  FILE* r = fopen(rules, "r");
  if (r != NULL) {
    char line[2048];
    while (fgets(line, sizeof line, r) != NULL) {
      if (strncmp(line, prefix, strlen(prefix)) == 0) {
        ++deleted;
      } else if (used + strlen(line) < sizeof kept) {
        memcpy(kept + used, line, strlen(line));
        used += strlen(line);
      }
    }
    fclose(r);
  }
  r = fopen(rules, "w");
  if (r == NULL) return 9;
  fwrite(kept, 1, used, r);
  fclose(r);
  if (deleted == 0) {
    printf("No rules match the specified criteria.\n");
    return 1;
  }
  printf("Deleted %d rule(s).\nOk.\n", deleted);
  return 0;
}
