// Starts what one end-to-end run needs and stops it again: a virtual display (when none is given),
// WebKitWebDriver on a free port, and the real application launched by it for automation, with its
// data in a private directory.
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Builder } from "selenium-webdriver";

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.unref();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function waitFor(check, timeoutMs, what) {
  const end = Date.now() + timeoutMs;
  while (Date.now() < end) {
    if (await check().catch(() => false)) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`timed out waiting for ${what}`);
}

function startDisplay(own) {
  if (process.env.DISPLAY && !own) return { display: process.env.DISPLAY, stop() {} };
  for (let n = 90 + Math.floor(Math.random() * 200); n < 400; ++n) {
    if (spawnSync("test", ["-e", `/tmp/.X11-unix/X${n}`]).status === 0) continue;
    const xvfb = spawn("Xvfb", [`:${n}`, "-screen", "0", "1600x1000x24", "-nolisten", "tcp"], { stdio: "ignore" });
    return { display: `:${n}`, stop: () => xvfb.kill() };
  }
  throw new Error("no free display number");
}

/** The application's processes started with this data folder (read from /proc). */
function appProcesses(dataHome) {
  const mine = [];
  for (const pid of readdirSync("/proc").filter((p) => /^\d+$/.test(p))) {
    try {
      if (readFileSync(`/proc/${pid}/comm`, "utf8").trim() !== "orvelle") continue;
      if (readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(`XDG_DATA_HOME=${dataHome}`)) mine.push(Number(pid));
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return mine;
}

/**
 * Waits until the application of a launch has exited (a relaunch on the same data would otherwise find
 * the data folder still held and stop as a second start); one still there after the wait is killed.
 */
async function waitForExit(dataHome, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  while (appProcesses(dataHome).length > 0 && Date.now() < end) await new Promise((r) => setTimeout(r, 100));
  for (const pid of appProcesses(dataHome)) {
    try {
      process.kill(pid, "SIGKILL");
    } catch {
      // already gone
    }
  }
}

/**
 * A session bus of the launch's own: the application is one instance per user on the session bus, so
 * apps of tests that run side by side must not see each other there. It carries the user's keyring too
 * (gnome-keyring, unlocked with a test password, its files under `home`): the app keeps its secret key
 * there, and a keyring started on demand would otherwise ask for a password in a window.
 */
export async function startSessionBus(home) {
  const env = { ...process.env, HOME: home, XDG_DATA_HOME: join(home, "data") };
  const daemon = spawn("dbus-daemon", ["--session", "--nofork", "--print-address"], { env, stdio: ["ignore", "pipe", "ignore"] });
  const address = await new Promise((resolve, reject) => {
    let text = "";
    daemon.stdout.on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) resolve(text.split("\n")[0].trim());
    });
    daemon.on("error", reject);
    daemon.on("exit", (code) => reject(new Error(`dbus-daemon ended (${code})`)));
  });
  // It ends with the bus.
  const keyring = spawnSync("gnome-keyring-daemon", ["--unlock", "--components=secrets", "--daemonize"], {
    env: { ...env, DBUS_SESSION_BUS_ADDRESS: address },
    input: "test",
    stdio: ["pipe", "ignore", "ignore"],
  });
  if (keyring.status !== 0) throw new Error(`gnome-keyring-daemon failed (${keyring.status ?? keyring.error})`);
  return { address, stop: () => daemon.kill() };
}

/**
 * `files`: paths handed to the application on its command line, as the desktop does for "Open with".
 * `ownDisplay`: a virtual display of its own even when one is given, for journeys that send X input
 * (a shared display's pointer and keyboard belong to whichever test runs beside them).
 * `env`: more environment for the application (a private HOME, so its Downloads folder is the test's).
 * `args`: more command-line arguments. `home`: a home kept from an earlier launch (a restart on the same
 * data), left in place on stop. `prepare(home)`: runs before the launch (desktop files, say).
 */
export async function launchApp(appPath, { files = [], args = [], home: kept, prepare, ownDisplay = false, env: extra = {} } = {}) {
  const home = kept ?? mkdtempSync(join(tmpdir(), "orvelle-e2e-"));
  await prepare?.(home);
  const screen = startDisplay(ownDisplay);
  const port = await freePort();
  const bus = await startSessionBus(home);
  const env = {
    ...process.env,
    DISPLAY: screen.display,
    DBUS_SESSION_BUS_ADDRESS: bus.address,
    XDG_DATA_HOME: join(home, "data"),
    XDG_CONFIG_HOME: join(home, "config"),
    ...extra,
  };
  const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: "ignore" });
  const server = `http://127.0.0.1:${port}`;
  await waitFor(async () => (await fetch(`${server}/status`)).ok, 10000, "WebKitWebDriver");
  const driver = await new Builder()
    .usingServer(server)
    .withCapabilities({ browserName: "orvelle", "webkitgtk:browserOptions": { binary: appPath, args: ["--automation", ...args, ...files] } })
    .build();
  const stop = async () => {
    await driver.quit().catch(() => undefined);
    await waitForExit(env.XDG_DATA_HOME);
    driverProcess.kill();
    screen.stop();
    bus.stop();
    if (!kept) rmSync(home, { recursive: true, force: true });
  };
  const dataDir = join(home, "data", "orvelle.studio.desk");
  // `env`: what the application was started with (display, bus, data folders), for later starts of it.
  return { driver, stop, waitFor, display: screen.display, home, dataDir, env };
}
