// Work the root starts once: tasks that other parts of the app register (deep-link sign-in, files
// handed over by the system, drag and drop, token sync) and the update check.
import { useEffect } from "react";
import { checkForUpdate, downloadAndInstallUpdate, restartApp } from "../bridge/shell";
import { notify } from "../widgets/notify";

export type StartupTask = () => void | (() => void) | Promise<void | (() => void)>;

const tasks = new Map<string, StartupTask>();

/** Registers a start-up task under a name (a second registration under the same name replaces it). */
export function registerStartupTask(name: string, task: StartupTask): void {
  tasks.set(name, task);
}

export function useStartupTasks(): void {
  useEffect(() => {
    const cleanups: (() => void)[] = [];
    let disposed = false;
    for (const [name, task] of tasks) {
      Promise.resolve()
        .then(task)
        .then((cleanup) => {
          if (typeof cleanup !== "function") return;
          if (disposed) cleanup();
          else cleanups.push(cleanup);
        })
        .catch((error) => console.error(`Start-up task ${name} failed:`, error));
    }
    const timer = setTimeout(() => void checkForUpdates(), 3000);
    return () => {
      disposed = true;
      clearTimeout(timer);
      cleanups.forEach((c) => c());
    };
  }, []);
}

export async function checkForUpdates(): Promise<void> {
  let update;
  try {
    update = await checkForUpdate();
  } catch (error) {
    console.error("Failed to check for updates:", error);
    return;
  }
  if (!update) {
    console.log("No updates available");
    return;
  }
  console.log("Update available: " + update.version);
  notify.info("Update available: v" + update.version, {
    description: "A new version is available.",
    duration: 10000,
    action: { label: "Update Now", onClick: () => void installUpdate() },
  });
}

export async function installUpdate(): Promise<void> {
  const id = notify.loading("Downloading update...", { description: "Please wait while the update is downloaded." });
  try {
    let downloaded = 0;
    let total: number | undefined;
    await downloadAndInstallUpdate((progress) => {
      if (progress.event === "Started") {
        downloaded = 0;
        total = progress.data.contentLength;
      } else if (progress.event === "Progress") {
        downloaded += progress.data.chunkLength;
      } else {
        notify.dismiss(id);
        notify.success("Update downloaded!", { description: "Restarting application..." });
      }
      void total;
      void downloaded;
    });
    await restartApp();
  } catch (error) {
    notify.dismiss(id);
    console.error("Failed to download/install update:", error);
    notify.error("Update failed", { description: "Failed to download or install the update. Please try again later." });
  }
}
