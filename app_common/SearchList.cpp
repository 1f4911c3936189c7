#include "SearchList.h"

#include "DeviceText.h"

namespace app {

namespace {

constexpr int kColumnWidths[kListColumns] = {95, 110, 100, 120};

// Takes the records waiting in the handle's queue when it is called and
// drops them (no more: a stream of answers cannot hold the caller here).
void DropWaitingResults(ADDPHandle handle) {
  std::vector<ADDPDeviceInfo> scratch(64);
  for (int waiting = ADDPGetSearchResultCount(handle); waiting > 0;) {
    const int taken = ADDPGetSearchResults(handle, scratch.data(), static_cast<uint32_t>(scratch.size()));
    if (taken <= 0) break;
    waiting -= taken;
  }
}

}  // namespace

SearchList::SearchList(ui::CListCtrl& list, const SearchListTexts& texts) : m_list(list), m_texts(texts) {}

void SearchList::InsertColumns() {
  for (int column = 0; column < kListColumns; ++column) {
    m_list.InsertColumn(column, ui::LoadStringOrEmpty(m_texts.columns[column]), ui::LVCFMT_LEFT, kColumnWidths[column]);
  }
}

void SearchList::Clear() {
  if (m_list.IsWindow()) m_list.DeleteAllItems();
  m_records.clear();
  m_full = false;
}

void SearchList::ShowSearching() {
  Clear();
  InsertPlaceholder(m_texts.searching, 0);
}

void SearchList::TakeResults(ADDPHandle handle, int maxDeviceRows) {
  if (ShowsSearching()) m_list.DeleteItem(0);
  while (ADDPGetSearchResultCount(handle) > 0) {
    if (m_records.size() >= static_cast<size_t>(maxDeviceRows)) {
      if (!m_full) InsertPlaceholder(m_texts.listFull, m_list.GetItemCount());
      m_full = true;
      DropWaitingResults(handle);
      break;
    }
    ADDPDeviceInfo info{};
    if (ADDPGetSearchResults(handle, &info, 1) != 1) break;
    auto record = std::make_unique<ADDPDeviceInfo>(info);
    const int row = m_list.InsertItem(m_list.GetItemCount(), ListColumnText(*record, 0));
    for (int column = 1; column < kListColumns; ++column) {
      m_list.SetItemText(row, column, ListColumnText(*record, column));
    }
    m_list.SetItemData(row, record.get());
    m_records.push_back(std::move(record));
  }
  if (m_list.GetItemCount() > 0) {
    m_list.SetItemState(0, ui::LVIS_SELECTED | ui::LVIS_FOCUSED, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
  } else {
    InsertPlaceholder(m_texts.noDevices, 0);
  }
}

void SearchList::EndSearching() {
  if (!ShowsSearching()) return;
  Clear();
  InsertPlaceholder(m_texts.noDevices, 0);
}

ADDPDeviceInfo* SearchList::SelectedRecord() const {
  if (!m_list.IsWindow()) return nullptr;
  const int row = m_list.GetNextItem(-1, ui::LVNI_SELECTED);
  if (row < 0 || row >= m_list.GetItemCount()) return nullptr;
  return static_cast<ADDPDeviceInfo*>(m_list.GetItemData(row));
}

bool SearchList::ShowsSearching() const {
  return m_list.GetItemCount() > 0 && m_list.GetItemText(0, 0) == ui::LoadStringOrEmpty(m_texts.searching);
}

void SearchList::InsertPlaceholder(int textId, int index) {
  const int row = m_list.InsertItem(index, ui::LoadStringOrEmpty(textId));
  m_list.SetItemData(row, nullptr);
}

}  // namespace app
