// @vitest-environment jsdom
// A modal dialog over a page rests the page's keys, whether or not the dialog has keys of its own.
import { afterEach, expect, it, vi } from "vitest";
import { attachAction, handleKey } from "../app/actions/registry";

afterEach(() => document.body.replaceChildren());

it("Ctrl+C copies the page's rows only while no modal dialog is open", () => {
  const copyRows = vi.fn();
  const detach = attachAction("copyRows", copyRows);
  const ctrlC = () => new KeyboardEvent("keydown", { key: "c", ctrlKey: true, cancelable: true });
  const open = ctrlC();
  document.body.innerHTML = '<div role="dialog" aria-modal="true"><p>/home/u/data.csv</p></div>';
  handleKey(open, "table", false);
  expect(copyRows).not.toHaveBeenCalled();
  expect(open.defaultPrevented).toBe(false); // the dialog's own copy goes ahead
  document.body.replaceChildren();
  handleKey(ctrlC(), "table", false);
  expect(copyRows).toHaveBeenCalledTimes(1);
  detach();
});
