#include "password.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli_support.h"
#include "secure_wipe.h"
#include "terminal.h"

namespace addpcli {

namespace {

// Reads one line into password: up to a newline (a carriage return before
// it is dropped) or the end of input. False when the line is longer than a
// password may be.
bool ReadLine(Password* password, size_t* length, ReadByte readByte) {
  size_t n = 0;
  bool tooLong = false;
  char c = 0;
  while (readByte(&c) && c != '\n') {
    if (n < sizeof password->text - 1)
      password->text[n++] = c;
    else
      tooLong = true;
  }
  c = 0;
  if (n > 0 && password->text[n - 1] == '\r') password->text[--n] = '\0';
  password->text[n] = '\0';
  *length = n;
  return !tooLong && n <= ADDP_MAX_PASSWORD;
}

}  // namespace

Password::~Password() { addpsupport::SecureWipe(text, sizeof text); }

bool ReadPassword(bool fromStdin, Password* password) {
  NoCoreDumps();
  const auto tooLong = [] {
    std::fprintf(stderr, "addp: the password is longer than %d bytes\n", ADDP_MAX_PASSWORD);
    return false;
  };
  size_t n = 0;
  const LineReader readLine = [password, &n](ReadByte readByte) { return ReadLine(password, &n, readByte); };
  if (fromStdin) {
    // On a terminal it is typed: not shown.
    if (!ReadStdinWithoutEcho(readLine)) return tooLong();
    if (n == 0) {
      std::fprintf(stderr, "addp: --password-stdin: no password on standard input\n");
      return false;
    }
    return true;
  }
  if (const char* env = std::getenv("ADDP_PASSWORD")) {
    const size_t size = std::strlen(env);
    if (size > ADDP_MAX_PASSWORD) return tooLong();
    if (size == 0) {
      std::fprintf(stderr,
                   "addp: ADDP_PASSWORD is set but empty; give the password, or unset it for the devices' default "
                   "password\n");
      return false;
    }
    std::memcpy(password->text, env, size + 1);
    return true;
  }
  if (StdinIsTerminal()) {
    if (!AskOnTerminal("Password for root (empty for the default): ", readLine)) return tooLong();
    if (n > 0) return true;
  }
  DefaultPassword fallback = ResolveDefaultPassword(std::getenv("ADDP_DEFAULT_PASSWORD"), addpsettings::LoadSettings());
  if (!fallback.error.empty()) {
    std::fprintf(stderr, "addp: %s\n", fallback.error.c_str());
    return false;
  }
  if (fallback.value.size() > ADDP_MAX_PASSWORD) {
    addpsupport::SecureWipe(fallback.value.data(), fallback.value.size());
    return tooLong();
  }
  std::memcpy(password->text, fallback.value.data(), fallback.value.size());
  password->text[fallback.value.size()] = '\0';
  addpsupport::SecureWipe(fallback.value.data(), fallback.value.size());
  std::fprintf(stderr, "addp: no password given: using the devices' default password from %s\n",
               fallback.source.c_str());
  return true;
}

}  // namespace addpcli
