// The SQL text box: a CodeMirror editor in a thin wrapper. The parent owns the text; the editor reports
// each change and takes a new text from outside (a generated query) without losing its history.
import { autocompletion, closeBrackets, closeBracketsKeymap, closeCompletion, completionKeymap } from "@codemirror/autocomplete";
import { defaultKeymap, history, historyKeymap } from "@codemirror/commands";
import { sql, PostgreSQL } from "@codemirror/lang-sql";
import { bracketMatching, HighlightStyle, syntaxHighlighting } from "@codemirror/language";
import { EditorView, keymap, placeholder as placeholderText } from "@codemirror/view";
import { tags } from "@lezer/highlight";
import { useEffect, useRef } from "react";
import { giveBackEditor, takeEditor, type EditorRecipe } from "./spareEditor";
import { sqlCompletionSource } from "./sqlCompletion";

// Ctrl/Cmd+Enter runs the query (the dialog's action), so the editor must not also take it as a new line.
// The key closes an open completion list and goes on to the dialog.
const editingKeys = [
  { key: "Mod-Enter", run: (view: EditorView) => (closeCompletion(view), false) },
  ...defaultKeymap.filter((binding) => binding.key !== "Mod-Enter"),
];

// Colours come from the theme's variables, so the one style serves light and dark.
const highlight = HighlightStyle.define([
  { tag: tags.keyword, color: "var(--sql-keyword)", fontWeight: "600" },
  { tag: [tags.string, tags.special(tags.string)], color: "var(--sql-string)" },
  { tag: [tags.number, tags.bool, tags.null], color: "var(--sql-number)" },
  { tag: [tags.lineComment, tags.blockComment, tags.comment], color: "var(--sql-comment)", fontStyle: "italic" },
  { tag: [tags.operator, tags.punctuation, tags.bracket], color: "var(--muted)" },
  { tag: [tags.name, tags.special(tags.name)], color: "var(--text)" },
  { tag: tags.typeName, color: "var(--sql-number)" },
]);

const theme = EditorView.theme({
  "&": { height: "100%", fontSize: "13px", backgroundColor: "var(--raised)", color: "var(--text)" },
  "&.cm-focused": { outline: "none" },
  ".cm-scroller": { fontFamily: 'ui-monospace, "DejaVu Sans Mono", "Liberation Mono", monospace', lineHeight: "1.55" },
  ".cm-content": { caretColor: "var(--text)", padding: "8px 0" },
  ".cm-cursor": { borderLeftColor: "var(--text)" },
  ".cm-placeholder": { color: "var(--faint)" },
  "&.cm-focused .cm-selectionBackground, .cm-selectionBackground, ::selection": { backgroundColor: "var(--accent-soft)" },
  ".cm-matchingBracket": { backgroundColor: "var(--accent-soft)", color: "var(--accent-text)", outline: "1px solid var(--accent)" },
  ".cm-nonmatchingBracket": { color: "#dc2626" },
  ".cm-tooltip": { backgroundColor: "var(--raised)", border: "1px solid var(--line)", borderRadius: "6px", color: "var(--text)" },
  ".cm-tooltip-autocomplete > ul > li[aria-selected]": { backgroundColor: "var(--accent-soft)", color: "var(--accent-text)" },
  ".cm-completionDetail": { color: "var(--muted)", marginLeft: "8px" },
});

// Everything of the editor that is the same for every table, made once rather than at each opening.
const fixedExtensions = [
  history(),
  sql({ dialect: PostgreSQL }),
  syntaxHighlighting(highlight),
  bracketMatching(),
  closeBrackets(),
  EditorView.lineWrapping,
  EditorView.contentAttributes.of({ "aria-label": "SQL Query", "data-testid": "sql-input" }),
  keymap.of([editingKeys[0]!, ...closeBracketsKeymap, ...completionKeymap, ...historyKeymap, ...editingKeys.slice(1)]),
  theme,
];

export function SqlEditor({ value, onChange, columns, placeholder }: {
  value: string;
  onChange(value: string): void;
  columns: readonly string[];
  placeholder: string;
}) {
  const host = useRef<HTMLDivElement>(null);
  const view = useRef<EditorView | null>(null);
  const report = useRef(onChange);
  report.current = onChange;

  useEffect(() => {
    const recipe: EditorRecipe = {
      key: JSON.stringify([columns, placeholder]),
      extensions: () => [fixedExtensions, autocompletion({ override: [sqlCompletionSource(columns)] }), placeholderText(placeholder)],
    };
    const editor = takeEditor(recipe, value, (doc) => report.current(doc));
    host.current!.appendChild(editor.dom);
    view.current = editor;
    return () => {
      giveBackEditor(editor, recipe);
      view.current = null;
    };
    // The editor is made once per table; the text follows through the effect below.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [columns, placeholder]);

  useEffect(() => {
    const editor = view.current;
    if (!editor) return;
    const current = editor.state.doc.toString();
    if (current !== value) editor.dispatch({ changes: { from: 0, to: current.length, insert: value } });
  }, [value]);

  return <div ref={host} className="field h-full min-h-0 overflow-hidden p-0" data-testid="sql-editor" />;
}
