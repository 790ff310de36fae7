// File: migrate.h — `tavobook migrate`: copies a whole site, every guestbook
// and message, from one store to another (SQLite to MariaDB, or any other
// pair of the engines the site speaks).
//
// Rows keep their ids and every column. The source is read in one snapshot
// (the site may go on serving; what it writes after the start is not
// copied); the target must hold no guestbook and no message. Rows go in by
// id in batches, each batch one transaction, so the target's triggers keep
// its message counts and page versions, and new ids continue after the
// highest id the source ever handed out.
//
// A value that a number column of the target cannot hold (SQLite keeps a
// text such as "abc" in an integer column; MariaDB refuses it) is stored as
// NULL, and every such value is counted and reported at the end.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

namespace tb::cli {

struct MigrateOptions {
  std::string from, to;       // connection strings: "sqlite:PATH", "mariadb://..."
  std::int64_t batch = 1000;  // rows per transaction
};

// Copies the site, writes progress and the values it had to drop to `err`
// and a one-line summary to `out`. Returns the exit status: 0 copied, 1 a
// store failed or the target is not empty, 2 a request it will not carry
// out (a missing source file).
// Example: RunMigrate({.from = "sqlite:data/tavobook.db",
//                      .to = "mariadb://tavobook:secret@127.0.0.1/tavobook"}, out, err);
int RunMigrate(const MigrateOptions& options, std::ostream& out, std::ostream& err);

}  // namespace tb::cli
