// The reasoning steps: readable Markdown records of the tool calls and results of a run.

function argumentValue(value: unknown): string {
  return typeof value === "string" ? `"${value}"` : JSON.stringify(value);
}

export function toolCallStep(toolName: string, input: unknown): string {
  const args = input && typeof input === "object" ? Object.entries(input as Record<string, unknown>) : [];
  const header = `⚙️ **${toolName}**`;
  if (args.length === 0) return header;
  return header + "\n" + args.map(([name, value]) => `  🤖 ${name}: ${argumentValue(value)}`).join("\n");
}

export function toolResultStep(result: unknown): string {
  const header = "📄 **Result**";
  if (result && typeof result === "object" && !Array.isArray(result)) {
    const r = result as Record<string, unknown>;
    if ("success" in r) {
      let text = `${header}\n  ${r.success ? "✅" : "❌"} Success: ${r.success}`;
      if (typeof r.message === "string" && r.message !== "") text += `\n  📝 Message: ${r.message}`;
      if (typeof r.error === "string" && r.error !== "") text += `\n  ⚠️ Error: ${r.error}`;
      if ("result" in r && r.result !== undefined) text += `\n  📊 Result: ${JSON.stringify(r.result)}`;
      return text;
    }
    return `${header}\n  ${JSON.stringify(r, null, 2).split("\n").join("\n  ")}`;
  }
  return `${header}\n  ${JSON.stringify(result)}`;
}
