// A scripted scroll through the 1,000-message chat against a static page of the same size and height:
// the scroller moves up by a fixed step every animation frame, and the 95th percentile of the frame
// intervals is compared.
import { openChat } from "./opening.mjs";
import { median, ratioLine } from "./inPage.mjs";

const ROUNDS = 3;
const FRAMES = 240;
const STEP_PX = 60;

// Page script: `which` is "list" (the message list, taken from its end as the user's wheel would) or
// "static" (plain paragraphs as tall as the list, laid over it and removed afterwards).
const SCROLL = `
  const [which, frames, step, done] = arguments;
  const list = document.querySelector('[data-testid=message-list]');
  let el = list;
  if (which === 'static') {
    const r = list.getBoundingClientRect();
    el = document.createElement('div');
    el.style.cssText = 'position:fixed;z-index:9999;overflow-y:auto;background:white;color:black;padding:0 16px';
    Object.assign(el.style, { left: r.left + 'px', top: r.top + 'px', width: r.width + 'px', height: r.height + 'px' });
    const blocks = 1000;
    const each = list.scrollHeight / blocks;
    el.innerHTML = Array.from({ length: blocks }, (_, i) =>
      '<p style="margin:0;height:' + each + 'px">Message ' + i + ' with some <b>bold</b> text and a <a href="#">link</a>.</p>').join('');
    document.body.append(el);
  } else {
    list.dispatchEvent(new WheelEvent('wheel', { bubbles: true, deltaY: -1 }));
  }
  el.scrollTop = el.scrollHeight;
  const stamps = [];
  const frame = (t) => {
    stamps.push(t);
    if (stamps.length <= frames) {
      el.scrollTop -= step;
      requestAnimationFrame(frame);
      return;
    }
    if (which === 'static') el.remove();
    const gaps = stamps.slice(1).map((s, i) => s - stamps[i]).sort((a, b) => a - b);
    done({ p95: gaps[Math.floor(0.95 * (gaps.length - 1))], height: list.scrollHeight });
  };
  requestAnimationFrame(() => requestAnimationFrame(frame));`;

export async function benchScrolling({ driver, settle }, longChat) {
  await openChat(driver, longChat);
  await settle();
  const p95 = { static: [], list: [] };
  for (let r = 0; r < ROUNDS; r++)
    for (const which of ["static", "list"]) {
      const { p95: x } = await driver.executeAsyncScript(SCROLL, which, FRAMES, STEP_PX);
      p95[which].push(x);
      await settle();
    }
  console.log(`scroll: ${FRAMES} frames of ${STEP_PX} px up, 95th percentile of frame intervals, median of ${ROUNDS}`);
  ratioLine("scroll, 1,000 messages against a static page", ["static", median(p95.static)], ["chat", median(p95.list)], 2);
}
