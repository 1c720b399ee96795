// @vitest-environment jsdom
// The data grid's cell selection and column widths: the plain model as tables of cases, then the grid
// itself driven by mouse and keys.
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { blockedColumns, DataGrid } from "../widgets/DataGrid";
import { clampWidth, fitWidth, MAX_FIT_WIDTH, MIN_COLUMN_WIDTH } from "../widgets/gridColumns";
import { warmUpGrid } from "../widgets/gridWarmUp";
import { moveSelection, rangeAsTsv, rangeOf, selectCell, type CellSelection } from "../widgets/gridSelection";

// jsdom has no pointer events: a mouse event with a pointer id stands in, as the browser's carries clientX.
if (!("PointerEvent" in window)) {
  class PointerEvent extends MouseEvent {
    pointerId: number;
    constructor(type: string, init: PointerEventInit = {}) {
      super(type, init);
      this.pointerId = init.pointerId ?? 0;
    }
  }
  Object.assign(window, { PointerEvent });
}

const extent = { rows: 10, cols: 4, pageRows: 3 };
const at = (row: number, col: number) => selectCell({ row, col });

describe("selection model", () => {
  it.each([
    ["ArrowDown", false, false, at(2, 1), { row: 3, col: 1 }],
    ["ArrowUp at the top stays", false, false, at(0, 1), { row: 0, col: 1 }],
    ["ArrowRight at the last column stays", false, false, at(2, 3), { row: 2, col: 3 }],
    ["ArrowLeft", false, false, at(2, 1), { row: 2, col: 0 }],
    ["Ctrl+ArrowDown to the last row", false, true, at(2, 1), { row: 9, col: 1 }],
    ["Home to the row's first cell", false, false, at(5, 3), { row: 5, col: 0 }],
    ["End to the row's last cell", false, false, at(5, 0), { row: 5, col: 3 }],
    ["Ctrl+Home to the first cell", false, true, at(5, 2), { row: 0, col: 0 }],
    ["Ctrl+End to the last cell", false, true, at(5, 2), { row: 9, col: 3 }],
    ["PageDown by a screen", false, false, at(1, 2), { row: 4, col: 2 }],
    ["PageDown past the end stops at the last row", false, false, at(8, 2), { row: 9, col: 2 }],
    ["PageUp past the start stops at the first row", false, false, at(1, 2), { row: 0, col: 2 }],
  ] as const)("%s", (name, shift, primary, from, focus) => {
    const key = name.split(" ")[0]!.replace("Ctrl+", "");
    const next = moveSelection(from, { key, shift, primary }, extent)!;
    expect(next.focus).toEqual(focus);
    expect(next.anchor).toEqual(focus);
  });

  it("Shift keeps the anchor and spans a rectangle either way", () => {
    let s: CellSelection = at(4, 2);
    s = moveSelection(s, { key: "ArrowUp", shift: true, primary: false }, extent)!;
    s = moveSelection(s, { key: "ArrowLeft", shift: true, primary: false }, extent)!;
    expect(s.anchor).toEqual({ row: 4, col: 2 });
    expect(rangeOf(s)).toEqual({ top: 3, left: 1, bottom: 4, right: 2 });
  });

  it("a first key selects the first cell; other keys and an empty grid move nothing", () => {
    expect(moveSelection(null, { key: "ArrowDown", shift: false, primary: false }, extent)?.focus).toEqual({ row: 1, col: 0 });
    expect(moveSelection(at(1, 1), { key: "a", shift: false, primary: false }, extent)).toBeUndefined();
    expect(moveSelection(null, { key: "ArrowDown", shift: false, primary: false }, { rows: 0, cols: 3, pageRows: 5 })).toBeUndefined();
  });

  it("copies a range as tab-separated lines, quoting what a spreadsheet would split", () => {
    const cells = [
      ["plain", 'say "hi"', null],
      ["a\tb", "two\nlines", 3.5],
      ["naïve 😀", "", true],
    ];
    const tsv = rangeAsTsv({ top: 0, left: 0, bottom: 2, right: 2 }, (r, c) => cells[r]![c]);
    expect(tsv).toBe('plain\t"say ""hi"""\t\n"a\tb"\t"two\nlines"\t3.5\nnaïve 😀\t\ttrue');
    expect(rangeAsTsv({ top: 1, left: 2, bottom: 1, right: 2 }, (r, c) => cells[r]![c])).toBe("3.5");
  });
});

describe("column widths", () => {
  const measure = (text: string) => text.length * 8;
  it.each([
    ["short values fit to the header", "name", ["a", "b"], 4 * 8 + 22 + 20],
    ["a long value widens the column", "id", ["x".repeat(30)], 30 * 8 + 20],
    ["a huge value stops at the fit bound", "id", ["x".repeat(5000)], MAX_FIT_WIDTH],
    ["an empty column keeps the minimum", "", [], MIN_COLUMN_WIDTH],
    ["only the first line of a value counts", "", ["ab\n" + "x".repeat(100)], MIN_COLUMN_WIDTH],
  ] as const)("%s", (_, header, values, width) => {
    expect(fitWidth(header, values, measure)).toBe(width);
  });
  it("a drag stays within bounds", () => {
    expect([clampWidth(-50), clampWidth(300.4), clampWidth(1e6)]).toEqual([MIN_COLUMN_WIDTH, 300, 2000]);
  });
});

describe("columns in blocks", () => {
  it.each([
    // visible start, end, overscan, count -> first and last column rendered
    [0, 5, 4, 500, 0, 11],
    [9, 15, 4, 500, 4, 19],
    [12, 19, 4, 500, 8, 23],
    [12, 20, 4, 500, 8, 27],
    [490, 499, 4, 500, 484, 499],
    [0, 3, 4, 4, 0, 3],
  ])("columns %i-%i (overscan %i of %i) render %i-%i", (startIndex, endIndex, overscan, count, first, last) => {
    const shown = blockedColumns({ startIndex, endIndex, overscan, count });
    expect([shown[0], shown.at(-1), shown.length]).toEqual([first, last, last - first + 1]);
  });

  it("a scroll within a block keeps the rendered columns", () => {
    expect(blockedColumns({ startIndex: 17, endIndex: 24, overscan: 4, count: 500 })).toEqual(blockedColumns({ startIndex: 18, endIndex: 25, overscan: 4, count: 500 }));
  });

  it("no columns render nothing", () => expect(blockedColumns({ startIndex: 0, endIndex: -1, overscan: 4, count: 0 })).toEqual([]));
});

describe("data grid", () => {
  afterEach(cleanup);
  const columns = ["id", "name", "city"];
  const cell = (r: number, c: number) => `${columns[c]}-${r + 1}`;
  const grid = (onCopyCells = vi.fn()) => {
    render(<DataGrid columns={columns} rowCount={20} cell={cell} onCopyCells={onCopyCells} />);
    return { onCopyCells, grid: screen.getByTestId("data-grid") };
  };
  const cellEl = (row: number, col: number) => document.querySelector(`[data-row="${row}"][data-col="${col}"]`)!;
  const selected = () => [...document.querySelectorAll('[role=gridcell][aria-selected="true"]')].map((c) => c.textContent);

  it("columns named like an object's own properties take their places like any other", () => {
    const names = ["id", "constructor", "__proto__", "toString", "valueOf"];
    render(<DataGrid columns={names} rowCount={2} cell={(r, c) => `${names[c]}-${r}`} />);
    const lefts = names.map((_, c) => (cellEl(0, c) as HTMLElement).style.left);
    expect(lefts).toEqual(["0px", "180px", "360px", "540px", "720px"]);
    expect(cellEl(1, 2).textContent).toBe("__proto__-1");
  });

  it("the first frame holds the cells in view; those kept ready for a scroll join after it is painted", async () => {
    // Unlaid-out (jsdom) the grid takes a 1280×800 box: 25 rows of 32 px, 8 columns of 180 px.
    const names = Array.from({ length: 40 }, (_, i) => `c${i}`);
    render(<DataGrid columns={names} rowCount={100} cell={(r, c) => `${r}:${c}`} />);
    const extent = () => {
      const cells = [...document.querySelectorAll("[role=gridcell]")];
      return { rows: new Set(cells.map((c) => c.getAttribute("data-row"))).size, cols: new Set(cells.map((c) => c.getAttribute("data-col"))).size };
    };
    expect(extent()).toEqual({ rows: 25, cols: 8 });
    await waitFor(() => expect(extent()).toEqual({ rows: 30, cols: 12 }));
  });

  it("the grid warmed up at start leaves nothing in the page", () => {
    const before = document.body.innerHTML;
    warmUpGrid();
    expect(document.body.innerHTML).toBe(before);
    expect(document.querySelectorAll("[role=gridcell]")).toHaveLength(0);
  });

  it("selects with a click, extends with Shift+click and a drag, and copies the rectangle", () => {
    const { onCopyCells, grid: g } = grid();
    fireEvent.mouseDown(cellEl(1, 0), { button: 0 });
    fireEvent.mouseUp(window);
    fireEvent.mouseDown(cellEl(2, 1), { button: 0, shiftKey: true });
    fireEvent.mouseUp(window);
    expect(selected()).toEqual(["id-2", "name-2", "id-3", "name-3"]);
    fireEvent.keyDown(g, { key: "c", ctrlKey: true });
    expect(onCopyCells).toHaveBeenCalledWith("id-2\tname-2\nid-3\tname-3", 4);

    fireEvent.mouseDown(cellEl(0, 2), { button: 0 });
    fireEvent.mouseOver(cellEl(1, 2));
    fireEvent.mouseUp(window);
    fireEvent.mouseOver(cellEl(5, 2)); // the button is up: no longer extends
    expect(selected()).toEqual(["city-1", "city-2"]);
  });

  it("moves and extends with the keys, selects all, and Escape clears", () => {
    const { grid: g } = grid();
    fireEvent.mouseDown(cellEl(0, 0), { button: 0 });
    fireEvent.keyDown(g, { key: "ArrowRight" });
    fireEvent.keyDown(g, { key: "ArrowDown", shiftKey: true });
    expect(selected()).toEqual(["name-1", "name-2"]);
    expect(document.querySelector("[data-focused]")?.textContent).toBe("name-2");
    fireEvent.keyDown(g, { key: "a", ctrlKey: true });
    expect(selected()).toHaveLength(3 * document.querySelectorAll("[role=row]").length - 3);
    fireEvent.keyDown(g, { key: "Escape" });
    expect(selected()).toEqual([]);
  });

  it("Ctrl+C without a selection is left to the page (its Copy rows)", () => {
    const { onCopyCells, grid: g } = grid();
    const pageHeard = vi.fn();
    window.addEventListener("keydown", pageHeard);
    fireEvent.keyDown(g, { key: "c", ctrlKey: true });
    window.removeEventListener("keydown", pageHeard);
    expect(onCopyCells).not.toHaveBeenCalled();
    expect(pageHeard).toHaveBeenCalled();
  });

  it("a header edge drags the column wider and a double-click fits it to its text", () => {
    grid();
    const handle = screen.getByLabelText("Resize column name");
    const header = handle.parentElement as HTMLElement;
    expect(header.style.width).toBe("180px");
    fireEvent.pointerDown(handle, { clientX: 100, pointerId: 1 });
    fireEvent.pointerMove(handle, { clientX: 160, pointerId: 1 });
    fireEvent.pointerUp(handle, { pointerId: 1 });
    expect(screen.getByLabelText("Resize column name").parentElement!.style.width).toBe("240px");
    fireEvent.doubleClick(screen.getByLabelText("Resize column name"));
    // jsdom measures 7 px a character: "name-20" is the widest text.
    expect(screen.getByLabelText("Resize column name").parentElement!.style.width).toBe(`${Math.max(7 * 7, 4 * 7 + 22) + 20}px`);
  });
});
