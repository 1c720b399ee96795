// Counts as the interface writes them: with thousands separators ("1,000,000"). One formatter serves
// every call: `toLocaleString` would build a new one each time, a cost paid for every row number.
const counts = new Intl.NumberFormat("en-US");
export const formatCount = (n: number) => counts.format(n);
