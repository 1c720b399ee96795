// The tables feature's work from start: drops on the window, files handed over by the system, and the
// table page's code fetched once the app has settled, so the first table opened from the list does not
// wait for it.
import { registerStartupTask } from "../../app/startup";
import { listenForDrops, listenForHandedOverFiles } from "./fileArrivals";
import { loadTablePageCode } from "./tablePageCode";

const TABLE_PAGE_CODE_DELAY_MS = 1500;

registerStartupTask("file-drops", listenForDrops);
registerStartupTask("handed-over-files", listenForHandedOverFiles);
registerStartupTask("table-page-code", () => {
  const timer = setTimeout(() => void loadTablePageCode().catch(() => undefined), TABLE_PAGE_CODE_DELAY_MS);
  return () => clearTimeout(timer);
});
