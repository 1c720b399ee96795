// The SQL facility the UI reaches its store through: load, execute, select, close, and transaction for
// writes that must land together (a message with its steps, a table with its data row).
#include "lib/facilities/facilities.hpp"

namespace orvelle::facilities {
namespace {

using command::Args;
using command::json;
using command::Reply;

// Throws instead of returning an error, so the caller has no failure to pass on. Missing "values"
// become an empty list; values that are not a list pass here and are refused by the store.
sql::Statement statement_of(const json& v) {
  if (!v.is_object() || !v.contains("query") || !v["query"].is_string())
    throw command::ArgumentError("a statement needs a query text");
  return {v["query"].get<std::string>(), v.value("values", json::array())};
}

using StoreOp = std::function<Reply(sql::SqliteStore&, const Args&)>;

// Registers one operation on a store that is already loaded: get does not open one, so sql:load
// must come first. The body is a plain function whose Reply becomes the answer.
void add(Host& host, const std::string& op, StoreOp body) {
  host.facilities().add_async("sql:" + op, [&host, body](Args args, command::Caller) -> asio::awaitable<Reply> {
    auto store = host.sql().get(args.required<std::string>("db"));
    if (!store) co_return fail(store.error());
    // Capturing by reference works because the coroutine frame, with store and args in it, lives
    // until the co_await ends. The shared_ptr held there also keeps the database open if sql:close
    // comes meanwhile.
    auto job = [&]() -> Reply { return body(**store, args); };
    co_return co_await host.runtime().run_blocking(std::move(job));
  });
}

}  // namespace

void register_sql(Host& host) {
  host.facilities().add_async("sql:load", [&host](Args args, command::Caller) -> asio::awaitable<Reply> {
    auto db = args.required<std::string>("db");
    auto job = [&]() -> Reply {
      auto store = host.sql().load(db);
      if (!store) return fail(store.error());
      // Answers the connection text itself, which the other operations take as "db".
      return json(db);
    };
    co_return co_await host.runtime().run_blocking(std::move(job));
  });
  add(host, "execute", [](sql::SqliteStore& s, const Args& a) -> Reply {
    auto r = s.execute({a.required<std::string>("query"), a.optional<json>("values").value_or(json::array())});
    return r ? Reply(std::move(*r)) : Reply(fail(r.error()));
  });
  add(host, "select", [](sql::SqliteStore& s, const Args& a) -> Reply {
    auto r = s.select({a.required<std::string>("query"), a.optional<json>("values").value_or(json::array())});
    return r ? Reply(std::move(*r)) : Reply(fail(r.error()));
  });
  add(host, "transaction", [](sql::SqliteStore& s, const Args& a) -> Reply {
    json list = a.required<json>("statements");
    if (!list.is_array()) return fail("statements must be a list");
    // The whole list is turned into statements before the store is touched, so a malformed entry
    // leaves nothing half written.
    std::vector<sql::Statement> statements;
    for (const auto& v : list) statements.push_back(statement_of(v));
    auto r = s.transaction(statements);
    return r ? Reply(std::move(*r)) : Reply(fail(r.error()));
  });
  host.facilities().add_sync("sql:close", [&host](const Args& args, const command::Caller&) -> Reply {
    // Without "db" the text is empty, which closes every connection.
    return json(host.sql().close(args.optional<std::string>("db").value_or("")));
  });
}

}  // namespace orvelle::facilities
