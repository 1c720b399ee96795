import { useEffect, useState } from "react";
import { errorText, invoke } from "../bridge/invoke";

// A first page: asks the host for the files it was started with and shows the answer.
export function BridgeCheck() {
  const [answer, setAnswer] = useState<string>("Asking the host…");

  useEffect(() => {
    invoke<string[]>("get_opened_files")
      .then((files) => setAnswer(`Opened files: ${JSON.stringify(files)}`))
      .catch((e: unknown) => setAnswer(`Host error: ${errorText(e)}`));
  }, []);

  return (
    <main style={{ fontFamily: "system-ui, sans-serif", padding: 24 }}>
      <h1>Orvelle</h1>
      <p data-testid="host-answer">{answer}</p>
    </main>
  );
}
