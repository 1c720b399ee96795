// X input for journeys that leave the web page: the real file dialogs (typed into with xdotool), real
// drops from a drag-source window, and pictures of the whole screen. Each runs on the app's own display.
import { spawn, spawnSync } from "node:child_process";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export function xinput(display, { dragSource, screenshot } = {}) {
  const env = { ...process.env, DISPLAY: display };
  const xdo = (...args) => {
    const run = spawnSync("xdotool", args, { env, encoding: "utf8" });
    if (run.status !== 0) throw new Error(`xdotool ${args.join(" ")}: ${run.stderr.trim()}`);
    return run.stdout.trim();
  };
  const windowNamed = (name) => spawnSync("xdotool", ["search", "--name", `^${name}$`], { env, encoding: "utf8" }).stdout.trim().split("\n").filter(Boolean);

  const setClipboard = (text) => {
    // xclip stays behind to serve the selection: no pipe of ours may stay open in it.
    const run = spawnSync("xclip", ["-selection", "clipboard", "-i"], { env, input: text, stdio: ["pipe", "ignore", "ignore"] });
    if (run.status !== 0) throw new Error("xclip could not take the clipboard");
  };
  const readClipboard = () => spawnSync("xclip", ["-selection", "clipboard", "-o"], { env, encoding: "utf8" }).stdout;

  /**
   * Waits for the dialog titled `title`, puts `path` into its location field and accepts it. The path is
   * pasted, not typed: the field's completion swallows keys typed while it opens.
   */
  const answerFileDialog = async (title, path, timeoutMs = 10000) => {
    const end = Date.now() + timeoutMs;
    while (windowNamed(title).length === 0) {
      if (Date.now() > end) throw new Error(`no "${title}" dialog appeared`);
      await sleep(100);
    }
    await sleep(600); // the dialog takes the keyboard once it is shown
    setClipboard(path);
    xdo("key", "ctrl+l");
    await sleep(300);
    xdo("key", "ctrl+a", "ctrl+v");
    await sleep(500);
    xdo("key", "Return");
    const closeBy = Date.now() + timeoutMs;
    while (windowNamed(title).length > 0) {
      if (Date.now() > closeBy) throw new Error(`the "${title}" dialog stayed open`);
      await sleep(100);
    }
  };

  /** Drags `files` from a drag-source window at the screen's right onto the point (x, y) of the screen. */
  const dropFiles = async (files, { x, y }) => {
    const source = spawn(dragSource, files, { env, stdio: ["ignore", "pipe", "inherit"] });
    let said = "";
    source.stdout.on("data", (d) => (said += d));
    const end = Date.now() + 10000;
    while (!said.includes("ready")) {
      if (Date.now() > end) throw new Error("the drag source did not show");
      await sleep(50);
    }
    await sleep(200);
    xdo("mousemove", "1450", "150");
    await sleep(100);
    xdo("mousedown", "1");
    // GTK starts a drag after the pointer has moved a few pixels with the button held.
    const steps = [[1440, 152], [1420, 160], [1300, 200], [1000, 300], [x + 40, y + 20], [x, y]];
    for (const [px, py] of steps) {
      xdo("mousemove", String(px), String(py));
      await sleep(120);
    }
    await sleep(400);
    xdo("mouseup", "1");
    while (!said.includes("dropped")) {
      if (Date.now() > end + 5000) {
        source.kill();
        throw new Error("the drop did not end");
      }
      await sleep(50);
    }
  };

  const takeScreenshot = (path) => {
    const run = spawnSync(screenshot, [path], { env, encoding: "utf8" });
    if (run.status !== 0) throw new Error(`screenshot: ${run.stderr.trim()}`);
  };

  return { xdo, answerFileDialog, dropFiles, takeScreenshot, readClipboard };
}
