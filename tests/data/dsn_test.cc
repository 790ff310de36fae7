#include <gtest/gtest.h>

#include "data/error.h"
#include "data/mariadb_engine.h"

namespace tb::data {
namespace {

// Where a connection string points: user, password, host, port, database;
// "error" for one refused, "" for one of another engine.
TEST(MariaTargetTest, ReadsEachPart) {
  const struct {
    std::string_view dsn, want;
  } cases[] = {
      {"mariadb://tb:secret@db.example:3307/site", "tb|secret|db.example|3307|site"},
      {"MariaDB://tb@db.example/site", "tb||db.example|3306|site"},
      {"mariadb://tb:p%40ss%3Aw%2F@h/site", "tb|p@ss:w/|h|3306|site"},
      {"mariadb://a:b@c@h/site", "a|b@c|h|3306|site"},
      {"mariadb:///site", "||127.0.0.1|3306|site"},
      {"mariadb://tb@h:99999/site", "error"},
      {"mariadb://tb@h:33x/site", "error"},
      {"mariadb://tb@h:/site", "error"},
      {"mariadb://tb@h", "error"},
      {"mariadb://tb@h/", "error"},
      {"sqlite:site.db", ""},
  };
  for (const auto& c : cases) {
    std::string got;
    try {
      if (auto t = MariaTargetOf(c.dsn)) {
        got = t->user + "|" + t->password + "|" + t->host + "|" +
              std::to_string(t->port) + "|" + t->database;
      }
    } catch (const Error&) {
      got = "error";
    }
    EXPECT_EQ(got, c.want) << c.dsn;
  }
}

}  // namespace
}  // namespace tb::data
