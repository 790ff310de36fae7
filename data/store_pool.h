// File: store_pool.h — one source of handles for every engine the site
// speaks: "sqlite:PATH" goes to SQLite, "mariadb://..." to MariaDB.
//
// Example:
//   StorePool stores(std::chrono::milliseconds(2000));
//   data::Connection conn(stores);
//   conn.Open("mariadb://tavobook:secret@127.0.0.1/tavobook");
#pragma once

#include <chrono>

#include "data/mariadb_engine.h"
#include "data/sqlite_engine.h"

namespace tb::data {

class StorePool final : public EngineSource {
 public:
  // `query_timeout`: how long one statement may run or wait for a lock; zero
  // for no limit of the site's own.
  explicit StorePool(std::chrono::milliseconds query_timeout = {})
      : sqlite_(query_timeout), mariadb_(query_timeout) {}

  // Error for a connection string of no known engine.
  std::shared_ptr<Engine> Acquire(std::string_view dsn) override;

  SqlitePool& sqlite() { return sqlite_; }

 private:
  SqlitePool sqlite_;
  MariaPool mariadb_;
};

}  // namespace tb::data
