// Column names in SQL. What the app writes itself (sorts, filters, profiles) always quotes them; what the
// editor inserts quotes only where the engine needs it, so a plain name stays as the user would type it.

/** The engine's words that cannot name a column unquoted (its reserved and type-or-function keywords). */
const RESERVED = new Set(
  (
    "ALL ANALYSE ANALYZE AND ANY ARRAY AS ASC ASYMMETRIC BOTH CASE CAST CHECK COLLATE COLUMN CONSTRAINT CREATE " +
    "DEFAULT DEFERRABLE DESC DESCRIBE DISTINCT DO ELSE END EXCEPT FALSE FETCH FOR FOREIGN FROM GRANT GROUP HAVING " +
    "IN INITIALLY INTERSECT INTO LATERAL LEADING LIMIT NOT NULL OFFSET ON ONLY OR ORDER PIVOT PIVOT_LONGER " +
    "PIVOT_WIDER PLACING PRIMARY QUALIFY REFERENCES RETURNING SELECT SHOW SOME SUMMARIZE SYMMETRIC TABLE THEN TO " +
    "TRAILING TRUE UNION UNIQUE UNPIVOT USING VARIADIC WHEN WHERE WINDOW WITH " +
    "ANTI ASOF AUTHORIZATION BINARY COLLATION CONCURRENTLY CROSS FREEZE FULL GENERATED GLOB ILIKE INNER IS ISNULL " +
    "JOIN LEFT LIKE MAP NATURAL NOTNULL OUTER OVERLAPS POSITIONAL RIGHT SEMI SIMILAR STRUCT TABLESAMPLE TRY_CAST VERBOSE"
  ).split(" "),
);

/** Always in double quotes (a quote inside doubled): right for any name. */
export function quotedIdentifier(name: string): string {
  return `"${name.replaceAll('"', '""')}"`;
}

/** Plain identifiers as they are, others (spaces, a leading digit, a reserved word) in double quotes. */
export function quoteIdentifier(name: string): string {
  const plain = /^[A-Za-z_][A-Za-z0-9_]*$/.test(name) && !RESERVED.has(name.toUpperCase());
  return plain ? name : quotedIdentifier(name);
}
