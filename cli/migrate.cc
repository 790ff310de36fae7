// The copy reads the source by id, `batch` rows at a time, inside one read
// snapshot, and writes each batch in one transaction of multi-row inserts
// with bound values: a dozen statements per thousand rows, so a million
// messages go into MariaDB in a minute or so, each batch with its search
// index rows. Into SQLite the target's trigram index, filled by its
// triggers, costs most of the time.
#include "cli/migrate.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <map>
#include <ostream>
#include <string_view>
#include <vector>

#include "data/error.h"
#include "data/mariadb_engine.h"
#include "data/schema.h"
#include "data/store_pool.h"
#include "host/ascii.h"

namespace tb::cli {
namespace {

struct Table {
  std::string_view name, noun;
};
// Guestbooks first, as the site itself registers a guestbook before its
// messages.
constexpr std::array<Table, 2> kTables = {
    {{"user", "guestbooks"}, {"liuyan", "messages"}}};

// Bound values per insert statement: far below either engine's limit.
constexpr std::size_t kValuesPerInsert = 2000;
// Without a terminal, a progress line every this many rows.
constexpr std::int64_t kProgressEvery = 100000;

// What a column of the target holds: anything (SQLite, texts), whole
// numbers, or numbers.
enum class Holds { kAnything, kWhole, kNumber };

// One side of the copy.
struct Store {
  std::string dsn;
  bool maria = false;
  std::shared_ptr<data::Engine> db;

  std::int64_t Count(std::string_view sql) {
    const data::Result r = db->Run(sql);
    return r.rows.empty() ? 0 : r.rows[0][0].Whole().value_or(0);
  }
  // The highest id the table has handed out, its deleted rows included.
  std::int64_t Issued(std::string_view table) {
    const data::Result r =
        maria ? db->Run(
                    "select auto_increment - 1 from information_schema.tables "
                    "where table_schema = database() and table_name = ?",
                    {table})
              : db->Run("select seq from sqlite_sequence where name = ?", {table});
    return r.rows.empty() ? 0 : r.rows[0][0].Whole().value_or(0);
  }
};

std::string Quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

// What each of `columns` of the target's `table` holds; Error when the
// target lacks one of them.
std::vector<Holds> TargetColumns(Store& to, std::string_view table,
                                 const std::vector<std::string>& columns) {
  const data::Result have = to.db->Run("select * from " + Quoted(table) + " limit 0");
  for (const std::string& c : columns) {
    if (have.Find(c) < 0) {
      throw data::Error("the target's table " + std::string(table) + " has no column " +
                        c + ": make both stores with the same version of the site");
    }
  }
  std::vector<Holds> holds(columns.size(), Holds::kAnything);
  if (!to.maria) return holds;  // SQLite keeps any value in any column
  const data::Result types = to.db->Run(
      "select column_name, data_type from information_schema.columns "
      "where table_schema = database() and table_name = ?",
      {table});
  constexpr std::array<std::string_view, 5> kWhole = {"tinyint", "smallint", "mediumint",
                                                      "int", "bigint"};
  constexpr std::array<std::string_view, 3> kNumber = {"decimal", "float", "double"};
  for (const data::Row& row : types.rows) {
    const auto at = std::find_if(columns.begin(), columns.end(), [&](const auto& c) {
      return host::EqualsIgnoreCase(c, row[0].Text());
    });
    if (at == columns.end()) continue;
    const std::string type = row[1].Text();
    Holds& h = holds[at - columns.begin()];
    if (std::find(kWhole.begin(), kWhole.end(), type) != kWhole.end()) h = Holds::kWhole;
    if (std::find(kNumber.begin(), kNumber.end(), type) != kNumber.end()) {
      h = Holds::kNumber;
    }
  }
  return holds;
}

// The value as a column that holds `holds` stores it; nullopt when it cannot.
std::optional<Value> Fit(const Value& v, Holds holds) {
  if (holds == Holds::kAnything || v.IsEmpty()) return v;
  if (holds == Holds::kWhole) {
    if (auto whole = v.Whole()) return Value(*whole);
    return std::nullopt;
  }
  if (auto number = v.Number()) return Value(*number);
  return std::nullopt;
}

// Values stored as NULL, per "table.column".
struct Dropped {
  std::int64_t count = 0;
  std::string first_id;
};
using DroppedValues = std::map<std::string, Dropped>;

class Progress {
 public:
  Progress(std::ostream& err, std::string_view noun, std::int64_t total)
      : err_(err), noun_(noun), total_(total), terminal_(isatty(STDERR_FILENO) == 1) {}
  // Rewrites the line on a terminal; elsewhere prints one every
  // kProgressEvery rows and at the end.
  void Show(std::int64_t copied) {
    if (terminal_) {
      err_ << "\rcopied " << copied << " of " << total_ << " " << noun_ << std::flush;
      if (copied == total_) err_ << "\n";
    } else if (copied >= next_ || copied == total_) {
      err_ << "copied " << copied << " of " << total_ << " " << noun_ << std::endl;
      next_ = copied + kProgressEvery;
    }
  }

 private:
  std::ostream& err_;
  std::string_view noun_;
  std::int64_t total_, next_ = kProgressEvery;
  bool terminal_;
};

// Rows for one table of the target, values in `columns` order.
struct Insert {
  std::string table;
  std::vector<std::string> columns;
  std::vector<data::Row> rows;
};

// Writes the inserts in one transaction, in multi-row statements.
void InsertBatch(Store& to, const std::vector<Insert>& inserts) {
  to.db->Begin();
  try {
    for (const Insert& insert : inserts) {
      const std::size_t width = insert.columns.size();
      std::string column_list, one_row = "(";
      for (std::size_t i = 0; i < width; ++i) {
        column_list += (i ? "," : "") + Quoted(insert.columns[i]);
        one_row += i ? ",?" : "?";
      }
      data::RunRows(
          *to.db, "insert into " + Quoted(insert.table) + "(" + column_list + ") values ",
          one_row + ")", "", insert.rows,
          std::max<std::size_t>(1, kValuesPerInsert / width));
    }
    to.db->Commit();
  } catch (...) {
    try {
      to.db->Rollback();
    } catch (const data::Error&) {
      // The failed statement may have ended the transaction already.
    }
    throw;
  }
}

// The search index rows of MariaDB's `liuyan_gram` for messages `rows`
// (values in `columns` order), as its triggers would write them.
Insert GramRows(const std::vector<std::string>& columns,
                const std::vector<data::Row>& rows) {
  auto at = [&](std::string_view name) {
    return std::find_if(columns.begin(), columns.end(),
                        [&](const auto& c) { return host::EqualsIgnoreCase(c, name); }) -
           columns.begin();
  };
  const std::array<std::ptrdiff_t, 5> field = {at("id"), at("subject"), at("message"),
                                               at("guestname"), at("email")};
  auto text = [&](const data::Row& row, int i) {
    return field[i] < static_cast<std::ptrdiff_t>(row.size()) ? row[field[i]].Text()
                                                              : std::string();
  };
  Insert grams{"liuyan_gram", {"id", "grams"}, {}};
  for (const data::Row& row : rows) {
    grams.rows.push_back(
        {row[field[0]], Value(data::MariaGrams(text(row, 1), text(row, 2), text(row, 3),
                                               text(row, 4)))});
  }
  return grams;
}

// Copies every row of `table`, `batch` at a time; returns how many.
std::int64_t CopyTable(Store& from, Store& to, const Table& table, std::int64_t batch,
                       DroppedValues& dropped, std::ostream& err) {
  const std::vector<std::string> columns =
      from.db->Run("select * from " + Quoted(table.name) + " limit 0").columns;
  const auto id_at = std::find_if(columns.begin(), columns.end(), [](const auto& c) {
    return host::EqualsIgnoreCase(c, "id");
  });
  if (id_at == columns.end()) {
    throw data::Error("the source's table " + std::string(table.name) + " has no id");
  }
  const std::size_t id = id_at - columns.begin();
  const std::vector<Holds> holds = TargetColumns(to, table.name, columns);
  std::string column_list;
  for (const std::string& c : columns)
    column_list += (column_list.empty() ? "" : ",") + Quoted(c);
  // Into MariaDB the messages' search index rows go with them, cut here,
  // which is faster by far than the triggers' SQL (see RunMigrate).
  const bool index_here = to.maria && table.name == "liuyan";
  // Two texts rather than one with "or": the engines walk the primary key
  // only for a plain range.
  const std::string select = "select " + column_list + " from " + Quoted(table.name);
  const std::string first = select + " order by id limit ?";
  const std::string next = select + " where id > ? order by id limit ?";

  const std::int64_t total = from.Count("select count(*) from " + Quoted(table.name));
  Progress progress(err, table.noun, total);
  std::int64_t copied = 0;
  Value last_id;
  for (;;) {
    std::vector<data::Row> rows =
        (last_id.IsEmpty() ? from.db->Run(first, {batch})
                           : from.db->Run(next, {last_id, batch}))
            .rows;
    if (rows.empty()) break;
    for (data::Row& row : rows) {
      for (std::size_t i = 0; i < row.size(); ++i) {
        if (auto fitted = Fit(row[i], holds[i])) {
          row[i] = std::move(*fitted);
          continue;
        }
        Dropped& d = dropped[std::string(table.name) + "." + columns[i]];
        if (d.count++ == 0) d.first_id = row[id].Text();
        row[i] = Value();
      }
    }
    std::vector<Insert> inserts = {{std::string(table.name), columns, std::move(rows)}};
    if (index_here) inserts.push_back(GramRows(columns, inserts[0].rows));
    const std::vector<data::Row>& batch_rows = inserts[0].rows;
    try {
      InsertBatch(to, inserts);
    } catch (const data::Error& e) {
      throw data::Error(std::string(e.what()) + " (copying " + std::string(table.noun) +
                        " with ids " + batch_rows.front()[id].Text() + " to " +
                        batch_rows.back()[id].Text() + ")");
    }
    last_id = batch_rows.back()[id];
    copied += static_cast<std::int64_t>(batch_rows.size());
    progress.Show(copied);
  }
  if (copied == 0) progress.Show(0);
  // New rows of the target continue after every id the source handed out.
  const std::int64_t issued = from.Issued(table.name);
  if (issued > to.Count("select coalesce(max(id), 0) from " + Quoted(table.name))) {
    if (to.maria) {
      to.db->Run("alter table " + Quoted(table.name) +
                 " auto_increment = " + std::to_string(issued + 1));
    } else {
      to.db->Run("delete from sqlite_sequence where name = ?", {table.name});
      to.db->Run("insert into sqlite_sequence(name, seq) values (?, ?)",
                 {table.name, issued});
    }
  }
  return copied;
}

// Opens one side; nullopt (with the complaint written) for a connection
// string of no engine, or a source file that is not there.
std::optional<Store> Open(data::StorePool& pool, const std::string& dsn, bool source,
                          std::ostream& err) {
  Store store;
  store.dsn = dsn;
  const auto path = data::SqlitePath(dsn);
  try {
    store.maria = data::MariaTargetOf(dsn).has_value();
  } catch (const data::Error& e) {
    err << "migrate: " << e.what() << "\n";
    return std::nullopt;
  }
  if (!path && !store.maria) {
    err << "migrate: " << data::WithoutPassword(dsn)
        << " is not a connection string: sqlite:PATH or "
           "mariadb://USER:PASSWORD@HOST:PORT/DATABASE\n";
    return std::nullopt;
  }
  std::error_code ec;
  if (source && path && !std::filesystem::is_regular_file(*path, ec)) {
    err << "migrate: no SQLite store at " << *path << "\n";
    return std::nullopt;
  }
  store.db = pool.Acquire(dsn);
  return store;
}

}  // namespace

int RunMigrate(const MigrateOptions& options, std::ostream& out, std::ostream& err) {
  if (options.batch < 1) {
    err << "migrate: --batch must be at least 1\n";
    return 2;
  }
  const auto started = std::chrono::steady_clock::now();
  try {
    data::StorePool pool;
    std::optional<Store> from = Open(pool, options.from, true, err);
    if (!from) return 2;
    std::optional<Store> to = Open(pool, options.to, false, err);
    if (!to) return 2;
    const std::int64_t books = to->Count("select count(*) from user");
    const std::int64_t messages = to->Count("select count(*) from liuyan");
    if (books > 0 || messages > 0) {
      err << "migrate: the target " << data::WithoutPassword(to->dsn) << " already holds "
          << books << " guestbooks and " << messages
          << " messages; migrate only into an empty store\n";
      return 1;
    }
    // One snapshot for the whole read: the counts and every batch agree.
    if (from->maria) {
      from->db->Run("set transaction isolation level repeatable read");
      from->db->Run("start transaction with consistent snapshot, read only");
    } else {
      from->db->Run("begin");
    }
    DroppedValues dropped;
    std::array<std::int64_t, kTables.size()> copied{};
    try {
      // MariaDB's triggers leave the search index to CopyTable.
      if (to->maria) to->db->Run("set @tavobook_bulk = 1");
      for (std::size_t t = 0; t < kTables.size(); ++t) {
        copied[t] = CopyTable(*from, *to, kTables[t], options.batch, dropped, err);
      }
      if (to->maria) to->db->Run("set @tavobook_bulk = null");
    } catch (const data::Error& e) {
      err << "migrate: " << e.what()
          << "\nmigrate: the target keeps the batches copied so far; empty it before "
             "running again\n";
      return 1;
    }
    from->db->Run("commit");
    for (const auto& [column, d] : dropped) {
      err << "migrate: stored NULL for " << d.count
          << (d.count == 1 ? " value" : " values") << " of " << column
          << " that the target's number column cannot hold (the first in the row with id "
          << d.first_id << ")\n";
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    out << "migrated " << data::WithoutPassword(from->dsn) << " to "
        << data::WithoutPassword(to->dsn) << ": " << copied[0] << " guestbooks, "
        << copied[1] << " messages in " << took.count() << " s" << std::endl;
    return 0;
  } catch (const data::Error& e) {
    err << "migrate: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace tb::cli
