# Embeds the store's migration files (NNNN_description.sql) as a header, at configure time.
file(GLOB migration_files ${CMAKE_SOURCE_DIR}/src/commands/database/migrations/*.sql)
list(SORT migration_files)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${migration_files})
set(entries "")
foreach(f IN LISTS migration_files)
  get_filename_component(name ${f} NAME_WE)
  string(REGEX MATCH "^([0-9]+)_(.*)$" _ ${name})
  math(EXPR version "${CMAKE_MATCH_1}")
  file(READ ${f} sql)
  string(APPEND entries "    {${version}, \"${CMAKE_MATCH_2}\", R\"orvelle_sql(${sql})orvelle_sql\"},\n")
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/generated/migrations_sql.hpp.tmp
"// Generated from src/commands/database/migrations at configure time; do not edit.
#pragma once
#include \"commands/database/migrations.hpp\"

namespace orvelle::commands::database::embedded {
inline const Migration migrations[] = {
${entries}};
}  // namespace orvelle::commands::database::embedded
")
configure_file(${CMAKE_BINARY_DIR}/generated/migrations_sql.hpp.tmp ${CMAKE_BINARY_DIR}/generated/migrations_sql.hpp COPYONLY)
