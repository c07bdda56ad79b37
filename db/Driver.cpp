/*
 * Implements the shared driver-layer pieces: ASCII case-insensitive ordering for option and
 * provider names, the TRowSet cell store, and the process-wide driver factory registry. A TRowSet
 * is filled row by row: BeginRow marks where the row starts in cells_, each Add... call pushes one
 * cell (text and bytes are copied into the single arena_ string, and the cell keeps their offset
 * and length), and EndRow either commits the row or cancels it and throws. Readers find a cell at
 * row * columns_ + col. The registry map is guarded by one mutex, and lookups fall back to the
 * linked-in Firebird driver for "InterBase".
 */
#include "db/Driver.h"

#include <cstring>
#include <mutex>

namespace db {

// Only ASCII a-z is uppercased, so other bytes compare by raw unsigned value; when one name is a
// prefix of the other, the shorter sorts first ("Char" before "Charset").
bool TCaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    // In ASCII, 'a' - 32 == 'A'.
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

// ---- TRowSet ----

void TRowSet::Clear() {
  // columns_ is reset too, so the first row added after Clear sets the column count anew.
  cells_.clear();
  arena_.clear();
  rows_ = 0;
  columns_ = 0;
  row_start_ = 0;
}

void TRowSet::Reserve(size_t rows, size_t columns) { cells_.reserve(rows * columns); }

void TRowSet::BeginRow() { row_start_ = cells_.size(); }

// Zeroing i clears the whole union (d and off share its storage), so a Null or Boolean cell
// carries no stale payload.
TRowSet::TCell& TRowSet::Push(VarType k) {
  TCell& c = cells_.emplace_back();
  c.kind = k;
  c.len = 0;
  c.i = 0;
  return c;
}

void TRowSet::AddNull() { Push(VarType::Null); }
void TRowSet::AddBoolean(bool v) { Push(VarType::Boolean).i = v ? 1 : 0; }
void TRowSet::AddInt32(std::int32_t v) { Push(VarType::Int32).i = v; }
void TRowSet::AddInt64(std::int64_t v) { Push(VarType::Int64).i = v; }
void TRowSet::AddDouble(double v) { Push(VarType::Double).d = v; }
void TRowSet::AddDateTime(TDateTime v) { Push(VarType::DateTime).d = v.Value; }

// The cell stores an offset rather than a pointer because resizing arena_ may reallocate it; for
// the same reason the returned pointer is valid only until the next Add.
char* TRowSet::AddTextSpace(size_t n) {
  TCell& c = Push(VarType::Text);
  c.off = arena_.size();
  c.len = static_cast<std::uint32_t>(n);
  arena_.resize(arena_.size() + n);
  return arena_.data() + c.off;
}

void TRowSet::AddText(std::string_view utf8) {
  char* p = AddTextSpace(utf8.size());
  if (!utf8.empty()) std::memcpy(p, utf8.data(), utf8.size());
}

void TRowSet::AddBytes(std::string_view bytes) {
  AddText(bytes);
  cells_.back().kind = VarType::Bytes;
}

void TRowSet::EndRow() {
  const size_t n = cells_.size() - row_start_;
  // The first row fixes the column count. For example, a first row of 3 cells sets columns_ = 3; a
  // later row of 2 cells is then dropped and raises "Row with 2 cells in a set of 3 columns".
  if (rows_ == 0) columns_ = n;
  if (n != columns_) {
    CancelRow();
    throw EDatabaseError("Row with " + std::to_string(n) + " cells in a set of " +
                         std::to_string(columns_) + " columns");
  }
  ++rows_;
  row_start_ = cells_.size();
}

void TRowSet::CancelRow() {
  // Cells are pushed in order, so the first Text or Bytes cell of the row holds the offset where
  // that row's arena bytes begin; truncating the arena there drops all of them.
  if (row_start_ < cells_.size()) {
    // The arena part of the dropped cells is the arena's tail.
    for (size_t i = row_start_; i < cells_.size(); ++i) {
      if (cells_[i].kind == VarType::Text || cells_[i].kind == VarType::Bytes) {
        arena_.resize(cells_[i].off);
        break;
      }
    }
    cells_.resize(row_start_);
  }
}

Variant TRowSet::Get(size_t row, size_t col) const {
  const TCell& c = Cell(row, col);
  switch (c.kind) {
    case VarType::Unassigned:
      return Variant();
    case VarType::Null:
      return Variant::Null();
    case VarType::Boolean:
      return Variant(c.i != 0);
    case VarType::Int32:
      return Variant(static_cast<std::int32_t>(c.i));
    case VarType::Int64:
      return Variant::FromInt64(c.i);
    case VarType::Double:
      return Variant(c.d);
    case VarType::DateTime:
      return Variant(TDateTime{c.d});
    case VarType::Text:
      return Variant(std::string(arena_.data() + c.off, c.len));
    case VarType::Bytes:
      return Variant::FromBytes(std::string(arena_.data() + c.off, c.len));
  }
  // Reached only for a kind outside the listed enumerators.
  return Variant();
}

std::string_view TRowSet::View(size_t row, size_t col) const {
  const TCell& c = Cell(row, col);
  if (c.kind == VarType::Text || c.kind == VarType::Bytes)
    return std::string_view(arena_.data() + c.off, c.len);
  return {};
}

std::int64_t TRowSet::AsInt64(size_t row, size_t col) const {
  const TCell& c = Cell(row, col);
  switch (c.kind) {
    case VarType::Null:
      return 0;
    case VarType::Boolean:
    case VarType::Int32:
    case VarType::Int64:
      return c.i;
    default:
      // Text, Bytes and other kinds go through a Variant conversion, which builds a copy of the
      // value first.
      return Get(row, col).AsInt64();
  }
}

double TRowSet::AsDouble(size_t row, size_t col) const {
  const TCell& c = Cell(row, col);
  switch (c.kind) {
    case VarType::Null:
      return 0;
    case VarType::Double:
    case VarType::DateTime:
      return c.d;
    case VarType::Boolean:
    case VarType::Int32:
    case VarType::Int64:
      return static_cast<double>(c.i);
    default:
      return Get(row, col).AsDouble();
  }
}

std::string TRowSet::AsString(size_t row, size_t col) const {
  const TCell& c = Cell(row, col);
  switch (c.kind) {
    case VarType::Null:
      return {};
    case VarType::Text:
    case VarType::Bytes:
      return std::string(arena_.data() + c.off, c.len);
    default:
      return Get(row, col).ToString();
  }
}

TDateTime TRowSet::AsDateTime(size_t row, size_t col) const {
  const TCell& c = Cell(row, col);
  if (c.kind == VarType::Null) return TDateTime{};
  if (c.kind == VarType::DateTime) return TDateTime{c.d};
  return Get(row, col).AsDateTime();
}

// ---- driver registry ----

namespace {
std::mutex g_registry_mu;
// A function-local static is built on first use, whatever the order of static initialisation.
std::map<std::string, TDriverFactory, TCaseInsensitiveLess>& Registry() {
  static std::map<std::string, TDriverFactory, TCaseInsensitiveLess> registry;
  return registry;
}
}  // namespace

// The Firebird driver is always linked in (db/firebird/FbDriver.cpp).
std::unique_ptr<IDriverConnection> CreateFirebirdDriverConnection();

void RegisterDriverFactory(const std::string& provider, TDriverFactory factory) {
  std::lock_guard lock(g_registry_mu);
  // operator[] replaces any factory stored under a name that compares equal ignoring case.
  Registry()[provider] = factory;
}

TDriverFactory FindDriverFactory(const std::string& provider) {
  std::lock_guard lock(g_registry_mu);
  auto it = Registry().find(provider);
  if (it != Registry().end()) return it->second;
  // Neither name ordering before the other means they are equal ignoring case, so "interbase" also
  // gets the Firebird factory when nothing was registered under that name.
  TCaseInsensitiveLess less;
  if (!less(provider, "InterBase") && !less("InterBase", provider))
    return &CreateFirebirdDriverConnection;
  return nullptr;
}

}  // namespace db
