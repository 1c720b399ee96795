// Pieces of page script the chat screen's benchmarks share: typing a message and sending it with
// Enter, and the figures they print.

/** Page script: puts `text` into the message box and presses Enter (the wall-clock time of the press in `sentAt`). */
export const SEND = `
  const box = document.querySelector('textarea[aria-label=Message]');
  const set = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set;
  set.call(box, text);
  box.dispatchEvent(new Event('input', { bubbles: true }));
  const sentAt = Date.now();
  box.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));`;

export const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const ms = (x) => `${x.toFixed(1).padStart(8)} ms`;

/** One figure against its reference: both times, their ratio and the goal for it. */
export function ratioLine(label, [referenceName, reference], [measuredName, measured], goal) {
  console.log(
    `${label.padEnd(46)} ${referenceName}: ${ms(reference)}   ${measuredName}: ${ms(measured)}   ratio ${(measured / reference).toFixed(2).padStart(5)}   goal ≤ ${goal}`,
  );
}
