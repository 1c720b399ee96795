// Column widths of the grid: a default, a user's drag within bounds, and a fit to the widest text shown.
export const DEFAULT_COLUMN_WIDTH = 180;
export const MIN_COLUMN_WIDTH = 48;
export const MAX_COLUMN_WIDTH = 2000;
/** A fit never makes a column wider than this; a drag may. */
export const MAX_FIT_WIDTH = 640;
/** The cell's padding on both sides, and room for the header's hide button. */
const CELL_PADDING = 20;
const HEADER_EXTRA = 22;

export function clampWidth(width: number): number {
  return Math.round(Math.max(MIN_COLUMN_WIDTH, Math.min(MAX_COLUMN_WIDTH, width)));
}

/**
 * The width that shows the header and every given value whole, within bounds. `measure` gives a
 * text's width in pixels at the grid's font; only the first line of a value counts, as a cell shows it.
 */
export function fitWidth(header: string, values: readonly string[], measure: (text: string) => number): number {
  let widest = measure(header) + HEADER_EXTRA;
  for (const value of values) widest = Math.max(widest, measure(value.split("\n", 1)[0]!.slice(0, 500)));
  return Math.round(Math.max(MIN_COLUMN_WIDTH, Math.min(MAX_FIT_WIDTH, widest + CELL_PADDING)));
}

let canvas: HTMLCanvasElement | undefined;

/** Measures text in the font of `element` (a canvas measure; where there is none, as under jsdom, 7 px a character). */
export function textMeasurer(element: Element | null): (text: string) => number {
  canvas ??= document.createElement("canvas");
  const context = canvas.getContext?.("2d") ?? null;
  if (!context || !element) return (text) => text.length * 7;
  const style = getComputedStyle(element);
  context.font = `${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
  return (text) => context.measureText(text).width;
}
