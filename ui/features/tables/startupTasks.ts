// The tables feature's work from start: drops on the window and files handed over by the system.
import { registerStartupTask } from "../../app/startup";
import { listenForDrops, listenForHandedOverFiles } from "./fileArrivals";

registerStartupTask("file-drops", listenForDrops);
registerStartupTask("handed-over-files", listenForHandedOverFiles);
