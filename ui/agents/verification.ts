// The verification agent: checks an extracted table against the HTML it should represent, and the
// plain-text report of its findings.
import { generateText, Output } from "ai";
import { z } from "zod";
import { notify } from "../widgets/notify";
import { createModelClient } from "./modelClient";
import { resolveModelSelection } from "./modelSelection";
import { verificationPrompt } from "./prompts/verificationPrompt";
import type { ExtractedTable } from "../store/types";
import { withToolkitErrors } from "./toolkitErrors";
import { errorText } from "../bridge/invoke";

const value = z.union([z.string(), z.number()]);

export const verificationSchema = z.object({
  tableName: z.object({
    isCorrect: z.boolean().describe("Whether the table name accurately describes the data"),
    suggestion: z.string().optional().describe("Suggested table name if current one is incorrect or unclear"),
  }),
  columns: z.object({
    missing: z.array(z.string()).describe("Column names that exist in HTML but missing from table"),
    extra: z.array(z.string()).describe("Column names in the table that don't exist in the HTML data"),
    renamed: z
      .array(
        z.object({
          extracted: z.string().describe("Column name in the table"),
          shouldBe: z.string().describe("What the column name should be based on HTML"),
        }),
      )
      .describe("Columns that are present but incorrectly named"),
  }),
  rows: z.object({
    discrepancies: z
      .array(
        z.object({
          rowIndex: z.number().describe("Zero-based index of the row"),
          columnName: z.string().describe("Name of the column with error"),
          extractedValue: value.describe("The value that was extracted"),
          correctValue: value.describe("The correct value from HTML"),
          reason: z.string().optional().describe("Brief explanation of the discrepancy"),
        }),
      )
      .describe("List of all data discrepancies found"),
  }),
  summary: z.string().describe("Concise summary of verification results (2-3 sentences) highlighting key findings"),
});

export type VerificationResult = z.infer<typeof verificationSchema>;

export const VERIFICATION_TEMPERATURE = 0.2;
const NOTIFICATION_ID = "table-verification";

/** The verification, or null; never fails. */
export async function verifyTable(table: ExtractedTable | null | undefined, html: string): Promise<VerificationResult | null> {
  const selection = resolveModelSelection();
  if (selection.provider === null) {
    console.log("No provider selected or API key available for data verification");
    return null;
  }
  if (!table || html.trim() === "") {
    console.log("Missing table data or HTML content for verification");
    return null;
  }
  notify.loading("Verifying table data...", { id: NOTIFICATION_ID, description: "Analyzing data accuracy against source" });
  try {
    const { output } = await withToolkitErrors(() =>
      generateText({
        model: createModelClient(selection),
        prompt: verificationPrompt(table, html),
        temperature: VERIFICATION_TEMPERATURE,
        output: Output.object({ schema: verificationSchema }),
      }),
    );
    notify.dismiss(NOTIFICATION_ID);
    return output;
  } catch (error) {
    console.error("Error verifying table data:", error);
    const message = errorText(error, "Unable to verify table data");
    notify.error("Verification failed", { id: NOTIFICATION_ID, description: message, duration: 5000 });
    return null;
  }
}

/** Issues are missing, extra or renamed columns and row discrepancies; the name's verdict does not count. */
export function hasIssues(v: VerificationResult): boolean {
  return v.columns.missing.length > 0 || v.columns.extra.length > 0 || v.columns.renamed.length > 0 || v.rows.discrepancies.length > 0;
}

export function formatVerificationReport(v: VerificationResult): string {
  const rule = "=".repeat(60);
  const lines: string[] = ["\n" + rule, "DATA VERIFICATION REPORT", rule + "\n", "Table Name:"];
  lines.push(`  ${v.tableName.isCorrect ? "✓" : "✗"} ${v.tableName.isCorrect ? "Correct" : "Needs improvement"}`);
  if (v.tableName.suggestion) lines.push(`  Suggestion: "${v.tableName.suggestion}"`);
  lines.push("", "Columns:");
  const { missing, extra, renamed } = v.columns;
  if (missing.length === 0 && extra.length === 0 && renamed.length === 0) {
    lines.push("  ✓ All columns correct");
  } else {
    if (missing.length > 0) lines.push("  Missing: " + missing.join(", "));
    if (extra.length > 0) lines.push("  Extra: " + extra.join(", "));
    if (renamed.length > 0) {
      lines.push("  Renamed:");
      for (const r of renamed) lines.push(`    "${r.extracted}" → should be "${r.shouldBe}"`);
    }
  }
  lines.push("", "Rows:");
  const found = v.rows.discrepancies;
  if (found.length > 0) {
    lines.push(`  ✗ Discrepancies found: ${found.length}`, "", "  Details:");
    found.forEach((d, i) => {
      lines.push(`    ${i + 1}. Row ${d.rowIndex}, Column "${d.columnName}":`);
      lines.push(`       Extracted: ${JSON.stringify(d.extractedValue)}`);
      lines.push(`       Correct:   ${JSON.stringify(d.correctValue)}`);
      if (d.reason) lines.push(`       Reason: ${d.reason}`);
    });
  } else {
    lines.push("  ✓ All rows correct");
  }
  lines.push("", "Summary:", "  " + v.summary);
  lines.push("\n" + rule + "\n");
  return lines.join("\n");
}
