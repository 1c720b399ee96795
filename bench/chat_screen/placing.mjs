// After a window resize, the time until the chat's browser view has been placed over the region at its
// new size (from the page's resize event to the placement's answer), against one show_webview round
// trip from the page that resizes the view by as much. A chat of its own opens the page in its view.
import { By } from "../../tests/e2e/drive.mjs";
import { call, text } from "../../tests/e2e/fakeProvider.mjs";
import { median, ratioLine, SEND } from "./inPage.mjs";

const ROUNDS = 7;
const SIZES = [{ width: 1180, height: 760 }, { width: 1280, height: 800 }];

// Page script: from the next resize event to the placement whose size is the region's.
const ARM = `
  const region = document.querySelector('[data-testid=browser-region]');
  const watch = { start: null, ms: null };
  window.__benchPlacement = watch;
  const check = () => {
    const r = region.getBoundingClientRect();
    const placed = (region.dataset.placed || '').split(',').map(Number);
    if (watch.start !== null && watch.ms === null && placed[2] === Math.round(r.width) && placed[3] === Math.round(r.height))
      watch.ms = performance.now() - watch.start;
  };
  addEventListener('resize', () => { if (watch.start === null) watch.start = performance.now(); }, { once: true });
  new MutationObserver(check).observe(region, { attributes: true, attributeFilter: ['data-placed'] });`;

export async function benchPlacing({ driver, provider, until, settle }, page) {
  await driver.findElement(By.xpath("//button[normalize-space()='New Chat']")).click();
  await until(() => driver.executeScript("return document.querySelectorAll('[data-testid=message]').length === 1"), "a fresh conversation");
  provider.titles.push(text(JSON.stringify({ title: "Placement" })));
  provider.loop.push(call("goto", { url: page }), text("Opened"));
  await driver.executeScript(`const text = arguments[0]; ${SEND}`, `Open ${page}`);
  await until(() => driver.executeScript("return !document.querySelector('button[aria-label=\"Stop processing\"]')"), "the page opened", 60000);
  await driver.findElement(By.xpath("//button[normalize-space()='Web']")).click();
  await until(() => driver.executeScript("return !!document.querySelector('[data-testid=browser-region]')?.dataset.placed"), "the view placed", 20000);
  await settle();
  const resized = [];
  const trips = [];
  try {
    for (let r = 0; r < ROUNDS; r++) {
      await driver.executeScript(ARM);
      await driver.manage().window().setRect(SIZES[r % 2]);
      await until(() => driver.executeScript("return window.__benchPlacement.ms !== null"), "the view placed after the resize", 20000);
      resized.push(await driver.executeScript("return window.__benchPlacement.ms"));
      await settle();
      // The same change of size as the window's, then back (not timed) to cover the region again.
      trips.push(await driver.executeAsyncScript(`
        const [change, done] = arguments;
        const [x, y, width, height] = document.querySelector('[data-testid=browser-region]').dataset.placed.split(',').map(Number);
        const label = 'webview-' + JSON.parse(localStorage.getItem('chat-storage')).state.currentChatId;
        const place = (w, h) => window.__ORVELLE__.invoke('show_webview', { label, x, y, width: w, height: h });
        const start = performance.now();
        place(width - change.width, height - change.height).then(() => {
          const ms = performance.now() - start;
          return place(width, height).then(() => done(ms));
        }).catch((e) => done(String(e)));`, { width: SIZES[1].width - SIZES[0].width, height: SIZES[1].height - SIZES[0].height }));
      if (typeof trips.at(-1) !== "number") throw new Error(`show_webview: ${trips.at(-1)}`);
    }
  } finally {
    await driver.manage().window().setRect(SIZES[1]);
  }
  console.log(`placement after a resize: median of ${ROUNDS}`);
  ratioLine("view placed after a window resize", ["show_webview", median(trips)], ["resize", median(resized)], 3);
}
