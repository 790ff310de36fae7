// File: mariadb_engine.h — the MariaDB engine behind connection strings of
// the form "mariadb://USER:PASSWORD@HOST:PORT/DATABASE" (user and password
// percent-encoded where they hold ":", "@" or "/"; the port defaults to
// 3306), or "mariadb://USER:PASSWORD@localhost/DATABASE?socket=PATH" for a
// server on the same machine through its Unix socket, which costs each
// statement less than a TCP connection. Several servers can share one such
// store.
//
// Each handle is one client connection in utf8mb4 with the SQL modes that
// make the site's SQL text mean what it means on SQLite (no backslash
// escapes in literals, "||" joins texts, strict about what fits a column).
// The tables are created when missing. The server must run with
// lower_case_table_names=1; a handle refuses to open otherwise.
//
// A Transaction takes the store's one write lock (a named lock of the
// server) for its whole length, as SQLite's "begin immediate" does, so a
// read inside it sees what no other writer changes before the commit, on
// whichever server the other writer runs. Taking the lock goes with the
// transaction's first statement, and writes run by RunLater with the
// commit, as one text with their values written in, so that the lock is
// held for few round trips.
//
// Idle handles are kept per connection string; one idle for a while is
// checked with a ping before it is lent again, and a handle whose
// connection broke is dropped, so the next request connects afresh.
//
// Example:
//   MariaPool pool(std::chrono::milliseconds(2000));
//   auto db = pool.Acquire("mariadb://tavobook:secret@127.0.0.1:3306/tavobook");
//   db->Run("select counter from user where name = ?", {Value("abc")});
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "data/engine.h"

namespace tb::data {

// The connection string with its password, if any, written as "***", for
// messages and logs. Example: WithoutPassword("mariadb://u:pw@h/db") ==
// "mariadb://u:***@h/db".
std::string WithoutPassword(std::string_view dsn);

// Where a "mariadb://" connection string points; nullopt for others, and
// Error for one that names no database.
struct MariaTarget {
  std::string user, password, host, database;
  unsigned port = 3306;
  std::string socket;  // a Unix socket's path, in place of the host's port
};
std::optional<MariaTarget> MariaTargetOf(std::string_view dsn);
// Whether the connection string is of a MariaDB store ("mariadb://...").
bool IsMariaDsn(std::string_view dsn);

class MariaPool final : public EngineSource {
 public:
  // `query_timeout`: how long one statement may run or wait for a lock; zero
  // for the default wait of 10 s.
  explicit MariaPool(std::chrono::milliseconds query_timeout = {});
  ~MariaPool() override;
  MariaPool(const MariaPool&) = delete;
  MariaPool& operator=(const MariaPool&) = delete;

  std::shared_ptr<Engine> Acquire(std::string_view dsn) override;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace tb::data
