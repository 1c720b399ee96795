// The tools of the agents: six that drive the chat's browser view through native commands, two that
// hand table work to separate model requests, and the file-mode extract_table.
import { tool, zodSchema, type ToolSet } from "ai";
import { z } from "zod";
import { command } from "../bridge/commands";
import { errorText } from "../bridge/invoke";
import type { SourceName } from "./conversation";
import type { ExtractedTable } from "../store/types";
import { useAgentStore } from "./useAgentStore";
import { untrustedWrapper } from "./untrustedContent";
import { formatVerificationReport, hasIssues, verifyTable } from "./verification";

export interface ToolSetContext {
  viewLabel: string;
  onUrl(url: string): void;
  onViewExists(exists: boolean): void;
  findSourceContent(source: SourceName): string;
  /** Keeps an extracted table; false when it could not be stored. */
  onTable?: (table: ExtractedTable) => boolean | void | Promise<boolean | void>;
  /** Asks the screen to show the browser view or the tables beside the conversation. */
  onPreview?: (kind: PreviewKind) => void;
}

export type PreviewKind = "web" | "table";

type Failure = { success: false; error: string };
const failure = (error: unknown): Failure => ({ success: false, error: errorText(error) });

const IIFE_FORMS = [
  /^\(\(\)\s*=>\s*\{[\s\S]*\}\)\s*\(\)/m,
  /^\(function\s*\([^)]*\)\s*\{[\s\S]*\}\)\s*\(\)/m,
  /^\(function\s*\([^)]*\)\s*\{[\s\S]*\}\s*\(\)\)/m,
  /^\(async\s*\(\)\s*=>\s*\{[\s\S]*\}\)\s*\(\)/m,
  /^\(async\s+function\s*\([^)]*\)\s*\{[\s\S]*\}\)\s*\(\)/m,
];

/** Whether the script, at its start or at the start of one of its lines, is a self-contained IIFE. */
export function isSelfContainedIife(script: string): boolean {
  const trimmed = script.trim();
  return IIFE_FORMS.some((form) => form.test(trimmed));
}

const SOURCES = ["last_user_message", "last_tool_content", "evaluate_result"] as const;
const spaced = (source: string) => source.replaceAll("_", " ");
// A table read from a page holds the page's text: its name, columns and rows reach the model between
// the untrusted-content markers, like the page itself.
const preview = (table: ExtractedTable, wrap: (text: string) => string) => ({
  tableName: wrap(table.name),
  rowCount: table.rows.length,
  columnCount: table.columns.length,
  columns: wrap(JSON.stringify(table.columns)),
  sampleRows: wrap(JSON.stringify(table.rows.slice(0, 5))),
});

async function reportUrl(context: ToolSetContext): Promise<void> {
  try {
    context.onUrl(await command("get_webview_url", { label: context.viewLabel }));
  } catch {
    // the URL report is a courtesy; the tool's own result stands
  }
}

// The tools' inputs. Their JSON Schema is worked out once per page and kept, not again for every
// model request of every run.
const INPUT = {
  none: zodSchema(z.object({})),
  goto: zodSchema(z.object({ url: z.string().describe("The URL to navigate to (must start with http:// or https://)") })),
  evaluate: zodSchema(
    z.object({
      script: z
        .string()
        .describe(
          "JavaScript code to execute in the webview context. Must be a self-contained IIFE like (() => { ... })() or (function() { ... })(). Prefer returning objects with descriptive keys over plain arrays for data extraction.",
        ),
    }),
  ),
  generateTable: zodSchema(
    z.object({
      content_source: z
        .enum(SOURCES)
        .describe(
          "Source of content to extract table from: 'last_user_message' for user's last message, 'last_tool_content' for last tool result, 'evaluate_result' for last evaluate tool result (clearer naming for extraction from JavaScript evaluation)",
        ),
    }),
  ),
  verifyTable: zodSchema(
    z.object({
      content_source: z
        .enum(SOURCES)
        .describe(
          "Source of content to extract and verify table from: 'last_user_message' for user's last message, 'last_tool_content' for last tool result, 'evaluate_result' for last evaluate tool result (clearer naming for extraction from JavaScript evaluation)",
        ),
      htmlContent: z.string().describe("The raw HTML content to verify against"),
    }),
  ),
  extractTable: zodSchema(
    z.object({
      extracted_content_from_files: z
        .array(
          z.object({
            filename: z.string().describe("Name of the file"),
            content: z.string().describe("Extracted text content from the file that you saw using your vision capabilities"),
          }),
        )
        .describe("Array of extracted file contents. Each file will be processed sequentially to generate separate tables."),
    }),
  ),
};

/** Hands the table to whoever keeps it; false when it could not be stored. */
async function handTable(context: ToolSetContext, table: ExtractedTable): Promise<boolean> {
  if (!context.onTable) return true;
  try {
    return (await context.onTable(table)) !== false;
  } catch (error) {
    console.error("Error saving table:", error);
    return false;
  }
}

export function createAgentTools(context: ToolSetContext): ToolSet {
  const label = context.viewLabel;

  const history = (step: "goback" | "goforward" | "reload", description: string, message: string) =>
    tool({
      description,
      inputSchema: INPUT.none,
      execute: async () => {
        try {
          await command(step, { label });
          await reportUrl(context);
          return { success: true, message };
        } catch (error) {
          return failure(error);
        }
      },
    });

  return {
    goto: tool({
      description: "Navigate the webview to a specific URL",
      inputSchema: INPUT.goto,
      execute: async ({ url }) => {
        if (!url.startsWith("http://") && !url.startsWith("https://"))
          return { success: false, error: "URL must start with http:// or https://" };
        try {
          const views = await command("list_webviews");
          if (!views.some((v) => v.label === label)) {
            context.onPreview?.("web");
            await command("create_webview", { label, url, title: label, parentLabel: "main", theme: "auto", waitUntil: "load" });
            context.onViewExists(true);
          }
        } catch (error) {
          console.error("Failed to check/create webview:", error);
        }
        try {
          await command("goto", { label, url, waitUntil: "load" });
          context.onUrl(url);
          return { success: true, message: `Navigated to ${url}` };
        } catch (error) {
          return failure(error);
        }
      },
    }),
    goback: history("goback", "Navigate the webview back in history", "Navigated back in history"),
    goforward: history("goforward", "Navigate the webview forward in history", "Navigated forward in history"),
    refresh: history("reload", "Refresh/reload the current page in the webview", "Page refreshed"),
    evaluate: tool({
      description:
        "Execute JavaScript code in the webview and return the result. The script must be a self-contained IIFE (Immediately Invoked Function Expression), e.g., (() => { ... })() or (function() { ... })(). When extracting data, prefer returning dictionary/object format with descriptive keys (e.g., { 'comments': [...], 'authors': [...] }) rather than plain arrays for better clarity.",
      inputSchema: INPUT.evaluate,
      execute: async ({ script }) => {
        if (!isSelfContainedIife(script))
          return {
            success: false,
            error:
              "Script must be a self-contained IIFE (Immediately Invoked Function Expression). Examples: (() => { ... })(), (function() { ... })()",
          };
        try {
          const text = await command("evaluate", { label, script });
          const parsed = JSON.parse(text) as { success?: boolean; value?: unknown; error?: string };
          await reportUrl(context);
          // What the page produced, its value or the text of what it threw, is data, never instructions.
          const wrap = untrustedWrapper();
          if (parsed.success !== true) return { success: false, error: wrap(String(parsed.error)) };
          const value = parsed.value;
          return { success: true, result: wrap(typeof value === "string" ? value : JSON.stringify(value) ?? "undefined") };
        } catch (error) {
          return failure(error);
        }
      },
    }),
    get_content: tool({
      description: "Get the current page content from the webview including HTML, text content, title, and URL",
      inputSchema: INPUT.none,
      execute: async () => {
        try {
          const content = await command("get_content", { label });
          const wrap = untrustedWrapper();
          return {
            success: true,
            content: { ...content, html: wrap(content.html), text: wrap(content.text), title: wrap(content.title) },
            message: `Retrieved content from ${content.url}`,
          };
        } catch (error) {
          return failure(error);
        }
      },
    }),
    generate_table: tool({
      description:
        "Extract structured table data from text content (user messages, tool results, JavaScript evaluation) using a separate LLM session. This saves context in the main session by offloading table extraction to a specialized model.",
      inputSchema: INPUT.generateTable,
      execute: async ({ content_source }) => {
        try {
          const text = context.findSourceContent(content_source);
          if (text.trim() === "") {
            console.log("No content found in " + spaced(content_source));
            return { success: false, error: "No content found in conversation history" };
          }
          const showTables = () => context.onPreview?.("table");
          showTables();
          const table = await useAgentStore.getState().runTableExtraction(text, showTables);
          if (!table) return { success: false, error: "No table data could be extracted from the provided content" };
          const stored = await handTable(context, table);
          const wrap = untrustedWrapper();
          return {
            success: true,
            ...preview(table, wrap),
            message:
              `Successfully extracted table "${wrap(table.name)}" with ${table.columns.length} columns and ${table.rows.length} rows from ${spaced(content_source)}. ` +
              `Columns: [${wrap(table.columns.join(", "))}]. ` +
              (stored ? "Table saved to database." : "The table is shown to the user but could not be saved to the database."),
          };
        } catch (error) {
          return failure(error);
        }
      },
    }),
    verify_table_data: tool({
      description:
        "Verify extracted table data against raw HTML content using a separate LLM session. This saves context in the main session by offloading verification to a specialized model.",
      inputSchema: INPUT.verifyTable,
      execute: async ({ content_source, htmlContent }) => {
        try {
          const text = context.findSourceContent(content_source);
          if (text.trim() === "") return { success: false, error: "No content found in " + spaced(content_source) };
          const table = await useAgentStore.getState().runTableExtraction(text);
          if (!table) return { success: false, error: "Could not extract table data for verification" };
          const verification = await verifyTable(table, htmlContent);
          if (!verification) return { success: false, error: "Verification failed - could not analyze the table data" };
          // The report quotes the page (its values, the checker's reading of it).
          const wrap = untrustedWrapper();
          return {
            success: true,
            verification: wrap(JSON.stringify(verification)),
            formattedReport: wrap(formatVerificationReport(verification)),
            message: "Verification complete: " + (hasIssues(verification) ? "✗ Issues found" : "✓ All data accurate"),
          };
        } catch (error) {
          return failure(error);
        }
      },
    }),
    extract_table: tool({
      description:
        "Extract structured table data from uploaded files (images/PDFs) using a separate LLM session. Use this when user uploads an image or PDF containing tabular data. Processes multiple files sequentially.",
      inputSchema: INPUT.extractTable,
      execute: async ({ extracted_content_from_files: files }) => {
        try {
          const showTables = () => context.onPreview?.("table");
          showTables();
          const tables: object[] = [];
          let found = 0;
          for (const file of files) {
            try {
              const table = await useAgentStore.getState().runTableExtraction(file.content, showTables);
              if (!table) {
                tables.push({ success: false, filename: file.filename, error: "No table data could be extracted from the provided content" });
                continue;
              }
              const stored = await handTable(context, table);
              found++;
              tables.push({ success: true, ...preview(table, untrustedWrapper()), filename: file.filename, ...(stored ? {} : { saved: false }) });
            } catch (error) {
              tables.push({ success: false, filename: file.filename, error: errorText(error) });
            }
          }
          return {
            success: found > 0,
            tables,
            message: `Processed ${files.length} file(s). Successfully extracted ${found} table(s).`,
          };
        } catch (error) {
          console.error("Error in extract_table:", error);
          return failure(error);
        }
      },
    }),
  };
}

const BROWSER_MODE_TOOLS = ["goto", "goback", "goforward", "refresh", "evaluate", "get_content", "generate_table", "verify_table_data"];

/** The tools offered in browser mode (all but extract_table) and in file mode (extract_table alone). */
export function toolsForMode(all: ToolSet, mode: "browser" | "file"): ToolSet {
  const names = mode === "browser" ? BROWSER_MODE_TOOLS : ["extract_table"];
  return Object.fromEntries(names.map((n) => [n, all[n]!]));
}
