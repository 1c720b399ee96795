// The table extraction agent: one structured-output request that turns a text into one table.
import { generateText, Output } from "ai";
import { z } from "zod";
import { createModelClient } from "./modelClient";
import { resolveModelSelection } from "./modelSelection";
import { TABLE_EXTRACTION_SYSTEM_PROMPT, tableExtractionUserPrompt } from "./prompts/tableExtractionPrompt";
import { withToolkitErrors } from "./toolkitErrors";
import type { ExtractedTable } from "../store/types";


/**
 * Column names made distinct ("W", "L", "W" becomes "W", "L", "W_2"): a page's table may repeat a
 * heading (home and away), and a table's columns are found by name.
 */
export function distinctNames(names: string[]): string[] {
  const given = new Set(names);
  const taken = new Set<string>();
  return names.map((name) => {
    let unique = name;
    // A repeat takes the first number that no column has, given or made (a later "W_2" keeps its name).
    for (let n = 2; taken.has(unique); n++) {
      unique = `${name}_${n}`;
      if (given.has(unique)) unique = name;
    }
    taken.add(unique);
    return unique;
  });
}

export const extractedTableSchema = z.object({
  name: z.string().describe("A concise, descriptive name for the table"),
  columns: z.array(z.string()).describe("List of column names as strings"),
  rows: z
    .array(z.array(z.union([z.string(), z.number()])))
    .describe(
      "List of rows, where each row is an array of values matching the column order. Do not include column names. For numeric values, exclude units (e.g., use 100 instead of '100 kg').",
    ),
});

export const EXTRACTION_TEMPERATURE = 0.3;

/** The table in `text`, or null; never fails. */
export async function extractTable(text: string): Promise<ExtractedTable | null> {
  const selection = resolveModelSelection();
  if (selection.provider === null || text.trim() === "") {
    console.log("No provider selected or API key available for table generation");
    return null;
  }
  try {
    const { output } = await withToolkitErrors(() =>
      generateText({
        model: createModelClient(selection),
        system: TABLE_EXTRACTION_SYSTEM_PROMPT,
        prompt: tableExtractionUserPrompt(text),
        temperature: EXTRACTION_TEMPERATURE,
        output: Output.object({ schema: extractedTableSchema }),
      }),
    );
    if (!output.name || output.columns.length === 0 || output.rows.length === 0) return null;
    const rows = output.rows.filter((row) => row.length === output.columns.length);
    if (rows.length === 0) return null;
    return { name: output.name, columns: distinctNames(output.columns), rows, htmlContent: text };
  } catch (error) {
    console.error("Error generating table:", error);
    return null;
  }
}
