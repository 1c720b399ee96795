import { launchApp } from "../tests/e2e/harness.mjs";

const app = await launchApp(process.env.ORVELLE_APP);
try {
  await app.waitFor(async () => await app.driver.executeScript("return !!window.__ORVELLE__"), 20000, "the app");
  // The page's clock is coarsened to whole milliseconds, so single calls cannot be timed: the figure is
  // the median over 10 batches of 100 sequential calls, per call.
  const [invokeMs, bareMs] = await app.driver.executeScript(`
    const median = (t) => t.sort((a, b) => a - b)[t.length >> 1];
    const perCall = async (once) => {
      const batches = [];
      for (let b = 0; b < 10; b++) {
        const s = performance.now();
        for (let i = 0; i < 100; i++) await once();
        batches.push((performance.now() - s) / 100);
      }
      return median(batches);
    };
    const invoke = await perCall(() => window.__ORVELLE__.invoke("get_opened_files"));
    const bare = await perCall(() => new Promise((r) => {
      window.addEventListener("message", r, { once: true });
      window.postMessage("ping", "*");
    }));
    return [invoke, bare];`);
  console.log(`${"invoke round trip, 1,000 calls".padEnd(46)} ${"invoke".padStart(11)} ${"postMessage".padStart(11)}`);
  console.log(`${"per call (median of 10 batches of 100)".padEnd(46)} ${invokeMs.toFixed(3).padStart(8)} ms ${bareMs.toFixed(3).padStart(8)} ms  (goal < 1 ms)`);
} finally {
  await app.stop();
}
