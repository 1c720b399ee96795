// Work that must not hold up the frame being prepared: it runs once that frame has been painted.

/** Runs `then` after the next frame is painted; the answer cancels it. */
export function afterNextPaint(then: () => void): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  // Animation-frame callbacks run just before the frame is painted; a task queued from one runs after.
  const frame = requestAnimationFrame(() => (timer = setTimeout(then, 0)));
  return () => {
    cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}
