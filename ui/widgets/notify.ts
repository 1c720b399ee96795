// Notifications: one area, four kinds. A notification given an id replaces the one with that id, so a
// loading notification becomes the success or error of the same operation.
import { toast } from "sonner";

export interface NotifyOptions {
  id?: string | number;
  description?: string;
  action?: { label: string; onClick: () => void };
  duration?: number;
}

// A notification that replaces a loading one takes over its fields: the duration is always given, so the
// loading one's "forever" does not carry over and the result closes on its own like any other.
const timed = (options: NotifyOptions) => ({ ...options, duration: options.duration });

export const notify = {
  success: (title: string, options: NotifyOptions = {}) => toast.success(title, timed(options)),
  error: (title: string, options: NotifyOptions = {}) => toast.error(title, timed(options)),
  info: (title: string, options: NotifyOptions = {}) => toast.info(title, timed(options)),
  // Stays until replaced or dismissed.
  loading: (title: string, options: NotifyOptions = {}) => toast.loading(title, { duration: Infinity, ...options }),
  dismiss: (id?: string | number) => toast.dismiss(id),
};
