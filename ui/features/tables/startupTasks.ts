// The tables feature's work from start: drops on the window, files handed over by the system, and the
// table page's code fetched (and its grid run once) shortly after the tables home is up, so the first
// table opened from the list waits for neither.
import { registerStartupTask } from "../../app/startup";
import { listenForDrops, listenForHandedOverFiles } from "./fileArrivals";
import { loadAndWarmTablePageCode } from "./tablePageCode";

const TABLE_PAGE_CODE_DELAY_MS = 100;

registerStartupTask("file-drops", listenForDrops);
registerStartupTask("handed-over-files", listenForHandedOverFiles);
registerStartupTask("table-page-code", () => {
  const timer = setTimeout(() => void loadAndWarmTablePageCode().catch(() => undefined), TABLE_PAGE_CODE_DELAY_MS);
  return () => clearTimeout(timer);
});
