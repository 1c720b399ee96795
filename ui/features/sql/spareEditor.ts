// Making an editor (its DOM, its plugins, its first document view) is most of what opening the builder
// costs. When an editor is given back, the next one is made for the same table once the current work
// is done, and the next opening over that table takes it as it is; another table's opening makes its own.
import { EditorState, Transaction, type Extension } from "@codemirror/state";
import { EditorView } from "@codemirror/view";

/** What an editor is made of, and a key that is the same for editors made the same way. */
export interface EditorRecipe {
  key: string;
  extensions(): Extension;
}

const reporters = new WeakMap<EditorView, (doc: string) => void>();
const reportEdits = EditorView.updateListener.of((u) => u.docChanged && reporters.get(u.view)?.(u.state.doc.toString()));
let spare: { key: string; view: EditorView } | null = null;
let making: ReturnType<typeof setTimeout> | null = null;

function makeEditor(recipe: EditorRecipe): EditorView {
  return new EditorView({ state: EditorState.create({ extensions: [recipe.extensions(), reportEdits] }) });
}

/** An editor holding `doc` that reports each edit to `onEdit`; the caller puts its `dom` in place. */
export function takeEditor(recipe: EditorRecipe, doc: string, onEdit: (doc: string) => void): EditorView {
  let view: EditorView;
  if (spare?.key === recipe.key) view = spare.view;
  else {
    spare?.view.destroy();
    view = makeEditor(recipe);
  }
  spare = null;
  // The starting text is not an edit: undo must not take it away, and the owner already has it.
  if (doc !== "") view.dispatch({ changes: { from: 0, insert: doc }, annotations: Transaction.addToHistory.of(false) });
  reporters.set(view, onEdit);
  return view;
}

/** Ends an editor from `takeEditor` and, after the current work, makes the next one from `recipe`. */
export function giveBackEditor(view: EditorView, recipe: EditorRecipe): void {
  view.destroy();
  if (making) clearTimeout(making);
  making = setTimeout(() => {
    making = null;
    if (spare?.key === recipe.key) return;
    spare?.view.destroy();
    spare = { key: recipe.key, view: makeEditor(recipe) };
  }, 0);
}
