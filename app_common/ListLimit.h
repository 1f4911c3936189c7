// ListLimit.h - how many device rows the programs' lists take.
//
// Any host on the network can answer a search, as often as it likes, and
// every answer is a row: without a limit a stream of answers grows the
// program without end (some 3.5 KB per row). A list takes kMaxListRows
// device rows, far more than a network of these devices holds; then one
// last row without a record says the list is full, and the answers that
// come after are taken from the library and dropped, until the list is
// cleared (a refresh). 10,000 rows cost some 35 MB.
#ifndef APP_COMMON_LISTLIMIT_H
#define APP_COMMON_LISTLIMIT_H

#include "addp.h"

namespace app {

inline constexpr int kMaxListRows = 10000;

// Takes the records waiting in the handle's queue when it is called and
// drops them (no more: a stream of answers cannot hold the caller here).
void DropWaitingResults(ADDPHandle handle);

}  // namespace app

#endif  // APP_COMMON_LISTLIMIT_H
