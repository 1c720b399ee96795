// A provider's mark, by the icon name its catalog entry gives: each provider looks different at a
// glance, and the app's own provider wears the app's mark.
import { Aperture, Bot, Sparkles, Zap, type LucideIcon } from "lucide-react";

const MARKS: Record<string, LucideIcon> = { gemini: Sparkles, openai: Aperture, groq: Zap };

export function ProviderIcon({ icon, size }: { icon: string | undefined; size: number }) {
  if (icon === "orvelle")
    return (
      <span aria-hidden className="font-bold leading-none" style={{ fontSize: size - 2 }}>
        O
      </span>
    );
  const Mark = (icon && MARKS[icon]) || Bot;
  return <Mark size={size} aria-hidden />;
}
