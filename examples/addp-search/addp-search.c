/* addp-search: searches the local IPv4 networks for OKU device servers with
 * the ADDP client library and prints one line per device that answers.
 *
 * An example of a program built against the installed library, either way:
 *
 *   cc addp-search.c $(pkg-config --cflags --libs addp) -o addp-search
 *
 *   cmake -S . -B build && cmake --build build     (find_package(addp))
 *
 * usage: addp-search [SECONDS]   (how long to search at most, default 3)
 * Exit status: 0 at least one device answered, 1 a local failure, 3 no
 * device answered. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "addp.h"

/* Device texts come from the network: print them as plain text, every byte
 * outside printable ASCII as \xNN, so that no device can send escape
 * sequences to the terminal. */
static void print_text(const char *text, size_t size) {
  size_t i;
  for (i = 0; i < size && text[i] != '\0'; ++i) {
    unsigned char c = (unsigned char)text[i];
    if (c >= 0x20 && c < 0x7F && c != '\\')
      putchar(c);
    else
      printf("\\x%02X", c);
  }
}

static void print_ipv4(uint32_t address) {
  /* Network byte order: the first octet is the first byte in memory. */
  const unsigned char *b = (const unsigned char *)&address;
  printf("%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
}

int main(int argc, char **argv) {
  unsigned long seconds = 3;
  ADDPHandle handle;
  ADDPDeviceInfo devices[16];
  int32_t found, n, i, total = 0;

  if (argc > 2 || (argc == 2 && ((seconds = strtoul(argv[1], NULL, 10)) == 0 || seconds > 60))) {
    fprintf(stderr, "usage: addp-search [SECONDS]   (1 to 60, default 3)\n");
    return 1;
  }

  handle = ADDPOpen(ADDP_MAGIC_DAZO);
  if (handle == NULL) {
    fprintf(stderr, "addp-search: cannot open an ADDP handle\n");
    return 1;
  }
  /* Ends one second after the last answer, or after SECONDS at most. */
  found = ADDPStartSyncSearchEx(handle, 1000, (uint32_t)(seconds * 1000));
  if (found < 0) {
    char message[256];
    ADDPGetLastErrorMessage(handle, message, sizeof message);
    fprintf(stderr, "addp-search: the search failed: ");
    print_text(message, sizeof message);
    fputc('\n', stderr);
    ADDPClose(handle);
    return 1;
  }

  while ((n = ADDPGetSearchResults(handle, devices, 16)) > 0) {
    for (i = 0; i < n; ++i) {
      const ADDPDeviceInfo *d = &devices[i];
      const uint8_t *m = d->macAddress;
      printf("%02X:%02X:%02X:%02X:%02X:%02X  ", m[0], m[1], m[2], m[3], m[4], m[5]);
      if (d->presentFields & ADDP_FIELD_IP)
        print_ipv4(d->ipAddress);
      else
        printf("(no address)");
      printf("  ");
      if (d->presentFields & ADDP_FIELD_HOST_NAME) print_text(d->hostName, sizeof d->hostName);
      printf("  ");
      if (d->presentFields & ADDP_FIELD_PRODUCT_NAME) print_text(d->productName, sizeof d->productName);
      printf("\n");
      ++total;
    }
  }
  ADDPClose(handle);

  printf("%d device%s found\n", (int)total, total == 1 ? "" : "s");
  return total > 0 ? 0 : 3;
}
