// Store benchmark: chat messages with their reasoning steps written through the SQL facility, one
// transaction per message, and a chat of 1,000 messages listed. Prints microseconds per operation and
// writes the same statements as a script for the sqlite3 command-line tool (store.sh runs it).
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>

#include "app/host_setup.hpp"
#include "lib/log/logger.hpp"

using orvelle::command::json;

// Turns the dispatcher's callback into a return value by blocking until the reply is set, so one
// request ends before the next begins. There is no timeout, and the calling thread must not be the
// one that has to deliver the reply.
static orvelle::command::Reply call(orvelle::command::Dispatcher& d, const std::string& name, json args) {
  std::promise<orvelle::command::Reply> p;
  auto f = p.get_future();
  d.call(name, std::move(args), {}, [&](orvelle::command::Reply r) { p.set_value(std::move(r)); });
  return f.get();
}

int main(int argc, char** argv) {
  int messages = argc > 2 ? std::atoi(argv[2]) : 10000;
  std::string script_path = argc > 1 ? argv[1] : "store_script.sql";
  orvelle::log::set_stdout_enabled(false);  // standard output carries the figures
  auto host = orvelle::make_host({});
  if (!host) return 1;
  auto& sql = (*host)->facilities();
  const json db = "sqlite:orvelle_local.db";
  std::ofstream script(script_path);
  // SQLite keeps synchronous and foreign_keys per connection, so the script has to set them
  // itself. FULL in WAL mode syncs the log at each commit, which is a large part of what a small
  // transaction costs.
  script << "PRAGMA journal_mode=WAL;\nPRAGMA synchronous=FULL;\nPRAGMA foreign_keys=ON;\n";
  auto chat = "INSERT INTO chats (id, title, created_at, updated_at) VALUES ('bench', 'Bench', 1, 1)";
  // The messages name this chat in chat_id, so its row goes in first, and before the clock starts.
  call(sql, "sql:execute", {{"db", db}, {"query", chat}});
  script << chat << ";\n";
  const char* msg = "INSERT INTO chat_messages (id, chat_id, type, content, is_user, created_at) VALUES ($1, 'bench', 'text', $2, 0, $3)";
  const char* step = "INSERT INTO reasoning_steps (id, message_id, step_order, step_content) VALUES ($1, $2, $3, $4)";
  std::string content(400, 'm');
  // The timed span also takes in building the JSON and writing the script text.
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < messages; ++i) {
    std::string id = "msg-" + std::to_string(i);
    // Values are listed in the order of $1 to $3. The counter doubles as created_at, so the
    // listing's sort order is the insertion order.
    json statements = json::array({{{"query", msg}, {"values", {id, content, i}}}});
    script << "BEGIN;\nINSERT INTO chat_messages (id, chat_id, type, content, is_user, created_at) VALUES ('" << id
           << "', 'bench', 'text', '" << content << "', 0, " << i << ");\n";
    // Message 7 gets steps msg-7-0 to msg-7-4, so a transaction holds six rows, 60,000 over the
    // default 10,000 messages. The generated text has no quotes, so the script can embed it
    // unescaped.
    for (int k = 0; k < 5; ++k) {
      std::string sid = id + "-" + std::to_string(k);
      statements.push_back({{"query", step}, {"values", {sid, id, k, "step text " + std::to_string(k)}}});
      script << "INSERT INTO reasoning_steps (id, message_id, step_order, step_content) VALUES ('" << sid << "', '" << id
             << "', " << k << ", 'step text " << k << "');\n";
    }
    script << "COMMIT;\n";
    auto r = call(sql, "sql:transaction", {{"db", db}, {"statements", statements}});
    if (!r) {
      std::fprintf(stderr, "%s\n", r.error().c_str());
      return 1;
    }
  }
  // Divided by messages, not rows: 10,000 messages in 2 s print as 200.0.
  double insert_us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / messages;
  // With more than 1,000 messages this returns the oldest 1,000; a run with fewer lists them all.
  const char* list = "SELECT * FROM chat_messages WHERE chat_id = $1 ORDER BY created_at ASC LIMIT 1000";
  int lists = 50;
  auto t1 = std::chrono::steady_clock::now();
  for (int i = 0; i < lists; ++i) call(sql, "sql:select", {{"db", db}, {"query", list}, {"values", {"bench"}}});
  double list_us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t1).count() / lists;
  std::printf("%.1f %.1f\n", insert_us, list_us);
  return 0;
}
