// The local store: schema, migrations, the SQL facility and the two store commands, on real files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "commands/database/migrations.hpp"
#include "lib/facilities/sql/sqlite_store.hpp"
#include "app/host_setup.hpp"
#include "support/test_host.hpp"

namespace orvelle {
namespace {

using command::json;
using commands::database::Migration;
using facilities::sql::SqliteStore;
using testing::call;

// A failed query is recorded as a non-fatal failure and yields an empty array, so the test goes
// on; callers that index [0] count on the query giving at least one row.
json rows(SqliteStore& s, const std::string& q, json values = json::array()) {
  auto r = s.select({q, std::move(values)});
  EXPECT_TRUE(r.ok()) << r.error();
  return r.ok() ? *r : json::array();
}

// Returns void because ASSERT_TRUE needs a plain return. That return leaves only this helper: the
// calling test is marked failed but continues with its next line.
void exec(SqliteStore& s, const std::string& q, json values = json::array()) {
  auto r = s.execute({q, std::move(values)});
  ASSERT_TRUE(r.ok()) << q << ": " << r.error();
}

std::vector<std::string> column_names(SqliteStore& s, const std::string& table) {
  std::vector<std::string> names;
  for (const auto& r : rows(s, "SELECT name FROM pragma_table_info($1) ORDER BY cid", {table}))
    names.push_back(r["name"]);
  return names;
}

class Store : public ::testing::Test {
 protected:
  // Uses the same file under home_ each time, so a second call within a test reopens the first
  // one's data. Passing a shorter list produces a store as an older schema version left it. On
  // failure the error is recorded and null is returned.
  std::unique_ptr<SqliteStore> open(std::span<const Migration> list = commands::database::migrations()) {
    auto s = SqliteStore::open(home_.path() / "store" / "orvelle_local.db", list);
    EXPECT_TRUE(s.ok()) << s.error();
    return s.ok() ? std::move(s.value()) : nullptr;
  }
  // Inserts parents before children, since foreign keys are enforced: chat, message, step, logical
  // table, then the rows that refer to both chat and table. The migration test also runs this on a
  // version 3 store, so it may name only columns that exist there.
  void seed_chat(SqliteStore& s) {
    exec(s, "INSERT INTO chats (id, title, created_at, updated_at) VALUES ('c1', 'Chat', 1, 1)");
    exec(s, "INSERT INTO chat_messages (id, chat_id, type, content, created_at) VALUES ('m1', 'c1', 'text', 'hi', 1)");
    exec(s, "INSERT INTO reasoning_steps (id, message_id, step_order, step_content) VALUES ('s1', 'm1', 0, 'think')");
    // Carries no chat id, which is why this row is expected to outlive the chat.
    exec(s, "INSERT INTO logical_tables (id, table_type, created_at, updated_at) VALUES ('t1', 'table_data', 1, 1)");
    exec(s, "INSERT INTO tables_data (id, table_id, chat_id, name, columns_json, rows_json, created_at) "
            "VALUES ('d1', 't1', 'c1', 'T', '[]', '[]', 1)");
    exec(s, "INSERT INTO verification_results (id, table_id, chat_id, table_name, summary, created_at) "
            "VALUES ('v1', 't1', 'c1', 'T', 'ok', 1)");
    exec(s, "INSERT INTO transactions (id, table_id, chat_id, table_name, sql_query, result_columns_json, "
            "result_rows_json, created_at) VALUES ('x1', 't1', 'c1', 'T', 'select 1', '[]', '[]', 1)");
  }
  // gtest builds a new fixture object for each test, so stores are shared within a test but not
  // between tests.
  testing::TempHome home_;
};

TEST_F(Store, FreshStoreHoldsExactlyTheNineTablesAndTheLedger) {
  auto s = open();
  std::vector<std::string> tables;
  for (const auto& r : rows(*s, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"))
    tables.push_back(r["name"]);
  // The underscore (0x5F) sorts before lowercase letters in SQLite's default binary order, which
  // puts the ledger first.
  EXPECT_EQ(tables, (std::vector<std::string>{"_orvelle_migrations", "chat_messages", "chats", "databases",
                                              "logical_tables", "reasoning_steps", "table_files", "tables_data",
                                              "transactions", "verification_results"}));
  auto ledger = rows(*s, "SELECT version, description FROM _orvelle_migrations ORDER BY version");
  // Fatal on a mismatch, because the next lines index the ledger up to entry 5.
  ASSERT_EQ(ledger.size(), 6u);
  EXPECT_EQ(ledger[5], (json{{"version", 6}, {"description", "drop_notes_and_transcriptions_tables"}}));
  EXPECT_EQ(ledger[0]["description"], "create_databases_and_tables_schema");
  // The last two columns are missing at version 3, where the table has nine; later migrations
  // append them, hence their place after created_at.
  EXPECT_EQ(column_names(*s, "transactions"),
            (std::vector<std::string>{"id", "table_id", "chat_id", "table_name", "sql_query", "result_columns_json",
                                      "result_rows_json", "row_count", "created_at", "output_path", "execution_time"}));
  EXPECT_EQ(column_names(*s, "chat_messages"),
            (std::vector<std::string>{"id", "chat_id", "type", "content", "image_url", "is_user", "timestamp",
                                      "reasoning_progress", "provider", "model_name", "created_at"}));
  // Foreign keys in the declared order: chat before table in transactions, table before chat in tables_data.
  auto fks = rows(*s, "SELECT \"table\" FROM pragma_foreign_key_list('transactions') ORDER BY id DESC");
  // SQLite numbers foreign keys starting from the last one declared, so descending ids restore the
  // declared order.
  EXPECT_EQ(fks, (json::array({{{"table", "chats"}}, {{"table", "logical_tables"}}})));
  auto data_fks = rows(*s, "SELECT \"table\" FROM pragma_foreign_key_list('tables_data') ORDER BY id DESC");
  EXPECT_EQ(data_fks, (json::array({{{"table", "logical_tables"}}, {{"table", "chats"}}})));
  auto indexes = rows(*s, "SELECT count(*) AS n FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%'");
  // The name filter leaves out the sqlite_autoindex entries that SQLite creates itself for PRIMARY
  // KEY and UNIQUE constraints.
  EXPECT_EQ(indexes[0]["n"], 19);
  EXPECT_EQ(rows(*s, "PRAGMA journal_mode")[0]["journal_mode"], "wal");
  // Unlike WAL mode, which is stored in the file, this setting belongs to the connection and must
  // be made on each open; without it the cascades would not run.
  EXPECT_EQ(rows(*s, "PRAGMA foreign_keys")[0]["foreign_keys"], 1);
}

// NULL passes because SQLite rejects a row only when the CHECK expression is false, and a
// comparison with NULL is neither true nor false.
TEST_F(Store, ProviderCheckRefusesUnknownNamesAndAcceptsNull) {
  auto s = open();
  exec(*s, "INSERT INTO chats (id, title, created_at, updated_at) VALUES ('c1', 'Chat', 1, 1)");
  const char* insert = "INSERT INTO chat_messages (id, chat_id, type, content, provider, created_at) VALUES ($1, 'c1', 't', 'c', $2, 1)";
  for (const char* ok : {"gemini", "openai", "groq", "orvelle"}) exec(*s, insert, {std::string("m-") + ok, ok});
  exec(*s, insert, {"m-null", nullptr});
  // Calls execute directly, since the exec helper would turn the expected refusal into a test
  // failure.
  auto refused = s->execute({insert, {"m-bad", "anthropic"}});
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("CHECK constraint failed"), std::string::npos);
}

TEST_F(Store, DeletingAChatCascadesButKeepsLogicalTables) {
  auto s = open();
  seed_chat(*s);
  // One DELETE has to travel two levels: the seeded step refers only to message m1, so it goes
  // when the cascade from the chat removes that message.
  exec(*s, "DELETE FROM chats WHERE id = 'c1'");
  for (const char* table : {"chat_messages", "reasoning_steps", "tables_data", "verification_results", "transactions"})
    EXPECT_EQ(rows(*s, std::string("SELECT count(*) AS n FROM ") + table)[0]["n"], 0) << table;
  EXPECT_EQ(rows(*s, "SELECT count(*) AS n FROM logical_tables")[0]["n"], 1);
}

TEST_F(Store, OlderStoreMigratesKeepingItsRows) {
  auto all = commands::database::migrations();
  {
    // Applies versions 1 to 3 only. The enclosing block closes this store before the full list is
    // opened on the same file.
    auto v3 = open(all.subspan(0, 3));
    // The notes table still exists at version 3; a later migration drops it, so this row is the
    // one that is not kept.
    exec(*v3, "INSERT INTO notes (id, title, content, created_at, updated_at) VALUES ('n', 't', 'c', 1, 1)");
    seed_chat(*v3);
    EXPECT_EQ(column_names(*v3, "transactions").size(), 9u);
  }
  auto s = open();
  // Three versions were already in the ledger, so this open adds the other three.
  EXPECT_EQ(rows(*s, "SELECT count(*) AS n FROM _orvelle_migrations")[0]["n"], 6);
  EXPECT_EQ(rows(*s, "SELECT count(*) AS n FROM chat_messages")[0]["n"], 1);
  EXPECT_EQ(rows(*s, "SELECT output_path, execution_time FROM transactions")[0],
            (json{{"output_path", nullptr}, {"execution_time", nullptr}}));
  EXPECT_TRUE(rows(*s, "SELECT name FROM sqlite_master WHERE name IN ('notes', 'transcriptions')").empty());
  // Opening again applies nothing twice.
  s.reset();
  // The reset above matters: assigning directly would open the new store while the old one still
  // held the file.
  s = open();
  EXPECT_EQ(rows(*s, "SELECT count(*) AS n FROM _orvelle_migrations")[0]["n"], 6);
}

// Each migration must commit together with its ledger row. Version 1 must not run again on the
// second open, as its CREATE TABLE a would fail on the existing table, and version 2 must leave no
// trace of b for the same reason.
TEST_F(Store, FailingMigrationKeepsTheEarlierVersions) {
  std::vector<Migration> list = {
      {1, "first", "CREATE TABLE a (x INTEGER);"},
      {2, "broken", "CREATE TABLE b (y INTEGER); INSERT INTO nowhere VALUES (1);"},
      {3, "third", "CREATE TABLE c (z INTEGER);"},
  };
  auto s = SqliteStore::open(home_.path() / "f.db", list);
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.error().find("migration 2 (broken) failed: no such table: nowhere"), std::string::npos) << s.error();
  // Same version and description with SQL that can succeed, so the second open resumes at version
  // 2 and goes on to 3.
  list[1].sql = "CREATE TABLE b (y INTEGER);";
  auto fixed = SqliteStore::open(home_.path() / "f.db", list);
  ASSERT_TRUE(fixed.ok()) << fixed.error();
  auto applied = rows(**fixed, "SELECT version FROM _orvelle_migrations ORDER BY version");
  EXPECT_EQ(applied, (json::array({{{"version", 1}}, {{"version", 2}}, {{"version", 3}}})));
  // Version 2's half (table b created before the failure) was rolled back, then created once.
  EXPECT_EQ(rows(**fixed, "SELECT count(*) AS n FROM sqlite_master WHERE name = 'b'")[0]["n"], 1);
}

// Covers value conversion both ways, then the refusals. Each bad blob byte would pass under a
// careless cast: 256 becomes 0 and -1 becomes 255 in eight bits, 4294967297 (2^32 + 1) becomes 1
// in 32 bits, and 1.5 truncates to 1.
TEST_F(Store, PlaceholdersBindEveryKindOfValue) {
  auto s = open();
  exec(*s, "CREATE TABLE kinds (t TEXT, i INTEGER, r REAL, n TEXT, b BLOB, j TEXT)");
  // 9007199254740993 is 2^53 + 1, which a double cannot hold; a detour through one would return
  // ...992. An object with the $blob key is bound as bytes, while the other object is stored as
  // its JSON text.
  auto w = s->execute({"INSERT INTO kinds VALUES ($1, $2, $3, $4, $5, $6)",
                       {"text", 9007199254740993LL, 2.5, nullptr, {{"$blob", {0, 1, 255}}}, {{"a", 1}}}});
  ASSERT_TRUE(w.ok()) << w.error();
  EXPECT_EQ((*w)["rowsAffected"], 1);
  EXPECT_EQ((*w)["lastInsertId"], 1);
  auto r = rows(*s, "SELECT * FROM kinds");
  // The blob returns in its tagged form, but j returns as a string: the column holds text, and
  // nothing marks it as JSON to be parsed.
  EXPECT_EQ(r[0], (json{{"t", "text"}, {"i", 9007199254740993LL}, {"r", 2.5}, {"n", nullptr},
                        {"b", {{"$blob", {0, 1, 255}}}}, {"j", R"({"a":1})"}}));
  // Numbered placeholders bind by number, not by order of appearance, and may repeat.
  auto swapped = rows(*s, "SELECT $2 AS second, $1 AS first, $2 || $2 AS twice", {"one", "two"});
  EXPECT_EQ(swapped[0], (json{{"second", "two"}, {"first", "one"}, {"twice", "twotwo"}}));
  // SQLite would read an unbound parameter as NULL, so the store has to detect the missing value
  // itself.
  EXPECT_EQ(s->select({"SELECT $3", {1}}).error(), "no value for placeholder $3");
  EXPECT_EQ(s->select({"SELECT :name", {1}}).error(), "only numbered placeholders ($1, $2, ...) are supported");
  EXPECT_FALSE(s->select({"SELEC nonsense", json::array()}).ok());
  // SQLite prepares empty text without an error and gives no statement, so this failure too must
  // come from the store.
  EXPECT_FALSE(s->select({"", json::array()}).ok());
  // Bytes out of range, also where a narrower reading would wrap them into range.
  for (json byte : {json(256), json(-1), json(4294967297LL), json(18446744073709551615ULL), json(1.5)})
    EXPECT_EQ(s->execute({"INSERT INTO kinds (b) VALUES ($1)", {{{"$blob", {byte}}}}}).error(), "a blob holds bytes 0 to 255") << byte;
  // One statement per call: a second one is refused, not skipped; a final ";" or comment is fine.
  EXPECT_EQ(s->execute({"INSERT INTO kinds (t) VALUES ('x'); DELETE FROM kinds", json::array()}).error(),
            "only one statement at a time is supported");
  // Still only the first row: the refusal came before the INSERT ran, and none of the bad blobs
  // was stored. Running the first statement alone would have given 2.
  EXPECT_EQ(rows(*s, "SELECT count(*) AS n FROM kinds")[0]["n"], 1);
  EXPECT_TRUE(s->execute({"INSERT INTO kinds (t) VALUES ('y'); -- done\n", json::array()}).ok());
  EXPECT_EQ(rows(*s, "SELECT count(*) AS n FROM kinds")[0]["n"], 2);
}

TEST_F(Store, HostileValuesRoundTripUnchanged) {
  auto s = open();
  exec(*s, "INSERT INTO chats (id, title, created_at, updated_at) VALUES ('c1', 'Chat', 1, 1)");
  // The explicit length 10 (3 + 1 + 6) is needed because building the string from a bare literal
  // would stop at the NUL. The long value is 10 MiB.
  std::vector<std::string> values = {"'; DROP TABLE chats; --", "quote \" and ' and \\ backslash",
                                     std::string("nul\0inside", 10), std::string(10 * 1024 * 1024, 'z'),
                                     "emoji 😀 and \u2028 separator"};
  for (size_t i = 0; i < values.size(); ++i)
    exec(*s, "INSERT INTO chat_messages (id, chat_id, type, content, created_at) VALUES ($1, 'c1', 't', $2, 1)",
         {"m" + std::to_string(i), values[i]});
  // Text order equals insertion order only while the ids have one digit; with more than ten
  // values, m10 would sort before m2.
  auto back = rows(*s, "SELECT content FROM chat_messages ORDER BY id");
  ASSERT_EQ(back.size(), values.size());
  for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(back[i]["content"].get<std::string>(), values[i]) << i;
  EXPECT_EQ(rows(*s, "SELECT count(*) AS n FROM chats")[0]["n"], 1);
}

TEST_F(Store, TransactionIsAllOrNothing) {
  auto s = open();
  exec(*s, "INSERT INTO chats (id, title, created_at, updated_at) VALUES ('c1', 'Chat', 1, 1)");
  const char* msg = "INSERT INTO chat_messages (id, chat_id, type, content, created_at) VALUES ($1, 'c1', 't', 'c', 1)";
  const char* step = "INSERT INTO reasoning_steps (id, message_id, step_order, step_content) VALUES ($1, $2, $3, 's')";
  // The first two statements succeed and the third repeats the key s1, so there is real work to
  // undo when it fails.
  auto failed = s->transaction({{msg, {"m1"}}, {step, {"s1", "m1", 0}}, {step, {"s1", "m1", 1}}});  // duplicate id
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(rows(*s, "SELECT count(*) AS n FROM chat_messages")[0]["n"], 0);
  EXPECT_EQ(rows(*s, "SELECT count(*) AS n FROM reasoning_steps")[0]["n"], 0);
  // Reuses m1 and s1, which would collide if the failed attempt had left either row behind.
  auto done = s->transaction({{msg, {"m1"}}, {step, {"s1", "m1", 0}}, {step, {"s2", "m1", 1}}});
  ASSERT_TRUE(done.ok()) << done.error();
  // One result for each statement in the batch.
  EXPECT_EQ(done->size(), 3u);
  EXPECT_EQ(rows(*s, "SELECT count(*) AS n FROM reasoning_steps")[0]["n"], 2);
}

// A child process commits batches without end and reports each one through a pipe; the parent
// kills it, reopens the store and compares the rows with the last report. SIGKILL cannot be
// caught, so the child gets no chance to close or flush anything.
TEST_F(Store, SurvivesTheWriterBeingKilledMidStream) {
  // Must match the path open() uses, as the child opens the file itself. The short open below
  // migrates the store and closes it before the fork, because an SQLite connection must not be
  // carried across one.
  auto file = home_.path() / "store" / "orvelle_local.db";
  { open(); }
  int pipefd[2];
  ASSERT_EQ(::pipe(pipefd), 0);
  pid_t child = ::fork();
  // The child leaves through _exit, so it never returns into gtest or runs the exit handlers
  // copied from the parent.
  if (child == 0) {
    ::close(pipefd[0]);
    auto s = SqliteStore::open(file, commands::database::migrations());
    if (!s) ::_exit(2);
    (*s)->execute({"INSERT INTO chats (id, title, created_at, updated_at) VALUES ('c', 'C', 1, 1)", json::array()});
    for (int i = 0;; ++i) {
      // One message and its five steps form a batch, so a transaction that landed in part would
      // show up as a message with fewer steps.
      std::vector<facilities::sql::Statement> batch = {
          {"INSERT INTO chat_messages (id, chat_id, type, content, created_at) VALUES ($1, 'c', 't', $2, 1)",
           {"m" + std::to_string(i), std::string(2000, 'x')}}};
      for (int k = 0; k < 5; ++k)
        batch.push_back({"INSERT INTO reasoning_steps (id, message_id, step_order, step_content) VALUES ($1, $2, $3, 's')",
                         {"s" + std::to_string(i) + "-" + std::to_string(k), "m" + std::to_string(i), k}});
      if (!(*s)->transaction(batch)) ::_exit(3);
      // Sent only after the commit returned, which makes each number a lower bound on what the
      // file must hold: batch i = 0 reports 1.
      int committed = i + 1;
      if (::write(pipefd[1], &committed, sizeof committed) != sizeof committed) ::_exit(4);
    }
  }
  ::close(pipefd[1]);
  // The parent closed its own write end above; otherwise the reads would never see end of file
  // once the child is gone. After the kill, the second loop drains reports still in the pipe, so
  // committed ends as the last one sent.
  int committed = 0, n;
  while (committed < 300 && ::read(pipefd[0], &n, sizeof n) == sizeof n) committed = n;
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  while (::read(pipefd[0], &n, sizeof n) == sizeof n) committed = n;
  ::close(pipefd[0]);
  // Also catches a child that exited early: its end of the pipe closes, the first loop stops, and
  // the count falls short.
  ASSERT_GE(committed, 300);

  // The first open after the kill, where SQLite has to recover from the WAL the child left.
  auto s = open();
  EXPECT_EQ(rows(*s, "PRAGMA integrity_check")[0]["integrity_check"], "ok");
  auto messages = rows(*s, "SELECT count(*) AS n FROM chat_messages")[0]["n"].get<int>();
  // Not an equality, because the kill can land between a commit and its report: 301 messages may
  // be stored when the last number read is 300.
  EXPECT_GE(messages, committed);
  // No message without all five of its steps: each transaction landed whole or not at all.
  auto partial = rows(*s, "SELECT count(*) AS n FROM chat_messages m WHERE "
                          "(SELECT count(*) FROM reasoning_steps r WHERE r.message_id = m.id) != 5");
  EXPECT_EQ(partial[0]["n"], 0);
}

TEST(StoreCommands, PathAndDeletionThroughTheRealCommandsAndFacility) {
  testing::TempHome home;
  // The home must be set up before the host, whose database path, log and key file are all looked
  // for under it.
  auto host = make_host({}).value();
  auto path = call(host->commands(), "get_database_path", json::object());
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(*path, (home.data_dir() / "orvelle_local.db").string());

  // The store is opened and migrated on the blocking pool at start-up; a load waits for that same open.
  auto& sql = host->facilities();
  // This string is the connection's name in every sql call; it is matched as a name, and sql:load
  // returns it.
  const json db = "sqlite:orvelle_local.db";
  EXPECT_EQ(*call(sql, "sql:load", {{"db", db}}), db);
  EXPECT_TRUE(std::filesystem::exists(path->get<std::string>()));
  // $3 appears twice, so the single value 5 fills both created_at and updated_at.
  auto written = call(sql, "sql:execute", {{"db", db}, {"query", "INSERT INTO chats (id, title, created_at, updated_at) VALUES ($1, $2, $3, $3)"},
                                           {"values", {"c1", "Title", 5}}});
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ((*written)["rowsAffected"], 1);
  auto read = call(sql, "sql:select", {{"db", db}, {"query", "SELECT id, title FROM chats"}, {"values", json::array()}});
  EXPECT_EQ(*read, (json::array({{{"id", "c1"}, {"title", "Title"}}})));
  // A path to another file is answered as an unknown connection and not opened.
  EXPECT_EQ(call(sql, "sql:load", {{"db", "sqlite:/etc/passwd"}}).error(), "unknown database connection: sqlite:/etc/passwd");

  // Deleting with the connection still open closes it first; a second deletion is a success.
  ASSERT_TRUE(call(host->commands(), "delete_database", json::object()).ok());
  EXPECT_FALSE(std::filesystem::exists(path->get<std::string>()));
  EXPECT_FALSE(std::filesystem::exists(path->get<std::string>() + "-wal"));
  EXPECT_TRUE(call(host->commands(), "delete_database", json::object()).ok());
  // The path is reported the same whether or not the file exists.
  EXPECT_EQ(*call(host->commands(), "get_database_path", json::object()), *path);
  // A query after the deletion does not reopen the store by itself; sql:load has to come first.
  EXPECT_EQ(call(sql, "sql:select", {{"db", db}, {"query", "SELECT 1"}}).error(), "database sqlite:orvelle_local.db is not loaded");

  // Loading again builds a fresh store with every migration.
  ASSERT_TRUE(call(sql, "sql:load", {{"db", db}}).ok());
  // The values entry can be left out when a query has no placeholders. Zero chats shows that c1
  // went with the old file.
  EXPECT_EQ(call(sql, "sql:select", {{"db", db}, {"query", "SELECT count(*) AS n FROM chats"}})->at(0)["n"], 0);
  EXPECT_EQ(call(sql, "sql:select", {{"db", db}, {"query", "SELECT count(*) AS n FROM _orvelle_migrations"}})->at(0)["n"], 6);
  EXPECT_EQ(*call(sql, "sql:close", {{"db", db}}), true);
  std::string log = testing::read_file(home.data_dir() / "logs" / "Orvelle.log");
  EXPECT_NE(log.find("[INFO][orvelle_lib::commands::database] Database migrations loaded: connection='sqlite:orvelle_local.db', "
                     "total=6, latest=version 6 (drop_notes_and_transcriptions_tables)"),
            std::string::npos);
  EXPECT_NE(log.find("[INFO][orvelle_lib::commands::database] Database path: " + path->get<std::string>()), std::string::npos);
  // The leading bracket and the trailing newline pin the whole message, so a line with extra text
  // after it would not match.
  EXPECT_NE(log.find("] Database file deleted successfully\n"), std::string::npos);
  EXPECT_NE(log.find("] Database deletion completed\n"), std::string::npos);
}

TEST(Secrets, ProtectedValuesAreNeverPlainAndOpenOnlyWithTheKey) {
  testing::TempHome home;
  auto host = make_host({}).value();
  auto sealed = call(host->facilities(), "secrets:protect", {{"value", "hunter2"}});
  ASSERT_TRUE(sealed.ok()) << sealed.error();
  // Searches the sealed text for the plain value, so that a prefix put in front of it would not be
  // enough to pass.
  EXPECT_EQ(sealed->get<std::string>().find("hunter2"), std::string::npos);
  EXPECT_TRUE(sealed->get<std::string>().starts_with("v1:"));
  EXPECT_EQ(*call(host->facilities(), "secrets:unprotect", {{"value", *sealed}}), "hunter2");
  // The right prefix does not suffice: a payload that protect did not produce must be an error,
  // not an empty or garbled value.
  EXPECT_FALSE(call(host->facilities(), "secrets:unprotect", {{"value", "v1:AAAA"}}).ok());
  // The mask drops the setuid, setgid and sticky bits; what remains must be exactly 0600, with
  // nothing for group or others.
  EXPECT_EQ(std::filesystem::status(home.data_dir() / "secret.key").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace
}  // namespace orvelle
