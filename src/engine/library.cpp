/*
 * Opens the DuckDB shared library at run time and defines the C API's own function names as thin
 * forwarders into it. load_library runs open_library once; that tries the candidate paths in
 * order, then fills the entry_points table through dlsym, leaving a message in load_error when
 * either step fails. The forwarders reach the table through loaded(), which checks one entry and
 * aborts the process when it is null. A successful load_library must therefore come before any
 * duckdb_ call made through this layer. One macro list drives both the table's fields and their
 * lookup, so those two cannot drift apart.
 */
#include "engine/library.hpp"

#include <dlfcn.h>
#include <duckdb.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace orvelle::engine {
namespace {

// Every entry point of the C API that the engine layer uses; the definitions below forward to them.
#define ORVELLE_ENGINE_ENTRY_POINTS(X)                                                                   \
  X(duckdb_close) X(duckdb_column_count) X(duckdb_column_name) X(duckdb_column_type) X(duckdb_connect) \
  X(duckdb_create_config) X(duckdb_data_chunk_get_size) X(duckdb_data_chunk_get_vector)                \
  X(duckdb_destroy_config) X(duckdb_destroy_data_chunk) X(duckdb_destroy_extracted)                    \
  X(duckdb_destroy_logical_type) X(duckdb_destroy_prepare) X(duckdb_destroy_result)                    \
  X(duckdb_disconnect) X(duckdb_execute_prepared) X(duckdb_extract_statements)                         \
  X(duckdb_extract_statements_error) X(duckdb_free) X(duckdb_get_type_id) X(duckdb_interrupt) X(duckdb_open_ext)          \
  X(duckdb_prepare_error) X(duckdb_prepare_extracted_statement) X(duckdb_prepared_statement_column_count) \
  X(duckdb_prepared_statement_column_logical_type) X(duckdb_prepared_statement_column_name)             \
  X(duckdb_prepared_statement_type) X(duckdb_query) X(duckdb_result_chunk_count) X(duckdb_result_error) \
  X(duckdb_result_get_chunk) X(duckdb_set_config) X(duckdb_string_t_data) X(duckdb_string_t_length)    \
  X(duckdb_validity_row_is_valid) X(duckdb_vector_get_data) X(duckdb_vector_get_validity)                \
  X(duckdb_prepare) X(duckdb_pending_prepared_streaming) X(duckdb_pending_error) X(duckdb_destroy_pending) \
  X(duckdb_execute_pending) X(duckdb_fetch_chunk)

// Each field takes its type from the declaration in duckdb.h, so a forwarder whose arguments do
// not fit fails to compile. The list does not generate the forwarders: a name added to it needs
// one written by hand below.
struct EntryPoints {
#define ORVELLE_FIELD(name) decltype(&::name) name = nullptr;
  // X(duckdb_close) becomes a field named duckdb_close of type decltype(&::duckdb_close), starting
  // as null. The leading :: makes the type come from the global function and not from the member
  // being declared.
  ORVELLE_ENGINE_ENTRY_POINTS(ORVELLE_FIELD)
#undef ORVELLE_FIELD
};

// Written only by open_library, inside call_once, and read without a lock afterwards. A thread
// that has returned from load_library sees those writes, because call_once orders them before its
// return.
EntryPoints entry_points;
std::once_flag once;
// Empty means the load succeeded. It is never cleared, so a recorded failure lasts as long as the
// process.
std::string load_error;

constexpr const char* library_name = "libduckdb.so";

// Where the library may be, in order: beside an installed program (its lib/orvelle folder, or its own
// folder), then where the build found it.
std::vector<std::string> library_candidates() {
  std::vector<std::string> paths;
  char buffer[4096];
  // readlink adds no terminating null, so the string below is built from the returned length. When
  // it fails, both installed locations are left out and only the build's path remains.
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n > 0) {
    // For a program at /opt/x/bin/prog, dir is /opt/x/bin, and the candidates are
    // /opt/x/lib/orvelle/libduckdb.so, then /opt/x/bin/libduckdb.so.
    std::filesystem::path dir = std::filesystem::path(std::string(buffer, static_cast<size_t>(n))).parent_path();
    paths.push_back((dir.parent_path() / "lib" / "orvelle" / library_name).string());
    paths.push_back((dir / library_name).string());
  }
  // Added whatever happened above, so the list is never empty.
  paths.emplace_back(ORVELLE_ENGINE_LIBRARY);
  return paths;
}

// Has no return value because call_once discards it; the outcome travels through load_error and
// the filled table.
void open_library() {
  void* handle = nullptr;
  std::string why, loaded;
  for (const auto& path : library_candidates()) {
    // An absent installed copy is passed over quietly. The build's path is tried even when absent,
    // so that dlopen supplies a reason for the message if nothing was found.
    if (path != ORVELLE_ENGINE_LIBRARY && !std::filesystem::exists(path)) continue;
    // RTLD_NOW binds the library's undefined functions here, so a missing one fails the load and
    // not a later query. RTLD_LOCAL keeps its symbols from serving libraries loaded afterwards.
    handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    loaded = path;
    if (handle) break;
    // dlerror clears its message once read, so it is called a single time and kept. A candidate
    // that fails to open does not end the search, and `why` ends up with the last failure.
    const char* error = ::dlerror();
    why = error ? error : path;
  }
  if (!handle) {
    load_error = "failed to load the query engine: " + why;
    return;
  }
#define ORVELLE_RESOLVE(name)                                                              \
  entry_points.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name));         \
  if (!entry_points.name) {                                                                \
    load_error = "failed to load the query engine: " + loaded + " has no " #name;           \
    return;                                                                                \
  }
  // The first name that cannot be found sets load_error and returns, leaving that field and those
  // after it null. The handle is not closed, which keeps the resolved pointers valid for the rest
  // of the process.
  ORVELLE_ENGINE_ENTRY_POINTS(ORVELLE_RESOLVE)
#undef ORVELLE_RESOLVE
}

// Every path into the engine starts at Database::open, which loads first; reaching an entry point
// without it is a programming error, stopped loudly rather than by a jump to null.
const EntryPoints& loaded() {
  if (!entry_points.duckdb_vector_get_validity) {
    std::fprintf(stderr, "query engine used before it was loaded\n");
    std::abort();
  }
  return entry_points;
}

}  // namespace

// Callers that arrive during the first load wait in call_once, so load_error is settled before it
// is read. A failed load returns normally from open_library, which uses up the flag: later calls
// repeat the same message without trying again.
Status load_library() {
  std::call_once(once, open_library);
  if (!load_error.empty()) return fail(load_error);
  return ok_status();
}

}  // namespace orvelle::engine

// The C API's own names, so callers use it exactly as documented.
extern "C" {
using orvelle::engine::loaded;
// In these forwarders the member access selects the table's pointer, so a function does not call
// itself despite the shared name.
void duckdb_close(duckdb_database* database) { loaded().duckdb_close(database); }
idx_t duckdb_column_count(duckdb_result* result) { return loaded().duckdb_column_count(result); }
const char* duckdb_column_name(duckdb_result* result, idx_t col) { return loaded().duckdb_column_name(result, col); }
duckdb_type duckdb_column_type(duckdb_result* result, idx_t col) { return loaded().duckdb_column_type(result, col); }
duckdb_state duckdb_connect(duckdb_database database, duckdb_connection* out) { return loaded().duckdb_connect(database, out); }
duckdb_state duckdb_create_config(duckdb_config* out) { return loaded().duckdb_create_config(out); }
idx_t duckdb_data_chunk_get_size(duckdb_data_chunk chunk) { return loaded().duckdb_data_chunk_get_size(chunk); }
duckdb_vector duckdb_data_chunk_get_vector(duckdb_data_chunk chunk, idx_t col) {
  return loaded().duckdb_data_chunk_get_vector(chunk, col);
}
void duckdb_destroy_config(duckdb_config* config) { loaded().duckdb_destroy_config(config); }
void duckdb_destroy_data_chunk(duckdb_data_chunk* chunk) { loaded().duckdb_destroy_data_chunk(chunk); }
void duckdb_destroy_extracted(duckdb_extracted_statements* s) { loaded().duckdb_destroy_extracted(s); }
void duckdb_destroy_logical_type(duckdb_logical_type* type) { loaded().duckdb_destroy_logical_type(type); }
void duckdb_destroy_prepare(duckdb_prepared_statement* p) { loaded().duckdb_destroy_prepare(p); }
void duckdb_destroy_result(duckdb_result* result) { loaded().duckdb_destroy_result(result); }
void duckdb_disconnect(duckdb_connection* connection) { loaded().duckdb_disconnect(connection); }
duckdb_state duckdb_execute_prepared(duckdb_prepared_statement p, duckdb_result* out) {
  return loaded().duckdb_execute_prepared(p, out);
}
// Returns the number of statements found, zero on failure. The error text belongs to the extracted
// object, so it must be read before that object is destroyed, and the object needs destroying in
// both cases.
idx_t duckdb_extract_statements(duckdb_connection c, const char* query, duckdb_extracted_statements* out) {
  return loaded().duckdb_extract_statements(c, query, out);
}
const char* duckdb_extract_statements_error(duckdb_extracted_statements s) {
  return loaded().duckdb_extract_statements_error(s);
}
// Memory the engine allocated for the caller, such as the error text from duckdb_open_ext, has to
// go back to the engine's own allocator, which this call reaches.
void duckdb_free(void* ptr) { loaded().duckdb_free(ptr); }
duckdb_type duckdb_get_type_id(duckdb_logical_type type) { return loaded().duckdb_get_type_id(type); }
// Meant to be called from another thread while a query runs on the connection; reading the filled
// table needs no lock for that.
void duckdb_interrupt(duckdb_connection connection) { loaded().duckdb_interrupt(connection); }
duckdb_state duckdb_open_ext(const char* path, duckdb_database* out, duckdb_config config, char** out_error) {
  return loaded().duckdb_open_ext(path, out, config, out_error);
}
const char* duckdb_prepare_error(duckdb_prepared_statement p) { return loaded().duckdb_prepare_error(p); }
duckdb_state duckdb_prepare(duckdb_connection c, const char* query, duckdb_prepared_statement* out) {
  return loaded().duckdb_prepare(c, query, out);
}
// The first half of a streamed run: duckdb_execute_pending then turns the pending object into a
// result. The pending object also carries the error text, so it is destroyed even when this call
// fails.
duckdb_state duckdb_pending_prepared_streaming(duckdb_prepared_statement p, duckdb_pending_result* out) {
  return loaded().duckdb_pending_prepared_streaming(p, out);
}
const char* duckdb_pending_error(duckdb_pending_result pending) { return loaded().duckdb_pending_error(pending); }
void duckdb_destroy_pending(duckdb_pending_result* pending) { loaded().duckdb_destroy_pending(pending); }
duckdb_state duckdb_execute_pending(duckdb_pending_result pending, duckdb_result* out) {
  return loaded().duckdb_execute_pending(pending, out);
}
// The result is passed by value, which copies only the handle struct: the caller still owns the
// original and destroys it once. The returned chunk is the caller's to destroy as well.
duckdb_data_chunk duckdb_fetch_chunk(duckdb_result result) { return loaded().duckdb_fetch_chunk(result); }
duckdb_state duckdb_prepare_extracted_statement(duckdb_connection c, duckdb_extracted_statements s, idx_t index,
                                                duckdb_prepared_statement* out) {
  return loaded().duckdb_prepare_extracted_statement(c, s, index, out);
}
idx_t duckdb_prepared_statement_column_count(duckdb_prepared_statement p) {
  return loaded().duckdb_prepared_statement_column_count(p);
}
// The returned type is owned by the caller and released with duckdb_destroy_logical_type.
duckdb_logical_type duckdb_prepared_statement_column_logical_type(duckdb_prepared_statement p, idx_t col) {
  return loaded().duckdb_prepared_statement_column_logical_type(p, col);
}
const char* duckdb_prepared_statement_column_name(duckdb_prepared_statement p, idx_t col) {
  return loaded().duckdb_prepared_statement_column_name(p, col);
}
duckdb_statement_type duckdb_prepared_statement_type(duckdb_prepared_statement p) {
  return loaded().duckdb_prepared_statement_type(p);
}
duckdb_state duckdb_query(duckdb_connection c, const char* query, duckdb_result* out) {
  return loaded().duckdb_query(c, query, out);
}
idx_t duckdb_result_chunk_count(duckdb_result result) { return loaded().duckdb_result_chunk_count(result); }
const char* duckdb_result_error(duckdb_result* result) { return loaded().duckdb_result_error(result); }
duckdb_data_chunk duckdb_result_get_chunk(duckdb_result result, idx_t index) {
  return loaded().duckdb_result_get_chunk(result, index);
}
duckdb_state duckdb_set_config(duckdb_config config, const char* name, const char* option) {
  return loaded().duckdb_set_config(config, name, option);
}
// Takes a pointer because short strings are stored inside the struct itself. The returned address
// may point into *s, so it must not outlive that struct.
const char* duckdb_string_t_data(duckdb_string_t* s) { return loaded().duckdb_string_t_data(s); }
uint32_t duckdb_string_t_length(duckdb_string_t s) { return loaded().duckdb_string_t_length(s); }
bool duckdb_validity_row_is_valid(uint64_t* validity, idx_t row) { return loaded().duckdb_validity_row_is_valid(validity, row); }
void* duckdb_vector_get_data(duckdb_vector vector) { return loaded().duckdb_vector_get_data(vector); }
// May be null when the vector holds no null values, so the mask must not be indexed without a
// check.
uint64_t* duckdb_vector_get_validity(duckdb_vector vector) { return loaded().duckdb_vector_get_validity(vector); }
}
