// After a window resize, the time until the chat's browser view has been placed over the region at its
// new size (from the page's resize event to the placement's answer), against one show_webview round
// trip from the page with the same bounds.
import { By } from "../../tests/e2e/drive.mjs";
import { median, ratioLine } from "./inPage.mjs";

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

export async function benchPlacing({ driver, until, settle }) {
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
      trips.push(await driver.executeAsyncScript(`
        const done = arguments[0];
        const [x, y, width, height] = document.querySelector('[data-testid=browser-region]').dataset.placed.split(',').map(Number);
        const label = 'webview-' + JSON.parse(localStorage.getItem('chat-storage')).state.currentChatId;
        const start = performance.now();
        window.__ORVELLE__.invoke('show_webview', { label, x, y, width, height }).then(() => done(performance.now() - start), (e) => done(String(e)));`));
      if (typeof trips.at(-1) !== "number") throw new Error(`show_webview: ${trips.at(-1)}`);
    }
  } finally {
    await driver.manage().window().setRect(SIZES[1]);
  }
  console.log(`placement after a resize: median of ${ROUNDS}`);
  ratioLine("view placed after a window resize", ["show_webview", median(trips)], ["resize", median(resized)], 3);
}
