/*
 * Builds the published option names and reads the current department number from the database.
 */
#include "publish/PublishedOptions.h"

#include "db/tmpQuery.h"

const char* const PublishedOptionsGroup = "ARM";

namespace {

std::string OptionName(const char* what, TAccessMode Mode, std::int64_t Department) {
  // Example: ("ADDRESS", Own, 12) gives "SERVER_OXBRIN_ADDRESS_DIF_12"; the tunnel mode drops the
  // "DIF_" part.
  return std::string("SERVER_OXBRIN_") + what + (Mode == TAccessMode::Own ? "_DIF_" : "_") +
         std::to_string(Department);
}

}  // namespace

std::string PublishedAddressOption(TAccessMode Mode, std::int64_t Department) {
  return OptionName("ADDRESS", Mode, Department);
}

std::string PublishedPortOption(TAccessMode Mode, std::int64_t Department) {
  return OptionName("PORT", Mode, Department);
}

std::int64_t CurrentDepartment(TDBConnection& Conn) {
  return VarToWholeNumber(Conn.FastSQLVal("select DEP_ID from SP_CUR_DEP"));
}
