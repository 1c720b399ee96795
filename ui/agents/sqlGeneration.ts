// The SQL generation agent: one query for a table from the user's description.
import { generateText, Output } from "ai";
import { z } from "zod";
import { createModelClient } from "./modelClient";
import { resolveModelSelection } from "./modelSelection";
import { SQL_SYSTEM_PROMPT } from "./prompts/sqlPrompt";
import { withToolkitErrors } from "./toolkitErrors";
import { errorText } from "../bridge/invoke";

export interface SqlTableSchema {
  name: string;
  columns: string[];
  sampleRows?: (string | number | null | undefined)[][];
}

export type SqlGenerationResult = { query: string } | { query: null; error: { message: string } };

export const SQL_TEMPERATURE = 0.3;

const querySchema = z.object({ query: z.string().describe("The SQL query that fulfills the user's request") });

export function sqlUserPrompt(schema: SqlTableSchema, description: string): string {
  const samples = (schema.sampleRows ?? []).slice(0, 5);
  const sampleLines =
    samples.length > 0
      ? ["", `Sample Data (first ${samples.length} rows):`, ...samples.map((row, i) => `Row ${i + 1}: ${row.map((c) => c ?? "").join(", ")}`), "", ""]
      : ["", "", ""];
  return [
    "Given the following table schema:",
    "",
    "",
    `Table Name: ${schema.name}`,
    `Columns: ${schema.columns.join(", ")}`,
    ...sampleLines,
    `User Request: ${description}`,
    "",
    "Generate a SQL query that fulfills the user's request.",
  ].join("\n");
}

const none = (message: string): SqlGenerationResult => ({ query: null, error: { message } });

/** A query for the request, or the reason there is none; never fails. */
export async function generateSqlQuery(schema: SqlTableSchema, description: string): Promise<SqlGenerationResult> {
  const selection = resolveModelSelection();
  if (selection.provider === null || description.trim() === "") {
    console.log("No provider selected or API key available for SQL generation");
    return none("No AI provider configured. Please set up an API key in settings.");
  }
  try {
    const model = createModelClient(selection);
    const prompt = sqlUserPrompt(schema, description);
    console.log("Generating SQL query for:", description);
    const { output } = await withToolkitErrors(() =>
      generateText({ model, system: SQL_SYSTEM_PROMPT, prompt, temperature: SQL_TEMPERATURE, output: Output.object({ schema: querySchema }) }),
    );
    const query = output.query.trim();
    if (query === "") {
      console.log("Generated SQL query is empty");
      return none("Generated SQL query is empty");
    }
    console.log("Generated SQL query:", query);
    return { query };
  } catch (error) {
    console.error("Error generating SQL query:", error);
    return none(errorText(error));
  }
}
