/*
 * Reads the four published options of a department in one query and folds each returned row into
 * the texts of the two address edits for the selected mode. ForEachPublishedRow drives the rows
 * and ApplyPublishedRow serves as its handler, so the edits end up holding the values of the last
 * matching rows.
 */
#include "publish/PublishedAddressRefresh.h"

#include "db/tmpQuery.h"

namespace {

// Only ASCII letters change; generated option names are upper case, so stored names in any case
// still match.
std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

void ForEachPublishedRow(TDBConnection& Conn, std::int64_t Department,
                         const std::function<bool(const TPublishedRow&)>& OnRow) {
  std::unique_ptr<TDataSet> d = Conn.GiveMeResultSet(
      "select ov.VALUE_INT, ov.VALUE_STR, ov.OPTION_NAME from options o left join option_values "
      "ov on ov.OPTION_NAME=o.OPTION_NAME where o.OPTION_NAME in (:p1, :p2, :p3, :p4) order by "
      "o.OPTION_NAME desc",
      {PublishedPortOption(TAccessMode::Tunnel, Department),
       PublishedAddressOption(TAccessMode::Tunnel, Department),
       PublishedPortOption(TAccessMode::Own, Department),
       PublishedAddressOption(TAccessMode::Own, Department)});
  for (d->First(); !d->Eof(); d->Next()) {
    TPublishedRow row;
    row.OptionName = d->FieldByName("OPTION_NAME").AsString();
    row.ValueInt = d->FieldByName("VALUE_INT").AsLargeInt();
    row.ValueStr = d->FieldByName("VALUE_STR").AsString();
    if (!OnRow(row)) break;
  }
}

void ApplyPublishedRow(TAddressEdits& Edits, TAccessMode Mode, std::int64_t Department,
                       const TPublishedRow& Row) {
  const std::string name = UpperAscii(Row.OptionName);
  if (name == PublishedPortOption(Mode, Department)) {
    Edits.Port = std::to_string(Row.ValueInt);
  } else if (name == PublishedAddressOption(Mode, Department)) {
    Edits.Address = (Mode == TAccessMode::Tunnel ? "https://" : "") + Row.ValueStr;
  }
  // This runs after every row, so a port of 0, such as a null value read as 0, shows as an empty
  // edit.
  if (Edits.Port == "0") Edits.Port.clear();
}
