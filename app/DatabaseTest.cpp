// The database test: the connection pool rebuilt from Oxbrin.ini, and the
// check that the main database answers.
//
// Both operations read only the settings file and touch no control, so the
// status worker may run them as well as the window thread. A server that is
// down, gone or frozen costs one failed test: every call into the pool either
// answers or fails within the pool's time-outs (TPoolTimeouts), and nothing
// here waits for another thread.
#include <exception>
#include <string>

#include "app/mainGUI.h"
#include "db/ConnectionsPoolUnit.h"
#include "settings/OxbrinSettings.h"

namespace {

// One attempt: borrow a Firebird connection without asking the pool to
// raise, ask it whether the server answers, give it back. No connection (the
// pool could not connect) answers false.
bool CheckOnlineOnce() {
  TBorrowedConnection con(ctFB, false, "");
  if (!con) return false;
  return con->CheckOnline();
}

}  // namespace

bool TmainForm::SetupConnectionPool() {
  // Keys missing from the file take the pool defaults; a key present with
  // an empty value stays empty.
  const TDBConnectionSettings c = LoadPoolConnection(SettingsFileName());
  const TMyConnectionParams p{c.Database, c.Protocol, c.Server,   c.Port,       c.CharacterSet,
                              c.PageSize, c.UserName, c.Password, c.VendorLib32};

  TConnectionsPool::ReCreateConnectionPool();
  TConnectionsPool::SetConnectionParams(p);
  return !p.Database.empty();
}

bool TmainForm::TestDatabaseConnection() {
  std::string ignored;
  return TestDatabaseConnection(ignored);
}

bool TmainForm::TestDatabaseConnection(std::string& ErrorText) {
  CorvenaDBConnect = false;
  const bool answer = CheckDatabaseConnection(ErrorText);
  CorvenaDBConnect = answer;
  return answer;
}

bool TmainForm::CheckDatabaseConnection(std::string& ErrorText) {
  ErrorText.clear();
  try {
    if (!SetupConnectionPool()) return false;

    bool answer = false;
    bool raised = false;
    try {
      answer = CheckOnlineOnce();
    } catch (const std::exception&) {
      raised = true;
    }
    if (answer) return true;
    // After an error the second attempt starts from a fresh pool; after a
    // plain "had to reconnect" it reuses the connection just revived.
    if (raised) SetupConnectionPool();

    return CheckOnlineOnce();
  } catch (const std::exception& e) {
    ErrorText = e.what();
    return false;
  }
}
