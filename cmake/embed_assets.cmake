# Writes a C++ file that embeds every file of DIST_DIR into the executable (cmake -P, at build time).
file(GLOB_RECURSE files RELATIVE "${DIST_DIR}" "${DIST_DIR}/*")
list(SORT files)
set(asm "")
set(decls "")
set(table "")
set(i 0)
foreach(f IN LISTS files)
  set(asm "${asm}  \".balign 16\\n\"\n  \"orvelle_asset_${i}:\\n\"\n  \".incbin \\\"${DIST_DIR}/${f}\\\"\\n\"\n  \"orvelle_asset_${i}_end:\\n\"\n")
  set(decls "${decls}extern \"C\" const char orvelle_asset_${i}[];\nextern \"C\" const char orvelle_asset_${i}_end[];\n")
  set(table "${table}    {\"/${f}\", orvelle_asset_${i}, orvelle_asset_${i}_end},\n")
  math(EXPR i "${i} + 1")
endforeach()
file(WRITE "${OUTPUT}.tmp" "// Generated from the UI build; do not edit.
#include <array>
#include \"lib/shell/assets.hpp\"

asm(\".section .rodata\\n\"
${asm}  \".previous\\n\");

${decls}
namespace orvelle::shell {
namespace {
struct Entry {
  std::string_view path;
  const char* begin;
  const char* end;
};
const Entry entries[] = {
${table}    {\"\", nullptr, nullptr},
};
}  // namespace

std::optional<Asset> find_asset(std::string_view path) {
  if (path.empty() || path == \"/\") path = \"/index.html\";
  for (const auto& e : entries) {
    if (e.begin && e.path == path)
      return Asset{std::string_view(e.begin, static_cast<size_t>(e.end - e.begin)), mime_for(path)};
  }
  return std::nullopt;
}

}  // namespace orvelle::shell
")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUTPUT}.tmp" "${OUTPUT}")
