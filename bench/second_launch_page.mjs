// The in-page half of a later start (see second_launch.sh): exec of the later start to the moment the
// running window's page handles its "single-instance" event, against exec of a bare GtkApplication's
// later start to its primary's command-line handler. Both primaries run on the launch's own bus and
// display; times are wall-clock milliseconds (the page's clock, the bare primary's and this one).
import { spawn, spawnSync } from "node:child_process";
import { createInterface } from "node:readline";
import { launchApp } from "../tests/e2e/harness.mjs";

const appPath = process.env.ORVELLE_APP;
const barePath = process.env.BARE_INSTANCE;
const runs = Number(process.env.SECOND_LAUNCH_RUNS ?? 21);
const now = () => performance.timeOrigin + performance.now();
const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

const app = await launchApp(appPath);
let bare;
try {
  const { driver } = app;
  await app.waitFor(() => driver.executeScript("return !!window.__ORVELLE__"), 20000, "the app");
  // The start's own work (the store, the update check) is over before the first measured start.
  await pause(5000);
  await driver.executeScript(`
    window.__handled = [];
    window.__ORVELLE__.listen("single-instance", () => window.__handled.push(performance.timeOrigin + performance.now()));`);

  const handledTimes = [];
  bare = spawn(barePath, [], { env: app.env, stdio: ["ignore", "pipe", "ignore"] });
  const bareReady = new Promise((resolve) => {
    createInterface({ input: bare.stdout }).on("line", (line) => {
      if (line === "ready") resolve();
      const m = line.match(/^handled (\d+)$/);
      if (m) handledTimes.push(Number(m[1]) / 1000);
    });
  });
  await bareReady;

  const ours = [];
  const floor = [];
  for (let i = 0; i < runs; i++) {
    let start = now();
    spawnSync(appPath, ["--bench-second-start"], { env: app.env, stdio: "ignore" });
    const handled = await app.waitFor(() => driver.executeScript(`return window.__handled.length === ${i + 1}`), 10000, "the page's event")
      .then(() => driver.executeScript(`return window.__handled[${i}]`));
    ours.push(handled - start);

    start = now();
    spawnSync(barePath, ["--bench-second-start"], { env: app.env, stdio: "ignore" });
    while (handledTimes.length < i + 1) await pause(5);
    floor.push(handledTimes[i] - start);
    await pause(100);
  }
  const a = median(ours);
  const b = median(floor);
  console.log(`${"exec to the event handled in the page".padEnd(46)} ${a.toFixed(1).padStart(7)} ms ${b.toFixed(1).padStart(7)} ms ${(a / b).toFixed(2).padStart(8)}  (bare: its primary's handler; goal <= 1.50)`);
} finally {
  bare?.kill();
  await app.stop();
}
