/*
 * Implements the "MySQL" provider of the driver interface through the client-call table that is
 * loaded at run time. A connection owns one client session and keeps its read transaction as a
 * local flag only. Prepare hands out statements that keep references to the connection and the
 * table, so the connection must outlive them. A statement's Execute puts the parameters into the
 * SQL text through the connection's Escape, sends the text with Query, stores the whole result
 * client-side and describes its columns; Fetch then turns each text cell into a typed value.
 * Failures go through Check, which marks the session dead on a lost server, so Connected reads
 * false until the next Connect.
 */
#include "db/mysql/MySqlDriver.h"

#include <mariadb_ctype.h>
#include <mysql.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string>
#include <vector>

#include "db/mysql/MySqlClientLibrary.h"
#include "db/mysql/MySqlText.h"

namespace db {

namespace {

constexpr unsigned kConnectTimeoutS = 5;
constexpr unsigned kReadWriteTimeoutS = 30;
constexpr const char* kNoUpdateTransaction =
    "The MySQL-protocol connection has no update transaction: it only reads";

// Check uses this to set dead_, so later calls on the broken handle fail in Live with "Not
// connected" instead of talking to a session that is gone.
bool LostConnectionError(unsigned code) {
  return code == 2006 /* CR_SERVER_GONE_ERROR */ || code == 2013 /* CR_SERVER_LOST */ ||
         code == 2055 /* CR_SERVER_LOST_EXTENDED */ || code == 1927 /* ER_CONNECTION_KILLED */;
}

// The kind a result column's cells are read as.
VarType ColumnKind(const MYSQL_FIELD& f) {
  const bool is_unsigned = (f.flags & UNSIGNED_FLAG) != 0;
  // In the string cases below, a column whose charset number is 63 is read as bytes rather than
  // text.
  const bool binary = f.charsetnr == 63;
  switch (f.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_YEAR:
      return VarType::Int32;
    case MYSQL_TYPE_LONG:
      // Only MYSQL_TYPE_LONG looks at the sign flag: an unsigned 32-bit value can pass the Int32
      // range, so it is read as Int64. Tiny, short and 24-bit values fit Int32 either way.
      return is_unsigned ? VarType::Int64 : VarType::Int32;
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_BIT:
      return VarType::Int64;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
      // A decimal with no fraction digits and a length of at most 19 is read as Int64, for example
      // decimals 0 and length 11. With decimals 2 it is read as Double. AddCell keeps the cell as
      // text if it still fails to parse.
      return f.decimals == 0 && f.length <= 19 ? VarType::Int64 : VarType::Double;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
      return VarType::Double;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_DATETIME2:
    case MYSQL_TYPE_TIMESTAMP:
    case MYSQL_TYPE_TIMESTAMP2:
    case MYSQL_TYPE_TIME:
    case MYSQL_TYPE_TIME2:
      // TIME values are read as DateTime too; AddCell falls back to ParseTime when the text is not
      // a date.
      return VarType::DateTime;
    case MYSQL_TYPE_NULL:
      return VarType::Null;
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_VARCHAR:
      return binary ? VarType::Bytes : VarType::Text;
    default:
      // Any other column type is read as text, so an unknown type never fails the fetch.
      return VarType::Text;
  }
}

// Statements that answer with rows, judged by their first word; only used
// before the first Execute tells for sure.
bool LooksLikeQuery(const std::string& sql) {
  // Leading blanks and opening parentheses are skipped, so "(SELECT 1)" counts as a query. Only
  // letters make up the word, so "SELECT*" still yields SELECT.
  std::size_t i = 0;
  while (i < sql.size() && (std::isspace(static_cast<unsigned char>(sql[i])) || sql[i] == '(')) ++i;
  std::string word;
  while (i < sql.size() && std::isalpha(static_cast<unsigned char>(sql[i])))
    word += static_cast<char>(std::toupper(static_cast<unsigned char>(sql[i++])));
  // A wrong guess only affects HasCursor before the first Execute, which sets has_cursor_ from
  // whether a result actually came back.
  return word == "SELECT" || word == "SHOW" || word == "DESCRIBE" || word == "DESC" ||
         word == "EXPLAIN" || word == "CALL" || word == "WITH";
}

class TMySqlConnection;

// The statement is sent again as text on every Execute. Placeholders are found once, here; params_
// holds one default entry per placeholder because the driver does not describe parameters.
class TMySqlStatement final : public IDriverStatement {
 public:
  TMySqlStatement(TMySqlConnection& con, const mysql::TMySqlClient& api, std::string sql)
      : con_(con),
        api_(api),
        sql_(std::move(sql)),
        placeholders_(mysql::FindPlaceholders(sql_)),
        params_(placeholders_.size()),
        has_cursor_(LooksLikeQuery(sql_)) {}
  ~TMySqlStatement() override { CloseCursor(); }

  const std::vector<TParamDesc>& InputParams() const override { return params_; }
  const std::vector<TColumnDesc>& Columns() const override { return columns_; }
  bool HasCursor() const override { return has_cursor_; }
  void Execute(TTrSlot slot, std::span<const Variant> params) override;
  size_t Fetch(TRowSet& rows, size_t max_rows) override;
  void CloseCursor() noexcept override {
    if (result_ != nullptr) {
      api_.free_result(result_);  // a stored result needs no session
      result_ = nullptr;
    }
  }
  std::int64_t RowsAffected() const override { return rows_affected_; }

 private:
  // These are referenced, not owned: the connection and the call table must outlive the statement.
  TMySqlConnection& con_;
  const mysql::TMySqlClient& api_;
  std::string sql_;
  std::vector<std::size_t> placeholders_;
  std::vector<TParamDesc> params_;
  std::vector<TColumnDesc> columns_;
  bool has_cursor_;
  // Owned result of the last Execute, held client-side in full. It is null for statements without
  // rows and after the last row has been fetched.
  MYSQL_RES* result_ = nullptr;
  std::int64_t rows_affected_ = 0;
};

// dead_ records that the server went away, so Connected answers without a round trip. read_active_
// is the only transaction state and is never sent to the server.
class TMySqlConnection final : public IDriverConnection {
 public:
  ~TMySqlConnection() override { Disconnect(); }

  const char* ProviderName() const override { return "MySQL"; }

  void Connect(const TConnectParams& params) override {
    // Any previous session is closed first, so Connect also serves as a reconnect and clears dead_
    // and read_active_.
    Disconnect();
    // The client library is loaded on the first connection, not at start.
    if (api_ == nullptr) api_ = &mysql::LoadMySqlClient(mysql::kDefaultClientLibrary);
    // The handle from init must be freed with close; each path below either stores it in mysql_ or
    // closes it.
    MYSQL* m = api_->init(nullptr);
    if (m == nullptr) throw EDatabaseError("Out of memory for a MySQL-protocol session");
    const unsigned connect_timeout = kConnectTimeoutS;
    const unsigned rw_timeout = kReadWriteTimeoutS;
    api_->options(m, MYSQL_OPT_CONNECT_TIMEOUT, &connect_timeout);
    api_->options(m, MYSQL_OPT_READ_TIMEOUT, &rw_timeout);
    api_->options(m, MYSQL_OPT_WRITE_TIMEOUT, &rw_timeout);
    // "mpDefault" is a TCP session: the daemon listens on a port, and the
    // client would otherwise take "localhost" for its Unix socket.
    unsigned protocol = MYSQL_PROTOCOL_TCP;
    std::string p = params.Protocol;
    std::transform(p.begin(), p.end(), p.begin(), [](unsigned char c) { return std::tolower(c); });
    // The protocol name is compared in lower case. Only "mpsocket" selects the socket; every other
    // value, empty included, stays TCP.
    if (p == "mpsocket") protocol = MYSQL_PROTOCOL_SOCKET;
    api_->options(m, MYSQL_OPT_PROTOCOL, &protocol);
    const std::string charset = params.CharacterSet.empty() ? "utf8mb4" : params.CharacterSet;
    api_->options(m, MYSQL_SET_CHARSET_NAME, charset.c_str());

    // Empty user, password and database become null pointers, so the client sends none of them
    // rather than an empty string.
    auto opt = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
    const std::string host = params.Server.empty() ? "localhost" : params.Server;
    if (api_->real_connect(m, host.c_str(), opt(params.UserName), opt(params.Password),
                           opt(params.Database), static_cast<unsigned>(params.Port), nullptr,
                           0) == nullptr) {
      // The error text and code are copied before close frees the handle that owns them.
      const std::string text = api_->error(m);
      const unsigned code = api_->errno_(m);
      api_->close(m);
      throw EDBServerError(text, code);
    }
    mysql_ = m;
    dead_ = false;
  }

  void Disconnect() noexcept override {
    if (mysql_ != nullptr) {
      api_->close(mysql_);
      mysql_ = nullptr;
    }
    read_active_ = false;
    dead_ = false;
  }

  bool Connected() const override { return mysql_ != nullptr && !dead_; }

  bool Ping() noexcept override {
    if (!Connected()) return false;
    // A failed ping marks the session dead, so Connected turns false; the client is never asked to
    // reconnect.
    if (api_->ping(mysql_) != 0) {
      dead_ = true;
      return false;
    }
    return true;
  }

  bool SupportsUpdateTransaction() const override { return false; }
  bool DescribesParams() const override { return false; }

  // This is bookkeeping only. Live makes a start on a closed or dead session fail, and a second
  // start raises instead of nesting.
  void StartTransaction(TTrSlot slot, const TTransactionOptions&) override {
    RequireReadSlot(slot);
    Live();
    if (read_active_) throw EDatabaseError("The read transaction is already active");
    read_active_ = true;
  }
  bool InTransaction(TTrSlot slot) const override { return slot == TTrSlot::Read && read_active_; }
  // Nothing is sent to the server; committing clears the flag, and committing an inactive read
  // transaction does nothing.
  void Commit(TTrSlot slot) override {
    RequireReadSlot(slot);
    read_active_ = false;
  }
  void Rollback(TTrSlot slot) override {
    // Rolling back the Update slot is ignored rather than raised, unlike Commit on that slot.
    if (slot == TTrSlot::Read) read_active_ = false;
  }

  std::unique_ptr<IDriverStatement> Prepare(const std::string& sql) override {
    Live();
    return std::make_unique<TMySqlStatement>(*this, *api_, sql);
  }

  void ExecuteImmediate(TTrSlot slot, const std::string& sql) override {
    RequireReadSlot(slot);
    Query(sql);
    // Any result the statement produces is stored and freed at once, because the session accepts
    // no new command until its result is consumed. A null result with a zero errno just means the
    // statement returned no rows.
    if (MYSQL_RES* r = api_->store_result(mysql_)) api_->free_result(r);
    Check(api_->errno_(mysql_) != 0);
  }

  // Used by statements.
  static void RequireReadSlot(TTrSlot slot) {
    if (slot != TTrSlot::Read) throw EDatabaseError(kNoUpdateTransaction);
  }
  MYSQL* Live() {
    if (!Connected()) throw EDatabaseError("Not connected to the MySQL-protocol server");
    return mysql_;
  }
  void Query(const std::string& sql) {
    Check(api_->real_query(Live(), sql.data(), sql.size()) != 0);
  }
  // Raises the session's last error when failed is true; a lost server
  // marks the session dead first.
  void Check(bool failed) {
    if (!failed) return;
    const unsigned code = api_->errno_(mysql_);
    const std::string text = api_->error(mysql_);
    if (LostConnectionError(code)) dead_ = true;
    throw EDBServerError(text, code);
  }
  std::string Escape(std::string_view s) {
    std::string out(s.size() * 2 + 1, '\0');
    // The buffer is 2n+1 bytes because each input byte may become two, plus a terminating nul; the
    // returned length excludes the nul, and resize trims the unused tail. For example, "it's" gets
    // a 9-byte buffer and comes back as "it\'s" with length 5.
    const unsigned long n = api_->real_escape_string(Live(), out.data(), s.data(), s.size());
    out.resize(n);
    return out;
  }

 private:
  const mysql::TMySqlClient* api_ = nullptr;  // set by the first Connect
  MYSQL* mysql_ = nullptr;
  bool dead_ = false;
  bool read_active_ = false;
};

void TMySqlStatement::Execute(TTrSlot slot, std::span<const Variant> params) {
  TMySqlConnection::RequireReadSlot(slot);
  // The previous result is freed first, so running the statement again does not leak it.
  CloseCursor();
  rows_affected_ = 0;
  const std::string text = mysql::BindLiterals(
      sql_, placeholders_, params, [this](std::string_view s) { return con_.Escape(s); });
  con_.Query(text);
  MYSQL* m = con_.Live();
  result_ = api_.store_result(m);
  // A null result with a nonzero field count means rows were due, so the session's error is
  // raised. With zero fields the statement had no rows, and its affected-row count is kept.
  if (result_ == nullptr) {
    con_.Check(api_.field_count(m) != 0);  // rows were due but did not come
    has_cursor_ = false;
    columns_.clear();
    rows_affected_ = static_cast<std::int64_t>(api_.affected_rows(m));
    return;
  }
  has_cursor_ = true;
  const unsigned n = api_.num_fields(result_);
  const MYSQL_FIELD* f = api_.fetch_fields(result_);
  // Columns are rebuilt on every Execute, because the result's shape is known only once it has
  // arrived.
  columns_.assign(n, TColumnDesc{});
  for (unsigned i = 0; i < n; ++i) {
    columns_[i].Name.assign(f[i].name, f[i].name_length);
    columns_[i].Kind = ColumnKind(f[i]);
    if (columns_[i].Kind == VarType::Text) {
      // length is in bytes of the session's character set
      const MARIADB_CHARSET_INFO* cs = api_.get_charset_by_nr(f[i].charsetnr);
      // Dividing by the charset's widest character turns bytes into characters: a VARCHAR(100)
      // column in a 4-byte charset reports 400 and gets Size 100. An unknown charset or a zero
      // width divides by 1.
      const unsigned mbmax = cs != nullptr && cs->char_maxlen > 0 ? cs->char_maxlen : 1;
      columns_[i].Size = static_cast<int>(f[i].length / mbmax);
    }
  }
}

size_t TMySqlStatement::Fetch(TRowSet& rows, size_t max_rows) {
  // Fetch appends up to max_rows rows and returns how many it added. When the rows run out the
  // result is freed at once, so any later Fetch returns 0.
  if (result_ == nullptr) return 0;
  const size_t n = columns_.size();
  size_t got = 0;
  while (got < max_rows) {
    MYSQL_ROW row = api_.fetch_row(result_);
    if (row == nullptr) {
      CloseCursor();
      break;
    }
    // Lengths are needed because a cell may contain nul bytes. row[c] is null only for SQL NULL.
    const unsigned long* len = api_.fetch_lengths(result_);
    rows.BeginRow();
    for (size_t c = 0; c < n; ++c) {
      if (row[c] == nullptr)
        rows.AddNull();
      else
        mysql::AddCell(rows, columns_[c].Kind, std::string_view(row[c], len[c]));
    }
    rows.EndRow();
    ++got;
  }
  return got;
}

}  // namespace

std::unique_ptr<IDriverConnection> CreateMySqlDriverConnection() {
  return std::make_unique<TMySqlConnection>();
}

void RegisterMySqlDriver() {
  static std::once_flag once;
  // call_once makes concurrent or repeated callers register the factory exactly once.
  std::call_once(once, [] { RegisterDriverFactory("MySQL", &CreateMySqlDriverConnection); });
}

}  // namespace db
