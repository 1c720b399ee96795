// What the SQL editor offers while typing: the keywords, the table name "data", the table's columns (a
// name that is not a plain identifier is inserted in double quotes) and the engine's functions that the
// SQL prompt names.
import type { Completion, CompletionContext, CompletionResult } from "@codemirror/autocomplete";
import { SQL_LISTS } from "../../agents/prompts/sqlPrompt";
import { quoteIdentifier } from "./identifiers";

const KEYWORDS = [
  ...SQL_LISTS.clauses,
  ...SQL_LISTS.tableOperations,
  "AS", "AND", "OR", "NOT", "IN", "IS", "NULL", "LIKE", "ILIKE", "BETWEEN", "CASE", "WHEN", "THEN", "ELSE", "END",
  "ASC", "DESC", "ON", "LEFT JOIN", "INNER JOIN", "WITH", "OVER", "PARTITION BY", "TRUE", "FALSE",
];

const NON_FUNCTIONS = new Set<string>([...SQL_LISTS.clauses, ...SQL_LISTS.tableOperations]);
const FUNCTIONS = [...new Set(Object.values(SQL_LISTS).flat())].filter((f) => !NON_FUNCTIONS.has(f));

export function completionOptions(columns: readonly string[]): Completion[] {
  return [
    { label: "data", type: "variable", detail: "table", boost: 3 },
    ...columns.map((c): Completion => ({ label: c, apply: quoteIdentifier(c), type: "property", detail: "column", boost: 2 })),
    ...KEYWORDS.map((k): Completion => ({ label: k, type: "keyword" })),
    ...FUNCTIONS.map((f): Completion => ({ label: f, apply: f + "(", type: "function" })),
  ];
}

/** The completion source over a fixed column list. */
export function sqlCompletionSource(columns: readonly string[]) {
  const options = completionOptions(columns);
  return (context: CompletionContext): CompletionResult | null => {
    const word = context.matchBefore(/"[^"]*|[\w$]+/);
    if (!word || (word.from === word.to && !context.explicit)) return null;
    return { from: word.from, options, validFor: /^("[^"]*|[\w$]*)$/ };
  };
}
