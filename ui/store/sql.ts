// The store connection through the shell's SQL facility: numbered placeholders ($1, $2, ...) bound
// from a list of values in order.
import { invoke } from "../bridge/invoke";

export const STORE_CONNECTION = "sqlite:orvelle_local.db";

export type SqlValue = string | number | boolean | null;
export interface Statement {
  query: string;
  values: SqlValue[];
}
export interface WriteResult {
  rowsAffected: number;
  lastInsertId: number;
}

export class SqlConnection {
  private constructor(readonly db: string) {}

  static async load(db = STORE_CONNECTION): Promise<SqlConnection> {
    return new SqlConnection(await invoke<string>("sql:load", { db }));
  }

  execute(query: string, values: SqlValue[] = []): Promise<WriteResult> {
    return invoke("sql:execute", { db: this.db, query, values });
  }

  select<T>(query: string, values: SqlValue[] = []): Promise<T[]> {
    return invoke("sql:select", { db: this.db, query, values });
  }

  /** Runs the statements as one store transaction: all of them or none. */
  transaction(statements: Statement[]): Promise<WriteResult[]> {
    return invoke("sql:transaction", { db: this.db, statements });
  }

  close(): Promise<boolean> {
    return invoke("sql:close", { db: this.db });
  }
}
