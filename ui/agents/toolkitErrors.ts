// Failures of the model-calling toolkit in the application's words.
import { RetryError } from "ai";
import { errorText } from "../bridge/invoke";

/**
 * The toolkit names the last error by its class as well ("AI_APICallError: overloaded"); the
 * application's texts carry the message alone: "Failed after 3 attempts. Last error: overloaded".
 */
export function toolkitError(error: unknown): unknown {
  if (!RetryError.isInstance(error)) return error;
  const attempts = error.errors.length;
  const last = errorText(error.lastError);
  const text =
    error.reason === "maxRetriesExceeded"
      ? `Failed after ${attempts} attempts. Last error: ${last}`
      : `Failed after ${attempts} attempts with non-retryable error: '${last}'`;
  return Object.assign(new Error(text, { cause: error }), { name: error.name });
}

/** Runs a toolkit call and rewrites its retry failure. */
export async function withToolkitErrors<T>(call: () => Promise<T>): Promise<T> {
  try {
    return await call();
  } catch (error) {
    throw toolkitError(error);
  }
}
