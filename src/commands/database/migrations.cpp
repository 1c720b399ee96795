/*
 * Exposes the embedded migration table as a read-only view, without copying.
 */
#include "commands/database/migrations.hpp"

#include "migrations_sql.hpp"

namespace orvelle::commands::database {

std::span<const Migration> migrations() { return embedded::migrations; }

}  // namespace orvelle::commands::database
