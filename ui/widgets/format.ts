// Counts as the interface writes them: with thousands separators ("1,000,000").
export const formatCount = (n: number) => n.toLocaleString("en-US");
