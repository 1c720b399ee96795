// The builder and its editor load with the first opening, not with the page that offers them.
import { lazy, Suspense } from "react";
import type { SqlBuilderProps } from "./SqlBuilder";

const SqlBuilder = lazy(() => import("./SqlBuilder"));

export function LazySqlBuilder(props: SqlBuilderProps) {
  return (
    <Suspense fallback={null}>
      <SqlBuilder {...props} />
    </Suspense>
  );
}
