// Notifications: one area, four kinds. A notification given an id replaces the one with that id, so a
// loading notification becomes the success or error of the same operation.
import { toast } from "sonner";

export interface NotifyOptions {
  id?: string | number;
  description?: string;
  action?: { label: string; onClick: () => void };
  duration?: number;
}

export const notify = {
  success: (title: string, options: NotifyOptions = {}) => toast.success(title, options),
  error: (title: string, options: NotifyOptions = {}) => toast.error(title, options),
  info: (title: string, options: NotifyOptions = {}) => toast.info(title, options),
  // Stays until replaced or dismissed.
  loading: (title: string, options: NotifyOptions = {}) => toast.loading(title, { duration: Infinity, ...options }),
  dismiss: (id?: string | number) => toast.dismiss(id),
};
