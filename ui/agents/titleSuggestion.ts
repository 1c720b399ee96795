// The title and emoji of a new chat, suggested from its first message.
import { generateText, Output } from "ai";
import { z } from "zod";
import { createModelClient } from "./modelClient";
import { resolveModelSelection } from "./modelSelection";
import { withToolkitErrors } from "./toolkitErrors";

export interface TitleSuggestion {
  title: string;
  emoji: string | null;
}

export const TITLE_MAX_LENGTH = 20;
export const TITLE_TEMPERATURE = 0.2;

export function titleSchema(maxLength: number) {
  return z.object({
    title: z.string().describe(`A concise, descriptive title (max ${maxLength} characters). Should capture the main topic or intent.`),
    emoji: z
      .string()
      .optional()
      .describe("A single emoji that represents the topic or intent of the conversation. Should be relevant and expressive. Optional."),
  });
}

export function titlePrompt(message: string, maxLength: number): string {
  return [
    `Generate a concise, descriptive title for a chat conversation based on this user message: "${message}"`,
    "",
    "The title should:",
    `- Be clear and descriptive (max ${maxLength} characters)`,
    "- Capture the main topic or intent of the conversation",
    "- Not include quotation marks or special formatting",
    "- Be suitable for display in a chat list",
    "",
    "You may optionally suggest a single emoji that represents the topic or intent of the conversation. The emoji should be relevant and expressive.",
  ].join("\n");
}

/** A title for the text, or null; never fails. */
export async function suggestTitle(message: string, maxLength = TITLE_MAX_LENGTH, kind = "chat"): Promise<TitleSuggestion | null> {
  const selection = resolveModelSelection();
  if (selection.provider === null) {
    console.log("No provider selected or API key available for title generation");
    return null;
  }
  try {
    const { output } = await withToolkitErrors(() =>
      generateText({
        model: createModelClient(selection),
        prompt: titlePrompt(message, maxLength),
        temperature: TITLE_TEMPERATURE,
        output: Output.object({ schema: titleSchema(maxLength) }),
      }),
    );
    return { title: output.title, emoji: output.emoji ? output.emoji : null };
  } catch (error) {
    console.error(`Error generating ${kind} title:`, error);
    return null;
  }
}
