// Reading the engine's result CSV. Values stay as the engine wrote them: a field becomes a number or a
// boolean only when that value writes back as the very same text ("01234", "2.50", "1e3" and date-times
// stay text). An unquoted empty field is a missing value; a quoted one is empty text. Every line after the
// header is a row (a one-column null is an empty line); only the final line end is ignored. Rows are lists
// in column order, so repeated column names keep their own values.
import type { Cell } from "../../store/types";

export interface ResultTable {
  columns: string[];
  rows: Cell[][];
}

function typed(text: string): Cell {
  if (text === "true") return true;
  if (text === "false") return false;
  if (text !== "" && /^[-0-9.eE+]+$/.test(text)) {
    const n = Number(text);
    if (Number.isFinite(n) && String(n) === text) return n;
  }
  return text;
}

/** Fields of each line; a field is `null` when unquoted and empty. Throws "CSV parsing error: ...". */
function records(text: string): (string | null)[][] {
  const out: (string | null)[][] = [];
  let line: (string | null)[] = [];
  let i = 0;
  const n = text.endsWith("\r\n") ? text.length - 2 : text.endsWith("\n") ? text.length - 1 : text.length;
  if (n === 0) return out;
  for (;;) {
    let field: string | null;
    if (text[i] === '"') {
      let value = "";
      let j = i + 1;
      for (;;) {
        const close = text.indexOf('"', j);
        if (close < 0 || close >= n) throw new Error("CSV parsing error: Quoted field unterminated");
        value += text.slice(j, close);
        if (text[close + 1] === '"') {
          value += '"';
          j = close + 2;
          continue;
        }
        i = close + 1;
        break;
      }
      if (i < n && text[i] !== "," && text[i] !== "\n" && text[i] !== "\r")
        throw new Error("CSV parsing error: Trailing quote on quoted field is malformed");
      field = value;
    } else {
      let j = i;
      while (j < n && text[j] !== "," && text[j] !== "\n" && text[j] !== "\r") ++j;
      const raw = text.slice(i, j);
      if (raw.includes('"')) throw new Error("CSV parsing error: Unexpected quote in an unquoted field");
      field = raw === "" ? null : raw;
      i = j;
    }
    line.push(field);
    if (i >= n) {
      out.push(line);
      return out;
    }
    if (text[i] === ",") {
      ++i;
      continue;
    }
    i += text[i] === "\r" && text[i + 1] === "\n" ? 2 : 1;
    out.push(line);
    line = [];
    if (i >= n) {
      // A line end just before the final one: the last row is a lone missing value.
      out.push([null]);
      return out;
    }
  }
}

export function parseResultCsv(text: string): ResultTable {
  const [header, ...lines] = records(text);
  if (!header) return { columns: [], rows: [] };
  const columns = header.map((h) => h ?? "");
  const rows = lines.map((fields) =>
    columns.map((_, c) => {
      if (c >= fields.length) return "";
      const f = fields[c]!;
      return f === null ? null : typed(f);
    }),
  );
  return { columns, rows };
}

/** Milliseconds with two decimals under a second, else seconds with two decimals. */
export function formatRunTime(ms: number): string {
  return ms < 1000 ? `${ms.toFixed(2)}ms` : `${(ms / 1000).toFixed(2)}s`;
}
