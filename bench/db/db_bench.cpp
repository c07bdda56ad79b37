// db_bench: what the connection pool and TDBConnection cost over the bare
// Firebird OO API, in one run against one private server.
//
// The program starts its own private Firebird server through
// scripts/firebird-server.sh in a temporary folder, creates a database with
// bench-schema.sql (10,000 rows), measures, and stops the server again.
//
// loan_select_ratio: one loan from the pool (test of the connection by a
//   ping, the loan, the rollback at release) plus FastSQLInt of a one-row
//   select by primary key, against the same select through the bare OO API
//   on a kept attachment and transaction, with its statement prepared once
//   and executed each time (the fastest the bare API does it). The bare
//   figure with a prepare on every call is printed for reference.
// loan_overhead_ratio: the same pooled loan plus the select, against what
//   the loan's work costs bare: a ping (the test before a loan) plus the
//   same select through the bare OO API on a kept attachment, transaction
//   and prepared statement.
// fetch_ratio: GiveMeResultSet of all 10,000 rows and a read of every field
//   of every row (integer, text, double, date-time), against the bare OO
//   API: open a cursor on a prepared statement, fetch every row and read the
//   same fields into the same kinds of values (text into a std::string, the
//   time stamp into days).
//
// Each figure is the median over rounds that alternate the two sides.
// Last line: "db_bench: loan_select_ratio=X loan_overhead_ratio=Y
// fetch_ratio=Z".
#include <firebird/Interface.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/common/BenchServer.h"
#include "db/ConnectionsPoolUnit.h"
#include "db/firebird/FbClientLibrary.h"

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;
using namespace Firebird;

namespace {

constexpr int kRounds = 31;
constexpr int kLoansPerRound = 60;
constexpr int kFetchesPerRound = 1;
constexpr int kRows = 10000;
const char* const kOneRowSql = "select ID from BENCH_ROWS where ID = ?";
const char* const kOneRowSqlNamed = "select ID from BENCH_ROWS where ID = :p1";
const char* const kAllRowsSql = "select ID, NAME, AMOUNT, CREATED from BENCH_ROWS";

// ---- the bare OO API ----

class TBare {
 public:
  explicit TBare(const TBenchServer& s)
      : master_(db::firebird::LoadFbClient("")),
        util_(master_->getUtilInterface()),
        status_(master_->getStatus()) {
    prov_ = master_->getDispatcher();
    IXpbBuilder* dpb = util_->getXpbBuilder(&status_, IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&status_, isc_dpb_user_name, s.user.c_str());
    dpb->insertString(&status_, isc_dpb_password, s.password.c_str());
    dpb->insertString(&status_, isc_dpb_lc_ctype, "UTF8");
    const std::string cs = "inet://127.0.0.1:" + std::to_string(s.port) + "/" + s.database;
    att_ = prov_->attachDatabase(&status_, cs.c_str(), dpb->getBufferLength(&status_),
                                 dpb->getBuffer(&status_));
    dpb->dispose();
    IXpbBuilder* tpb = util_->getXpbBuilder(&status_, IXpbBuilder::TPB, nullptr, 0);
    tpb->insertTag(&status_, isc_tpb_read);
    tpb->insertTag(&status_, isc_tpb_read_committed);
    tpb->insertTag(&status_, isc_tpb_rec_version);
    tpb->insertTag(&status_, isc_tpb_nowait);
    tra_ =
        att_->startTransaction(&status_, tpb->getBufferLength(&status_), tpb->getBuffer(&status_));
    tpb->dispose();

    one_ = att_->prepare(&status_, tra_, 0, kOneRowSql, 3, IStatement::PREPARE_PREFETCH_METADATA);
    one_in_ = one_->getInputMetadata(&status_);
    one_out_ = one_->getOutputMetadata(&status_);
    one_in_buf_.resize(one_in_->getMessageLength(&status_));
    one_out_buf_.resize(one_out_->getMessageLength(&status_));
    one_in_off_ = one_in_->getOffset(&status_, 0);
    one_in_null_ = one_in_->getNullOffset(&status_, 0);
    one_out_off_ = one_out_->getOffset(&status_, 0);

    all_ = att_->prepare(&status_, tra_, 0, kAllRowsSql, 3, IStatement::PREPARE_PREFETCH_METADATA);
    all_out_ = all_->getOutputMetadata(&status_);
    all_buf_.resize(all_out_->getMessageLength(&status_));
    for (unsigned i = 0; i < 4; ++i) {
      off_[i] = all_out_->getOffset(&status_, i);
      null_[i] = all_out_->getNullOffset(&status_, i);
    }
  }
  ~TBare() {
    one_in_->release();
    one_out_->release();
    all_out_->release();
    one_->free(&status_);
    all_->free(&status_);
    tra_->commit(&status_);
    att_->detach(&status_);
    prov_->release();
    status_.dispose();
  }

  // A round trip, as the pool's test before a loan makes it.
  void Ping() { att_->ping(&status_); }

  // The kept statement, executed.
  std::int64_t SelectPrepared(int id) {
    SetId(id);
    IResultSet* rs = one_->openCursor(&status_, tra_, one_in_, one_in_buf_.data(), one_out_, 0);
    return FetchOne(rs);
  }
  // Prepared on every call.
  std::int64_t SelectUnprepared(int id) {
    SetId(id);
    IResultSet* rs = att_->openCursor(&status_, tra_, 0, kOneRowSql, 3, one_in_, one_in_buf_.data(),
                                      one_out_, nullptr, 0);
    return FetchOne(rs);
  }

  struct TSums {
    std::int64_t ids = 0;
    std::size_t text = 0;
    double amounts = 0;
    double days = 0;
    std::size_t rows = 0;
  };

  TSums FetchAll() {
    TSums s;
    IResultSet* rs = all_->openCursor(&status_, tra_, nullptr, nullptr, all_out_, 0);
    unsigned char* b = all_buf_.data();
    std::string name;
    while (rs->fetchNext(&status_, b) == IStatus::RESULT_OK) {
      ++s.rows;
      s.ids += *reinterpret_cast<const ISC_LONG*>(b + off_[0]);
      if (!*reinterpret_cast<const short*>(b + null_[1])) {
        const auto len = *reinterpret_cast<const unsigned short*>(b + off_[1]);
        name.assign(reinterpret_cast<const char*>(b + off_[1] + 2), len);
        s.text += name.size();
      }
      if (!*reinterpret_cast<const short*>(b + null_[2]))
        s.amounts += *reinterpret_cast<const double*>(b + off_[2]);
      if (!*reinterpret_cast<const short*>(b + null_[3])) {
        const auto* ts = reinterpret_cast<const ISC_TIMESTAMP*>(b + off_[3]);
        s.days += (ts->timestamp_date - 15018) + ts->timestamp_time / 864000000.0;
      }
    }
    rs->close(&status_);
    return s;
  }

 private:
  void SetId(int id) {
    *reinterpret_cast<ISC_LONG*>(one_in_buf_.data() + one_in_off_) = id;
    *reinterpret_cast<short*>(one_in_buf_.data() + one_in_null_) = 0;
  }
  std::int64_t FetchOne(IResultSet* rs) {
    std::int64_t v = 0;
    if (rs->fetchNext(&status_, one_out_buf_.data()) == IStatus::RESULT_OK)
      v = *reinterpret_cast<const ISC_LONG*>(one_out_buf_.data() + one_out_off_);
    rs->close(&status_);
    return v;
  }

  IMaster* master_;
  IUtil* util_;
  ThrowStatusWrapper status_;
  IProvider* prov_ = nullptr;
  IAttachment* att_ = nullptr;
  ITransaction* tra_ = nullptr;
  IStatement* one_ = nullptr;
  IMessageMetadata* one_in_ = nullptr;
  IMessageMetadata* one_out_ = nullptr;
  std::vector<unsigned char> one_in_buf_, one_out_buf_;
  unsigned one_in_off_ = 0, one_in_null_ = 0, one_out_off_ = 0;
  IStatement* all_ = nullptr;
  IMessageMetadata* all_out_ = nullptr;
  std::vector<unsigned char> all_buf_;
  unsigned off_[4] = {}, null_[4] = {};
};

// ---- the pool and TDBConnection ----

std::int64_t PooledSelect(int id) {
  TBorrowedConnection con(ctFB, true);
  return con->FastSQLInt(kOneRowSqlNamed, {Variant(id)});
}

TBare::TSums PooledFetchAll(TDBConnection& con) {
  TBare::TSums s;
  auto ds = con.GiveMeResultSet(kAllRowsSql);
  for (ds->First(); !ds->Eof(); ds->Next()) {
    ++s.rows;
    s.ids += ds->Fields(0).AsInteger();
    s.text += ds->Fields(1).AsString().size();
    s.amounts += ds->Fields(2).AsFloat();
    s.days += ds->Fields(3).AsDateTime().Value;
  }
  return s;
}

// Nanoseconds per operation of n calls of op.
double NsPerOp(int n, const std::function<void(int)>& op) {
  const auto t0 = SteadyClock::now();
  for (int i = 0; i < n; ++i) op(i);
  return std::chrono::duration<double, std::nano>(SteadyClock::now() - t0).count() / n;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("wrong result: ") + what);
}

int Run() {
  TBenchServer server("bench", OXBRIN_BENCH_SCHEMA);
  TMyConnectionParams p;
  p.Database = server.database;
  p.Protocol = "TCPIP";
  p.Server = "127.0.0.1";
  p.Port = std::to_string(server.port);
  p.CharacterSet = "UTF8";
  p.UserName = server.user;
  p.Password = server.password;
  TConnectionsPool::StartConnectionsPool();
  TConnectionsPool::SetConnectionParams(p);

  {
    TBare bare(server);
    // Warm both sides up (first attachment, caches, statement cache).
    for (int i = 0; i < 50; ++i) {
      Check(PooledSelect(i + 1) == i + 1, "pooled select");
      Check(bare.SelectPrepared(i + 1) == i + 1, "bare select");
      Check(bare.SelectUnprepared(i + 1) == i + 1, "bare unprepared select");
    }

    std::vector<double> pooled, prepared, pinged, unprepared;
    for (int r = 0; r < kRounds; ++r) {
      std::int64_t sum = 0;
      pooled.push_back(NsPerOp(kLoansPerRound, [&](int i) { sum += PooledSelect(i % kRows + 1); }));
      prepared.push_back(
          NsPerOp(kLoansPerRound, [&](int i) { sum -= bare.SelectPrepared(i % kRows + 1); }));
      pinged.push_back(NsPerOp(kLoansPerRound, [&](int i) {
        bare.Ping();
        sum += bare.SelectPrepared(i % kRows + 1);
      }));
      sum -= static_cast<std::int64_t>(kLoansPerRound) * (kLoansPerRound + 1) / 2;
      unprepared.push_back(
          NsPerOp(kLoansPerRound, [&](int i) { sum += bare.SelectUnprepared(i % kRows + 1); }));
      Check(sum == static_cast<std::int64_t>(kLoansPerRound) * (kLoansPerRound + 1) / 2,
            "select sums");
    }
    const double loan = Median(pooled), bare_prep = Median(prepared), bare_ping = Median(pinged),
                 bare_unprep = Median(unprepared);
    std::printf(
        "one-row select: pooled loan + FastSQLInt %.1f us, bare prepared %.1f us, "
        "bare ping + prepared %.1f us, bare prepare per call %.1f us\n",
        loan / 1000, bare_prep / 1000, bare_ping / 1000, bare_unprep / 1000);

    std::vector<double> ours, theirs;
    {
      TBorrowedConnection con(ctFB, true);
      const TBare::TSums want = bare.FetchAll();
      Check(want.rows == kRows, "bare row count");
      const TBare::TSums got = PooledFetchAll(*con);
      Check(got.rows == want.rows && got.ids == want.ids && got.text == want.text &&
                got.amounts == want.amounts && std::abs(got.days - want.days) < 1e-3,
            "fetched rows");
      for (int r = 0; r < kRounds; ++r) {
        ours.push_back(NsPerOp(kFetchesPerRound, [&](int) { PooledFetchAll(*con); }));
        theirs.push_back(NsPerOp(kFetchesPerRound, [&](int) { bare.FetchAll(); }));
      }
    }
    const double fetch_ours = Median(ours), fetch_bare = Median(theirs);
    std::printf("10,000 rows: GiveMeResultSet + read %.2f ms, bare fetch + read %.2f ms\n",
                fetch_ours / 1e6, fetch_bare / 1e6);

    TConnectionsPool::ShutdownConnectionsPool();
    std::printf("db_bench: loan_select_ratio=%.2f loan_overhead_ratio=%.2f fetch_ratio=%.2f\n",
                loan / bare_prep, loan / bare_ping, fetch_ours / fetch_bare);
  }
  return 0;
}

}  // namespace

int main() {
  try {
    return Run();
  } catch (const FbException& e) {
    char buf[1024];
    db::firebird::LoadFbClient("")->getUtilInterface()->formatStatus(buf, sizeof buf,
                                                                     e.getStatus());
    std::fprintf(stderr, "db_bench: %s\n", buf);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "db_bench: %s\n", e.what());
  }
  return 1;
}
