// SearchList.h - the device list of a search, as both programs show it: a
// row per answer that owns a copy of its record, the placeholder rows that
// carry none ("Searching...", "No Devices Found.", "List full."), the drain
// of the handle's queue into rows and the clear.
//
// Any host on the network can answer a search, as often as it likes, and
// every answer is a row: without a limit a stream of answers grows the
// program without end (some 3.5 KB per row). A list takes kMaxListRows
// device rows, far more than a network of these devices holds; then one
// last row without a record says the list is full, and the answers that
// come after are taken from the library and dropped, until the list is
// cleared (a refresh). 10,000 rows cost some 35 MB.
#ifndef APP_COMMON_SEARCHLIST_H
#define APP_COMMON_SEARCHLIST_H

#include <memory>
#include <vector>

#include "addp.h"
#include "ui.h"

namespace app {

inline constexpr int kMaxListRows = 10000;

// A program's texts for the list (string table ids): the placeholder rows'
// and the four column headers' (IP address, MAC address, host name,
// product).
struct SearchListTexts {
  int searching;
  int noDevices;
  int listFull;
  int columns[4];
};

// Runs a dialog's list control, which it must outlive: the rows, their
// records and the placeholders. Which search runs and when is the dialog's.
// User-interface thread.
class SearchList {
 public:
  SearchList(ui::CListCtrl& list, const SearchListTexts& texts);
  SearchList(const SearchList&) = delete;
  SearchList& operator=(const SearchList&) = delete;

  // The four columns, with their headers and widths.
  void InsertColumns();

  // Removes every row at once (one by one from the top takes seconds with
  // ten thousand rows), then frees their records.
  void Clear();
  // Clear, then "Searching..." as the only row.
  void ShowSearching();
  // The search's notification: "Searching..." goes from the top, each
  // record waiting in handle's queue becomes a row with a copy of it, at
  // most maxDeviceRows device rows (then "List full." and the rest of the
  // waiting records are dropped); then the first row is selected, or "No
  // Devices Found." is the only row when there is none.
  void TakeResults(ADDPHandle handle, int maxDeviceRows);
  // The search's time is up: a list that still shows "Searching..." shows
  // "No Devices Found." instead.
  void EndSearching();

  // The record of the selected row; null when no row is selected, the row
  // is a placeholder or the list has no window. The record stays the list's
  // until the next Clear.
  ADDPDeviceInfo* SelectedRecord() const;

 private:
  bool ShowsSearching() const;
  void InsertPlaceholder(int textId, int index);

  ui::CListCtrl& m_list;
  SearchListTexts m_texts;
  // The rows' records: row data points into these.
  std::vector<std::unique_ptr<ADDPDeviceInfo>> m_records;
  bool m_full = false;  // the last row says the list is full
};

}  // namespace app

#endif  // APP_COMMON_SEARCHLIST_H
