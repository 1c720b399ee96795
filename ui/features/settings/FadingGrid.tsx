// The sign-in page's background: a faint 40-pixel grid in which twelve squares fade in and out at
// random cells, each for 2 to 5 seconds after a random delay of up to 5 seconds.
import { useState } from "react";

const CELL = 40;
const SQUARES = 12;

interface Square {
  id: number;
  x: number;
  y: number;
  duration: number;
  delay: number;
}

function randomSquare(id: number): Square {
  const cols = Math.max(1, Math.floor(window.innerWidth / CELL));
  const rows = Math.max(1, Math.floor(window.innerHeight / CELL));
  return {
    id,
    x: Math.floor(Math.random() * cols),
    y: Math.floor(Math.random() * rows),
    duration: 2 + Math.random() * 3,
    delay: Math.random() * 5,
  };
}

export function FadingGrid() {
  const [squares, setSquares] = useState(() => Array.from({ length: SQUARES }, (_, i) => randomSquare(i)));
  // Each square moves to a new cell when its fade ends.
  const moved = (id: number) => setSquares((all) => all.map((s) => (s.id === id ? { ...randomSquare(id), id: s.id + SQUARES } : s)));
  return (
    <svg aria-hidden className="pointer-events-none absolute inset-0 h-full w-full text-[var(--line)]">
      <defs>
        <pattern id="login-grid" width={CELL} height={CELL} patternUnits="userSpaceOnUse">
          <path d={`M ${CELL} 0 L 0 0 0 ${CELL}`} fill="none" stroke="currentColor" strokeWidth="1" />
        </pattern>
      </defs>
      <rect width="100%" height="100%" fill="url(#login-grid)" opacity="0.6" />
      {squares.map((s) => (
        <rect
          key={s.id}
          className="login-square"
          x={s.x * CELL + 1}
          y={s.y * CELL + 1}
          width={CELL - 1}
          height={CELL - 1}
          style={{ animationDuration: `${s.duration}s`, animationDelay: `${s.delay}s` }}
          onAnimationEnd={() => moved(s.id)}
        />
      ))}
    </svg>
  );
}
