// Variant: the one tagged value type of the database layer.
//
// Kinds: Unassigned (the empty variant, what a default-constructed Variant
// holds), Null (a database null), Boolean, Int32, Int64, Double, Text (UTF-8),
// DateTime and Bytes (raw bytes, e.g. a binary blob). Unassigned and Null are
// different values: FastSQLVal answers Unassigned for "no row" and Null for
// "a row whose column is null".
//
// Conversions (As...) follow the usual variant rules: numbers convert to
// each other (a double to an integer rounds half to even), text converts to
// numbers only when it is one, Boolean reads as 1/0, Unassigned reads as
// 0 / "" / false / date zero. Null and anything else that cannot be
// converted raise EVariantTypeCastError "Could not convert variant of type
// (<from>) into type (<to>)". ToString() never raises ("" for Null).
//
// TDateTime counts days since 1899-12-30 00:00 with the time of day as the
// fraction; its zero is that moment.
//
// A Variant is a plain value: copyable, movable, no shared state; thread-safe
// as any value is.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "platform/Exception.h"

OXBRIN_DECLARE_EXCEPTION(EVariantTypeCastError, Exception);

struct TDateTime {
  double Value = 0;  // days since 1899-12-30; fraction = time of day

  // Broken-down parts; throws EVariantTypeCastError on impossible dates.
  static TDateTime Encode(int year, int month, int day, int hour = 0, int minute = 0,
                          int second = 0, int msec = 0);
  // Splits into parts (milliseconds rounded).
  void Decode(int& year, int& month, int& day, int& hour, int& minute, int& second,
              int& msec) const;
  // "YYYY-MM-DD" when the time is midnight, else "YYYY-MM-DD HH:NN:SS" and
  // ".zzz" when there are milliseconds.
  std::string ToString() const;
  // Reads "YYYY-MM-DD", "YYYY-MM-DD HH:NN[:SS[.fff]]" or "DD.MM.YYYY[ ...]";
  // returns false when the text is none of these.
  static bool TryParse(std::string_view text, TDateTime& out);

  friend bool operator==(const TDateTime& a, const TDateTime& b) = default;
};

enum class VarType : std::uint8_t {
  Unassigned,
  Null,
  Boolean,
  Int32,
  Int64,
  Double,
  Text,
  DateTime,
  Bytes,
};

// The type names used in conversion errors: "Empty", "Null", "Boolean",
// "Integer", "Int64", "Double", "UnicodeString", "Date", "Array Byte".
const char* VarTypeName(VarType t);

class Variant {
 public:
  Variant() = default;  // Unassigned
  Variant(bool v) : v_(v) {}
  // Integers of 32 bits or fewer become Int32, wider ones Int64.
  template <std::integral T>
  requires(!std::same_as<T, bool>) Variant(T v) {
    if constexpr (sizeof(T) < 4 || (sizeof(T) == 4 && std::is_signed_v<T>))
      v_ = static_cast<std::int32_t>(v);
    else
      v_ = static_cast<std::int64_t>(v);
  }
  Variant(double v) : v_(v) {}
  Variant(const char* v) : v_(std::string(v)) {}
  Variant(std::string v) : v_(std::move(v)) {}
  Variant(std::string_view v) : v_(std::string(v)) {}
  Variant(TDateTime v) : v_(v) {}

  static Variant Null() {
    Variant r;
    r.v_ = NullTag{};
    return r;
  }
  static Variant FromInt64(std::int64_t v) {
    Variant r;
    r.v_ = v;
    return r;
  }
  static Variant FromBytes(std::string bytes) {
    Variant r;
    r.v_ = BytesBox{std::move(bytes)};
    return r;
  }

  VarType Kind() const { return static_cast<VarType>(v_.index()); }
  bool IsUnassigned() const { return Kind() == VarType::Unassigned; }
  bool IsNull() const { return Kind() == VarType::Null; }
  bool IsText() const { return Kind() == VarType::Text; }

  bool AsBoolean() const;
  std::int32_t AsInt32() const;
  std::int64_t AsInt64() const;
  double AsDouble() const;
  std::string AsString() const;  // Null raises; see ToString
  TDateTime AsDateTime() const;
  std::string AsBytes() const;  // Text and Bytes give their bytes

  // Text of any value, "" for Unassigned and Null. Doubles use up to 15
  // significant digits with '.', dates TDateTime::ToString, Booleans
  // "True"/"False".
  std::string ToString() const;

  // Direct access to the stored text or bytes (nullptr for other kinds).
  const std::string* TextPtr() const;

  // Same kind and same value (Int32 5 and Int64 5 differ).
  friend bool operator==(const Variant& a, const Variant& b) { return a.v_ == b.v_; }

 private:
  struct NullTag {
    friend bool operator==(NullTag, NullTag) { return true; }
  };
  struct BytesBox {
    std::string data;
    friend bool operator==(const BytesBox&, const BytesBox&) = default;
  };
  [[noreturn]] void CastError(VarType to) const;

  std::variant<std::monostate, NullTag, bool, std::int32_t, std::int64_t, double, std::string,
               TDateTime, BytesBox>
      v_;
};

// Variant to whole number, as a department number is read from the
// database: an integer (or Boolean) value as it is, any other value through
// its text, 0 when that text is no whole number (so Null and Unassigned give
// 0). Never raises.
std::int64_t VarToWholeNumber(const Variant& v);

// Printable form for test failure messages: "Int32(5)", "Null", "Text(\"a\")".
std::string DebugString(const Variant& v);
