// The notifications a test caused, as "kind: title" lines, instead of showing them.
import { vi } from "vitest";
import { notify } from "../../widgets/notify";

export function captureToasts(): string[] {
  const toasts: string[] = [];
  for (const kind of ["success", "error", "info"] as const)
    vi.spyOn(notify, kind).mockImplementation((title: string) => (toasts.push(`${kind}: ${title}`), 0));
  return toasts;
}
