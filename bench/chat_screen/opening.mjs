// Opening a 1,000-message chat against a 20-message one, and a progress report painted with each open.
// Times are taken in the page: from the click to the animation frame that first shows the chat's last
// message, and from the moment the provider's answer has arrived to the frame that shows the step it
// reported.
import { call, text } from "../../tests/e2e/fakeProvider.mjs";
import { median, ratioLine, SEND } from "./inPage.mjs";

const ROUNDS = 7;
const REPORTS = 8;
const REPORT_GAP_MS = 250;
const chats = { short: ["Short chat", "Message 19 with"], long: ["Long chat", "Message 999 with"] };

/** Clicks the chat's row and answers the time until a frame shows its last message. */
export async function openChat(driver, [title, last]) {
  const time = await driver.executeAsyncScript(`
    const [title, last, done] = arguments;
    const row = document.querySelector('[data-testid=chat-row] button[title="' + title + '"]');
    let start = 0;
    const look = () => {
      const shown = document.querySelector('[data-testid=chat-title]')?.textContent.includes(title) &&
        [...document.querySelectorAll('[data-testid=message-body]')].some((b) => b.textContent.includes(last));
      if (shown) done(performance.now() - start);
      else if (performance.now() - start > 30000)
        done("not shown: title " + document.querySelector('[data-testid=chat-title]')?.textContent + ", bodies " +
          [...document.querySelectorAll('[data-testid=message-body]')].map((b) => b.textContent.slice(0, 30)).join(" | "));
      else requestAnimationFrame(look);
    };
    start = performance.now();
    row.click();
    requestAnimationFrame(look);`, title, last);
  if (typeof time !== "number") throw new Error(`${title}: ${time}`);
  return time;
}

// Sends a message in the open chat and answers, for each progress report, the time from the arrival of
// the provider's answer to the frame that shows the new step count. Each answer comes after a pause
// with one tool call that fails at once (a script that is not a self-contained function), so every
// report costs the same outside the screen; after REPORTS of them, the answer.
function progress({ driver, provider }) {
  const pause = () => new Promise((r) => setTimeout(r, REPORT_GAP_MS));
  for (let i = 0; i < REPORTS; i++) provider.loop.push({ ...call("evaluate", { script: "1" }), hold: pause });
  provider.loop.push({ ...text("Done"), hold: pause });
  return driver.executeAsyncScript(`
    const [base, reports, done] = arguments;
    const text = 'Go on';
    performance.clearResourceTimings();
    const count = () => {
      const heading = [...document.querySelectorAll('[data-testid=message]')].at(-1)?.querySelector('[data-testid=reasoning-steps]');
      return heading ? Number(heading.textContent.match(/Reasoning Steps \\((\\d+)\\)/)?.[1] ?? 0) : 0;
    };
    let seen = 0;
    const times = [];
    const look = () => {
      const n = count();
      if (n > seen) {
        seen = n;
        const answers = performance.getEntriesByType('resource').filter((e) => e.name.startsWith(base));
        times.push(performance.now() - answers.at(-1).responseEnd);
      }
      if (times.length >= reports) done(times); else requestAnimationFrame(look);
    };
    ${SEND}
    requestAnimationFrame(look);`, provider.base, REPORTS);
}

export async function benchOpening(ctx) {
  const { driver, until, settle } = ctx;
  const opens = { short: [], long: [] };
  for (let r = 0; r < ROUNDS; r++)
    for (const which of ["long", "short"]) {
      opens[which].push(await openChat(driver, chats[which]));
      await settle();
    }
  const paints = { short: [], long: [] };
  for (const which of ["short", "long"]) {
    await openChat(driver, chats[which]);
    await settle();
    // The first report also carries the send itself; the others only the report.
    paints[which] = (await progress(ctx)).slice(1);
    await until(() => driver.executeScript("return !document.querySelector('button[aria-label=\"Stop processing\"]')"), "the run's end", 60000);
    await settle();
  }
  console.log(`chat open: medians of ${ROUNDS} opens; progress: ${REPORTS - 1} reports each`);
  ratioLine("chat open, 20 against 1,000 messages", ["20", median(opens.short)], ["1,000", median(opens.long)], 3);
  ratioLine("progress report painted, 20 against 1,000", ["20", median(paints.short)], ["1,000", median(paints.long)], 2);
}

export const benchChats = chats;
