// GlobalOptions: typed access to the main database's global options, named
// settings defined in OPTIONS and valued in OPTION_VALUES.
//
// Type codes (OPTIONS.VALUE_TYPE), their columns and literals:
//   0 integer   VALUE_INT  / DEFAULT_INT    decimal 64-bit integer
//   1 text      VALUE_STR  / DEFAULT_STR    'text' (quotes inside doubled)
//   2 Boolean   VALUE_BOOL / DEFAULT_BOOL   1 or 0
//   3 date      VALUE_DATE / DEFAULT_DATE   'YYYY-MM-DD' (the date part)
//   4 integer   VALUE_INT  / DEFAULT_INT    as 0
//   5 float     VALUE_FLT  / DEFAULT_FLOAT  up to 15 significant digits, '.'
// Any other code is invalid.
//
// What the calls promise:
// - ReadGlobalOption answers the first row's value column for the option's
//   stored type, else its default column, else Default (also for a missing
//   option or an invalid stored type). TableID 0 means any group row; other
//   ids add a condition on OPTIONS.TABLE_ID. Database errors reach the
//   caller; nothing is written.
// - WriteGlobalOption creates a missing option (type ValueType, empty short
//   description, ONLY_ONE 1), then inserts or updates its value row of table
//   id 0. The stored type of an existing option wins over ValueType. Every
//   data-changing statement is recorded in MST_META_CHANGES (one entry from
//   MST_META_CHANGES_I, its PREPARED set to the statement's text), so a first
//   write leaves two entries and a later one one. The write commits once, at
//   its end. Quotes in names and text values are doubled, so each statement
//   and its stored copy stay valid SQL. On any error nothing is committed:
//   what ran stays in the connection's update transaction, which the pool
//   rolls back when the connection is given back.
// - OptionValueColumn answers the value column of a code, "" for an invalid
//   one.
// - FormatOptionValue answers the literal of Value for a code. An invalid code
//   ("Некорректный тип для глобальной опции") or a value that does not
//   convert is reported through LogException with the code and the value's
//   text, then raised again unchanged.
//
// Ownership: the caller lends the connection for the call and takes and
// gives it back itself. Thread-safety: no state of its own; a call uses only
// the connection handed to it, which belongs to the calling thread.
#pragma once

#include <cstdint>
#include <string>

#include "db/Variant.h"

class TDBConnection;

Variant ReadGlobalOption(const std::string& TableName, const std::string& OptionName,
                         std::int64_t TableID, const Variant& Default, TDBConnection& Conn);
void WriteGlobalOption(const std::string& TableName, const std::string& OptionName, int ValueType,
                       const Variant& Value, TDBConnection& Conn);
std::string OptionValueColumn(int code);
std::string FormatOptionValue(const Variant& Value, int code);
