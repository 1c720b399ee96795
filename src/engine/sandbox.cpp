#include "engine/sandbox.hpp"

namespace orvelle::engine {

Status lock_down(Connection& con, const std::vector<std::filesystem::path>& readable_files) {
  std::string list = "[";
  for (const auto& f : readable_files) list += (list.size() > 1 ? ", " : "") + quote_literal(f.string());
  list += "]";
  // No folder is readable as a whole (the engine would otherwise keep its spill folder there), only the
  // listed files; then every setting is frozen.
  for (const std::string& sql : {std::string("SET allowed_directories = []"), "SET allowed_paths = " + list,
                                 std::string("SET enable_external_access = false"),
                                 std::string("SET lock_configuration = true")}) {
    if (auto s = con.exec(sql); !s) return fail("failed to secure the query engine: " + s.error());
  }
  return ok_status();
}

}  // namespace orvelle::engine
