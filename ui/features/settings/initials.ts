// The avatar's letters: the first letters of the name's words (at most two), else the email's first.
export function initialsOf(user: { name?: string | null; email?: string | null }): string {
  const words = (user.name ?? "").trim().split(/\s+/).filter(Boolean);
  if (words.length > 0) return words.slice(0, 2).map((w) => [...w][0]!.toUpperCase()).join("");
  return [...(user.email ?? "?")][0]!.toUpperCase();
}
