// Identifiers of stored records.

/** Up to nine base-36 characters of a random fraction, after the point. */
export function randomPart(): string {
  return Math.random().toString(36).substring(2, 11);
}

export function newUuid(): string {
  return crypto.randomUUID();
}

export function newLogicalTableId(now = Date.now()): string {
  return `table-${now}-${randomPart()}`;
}

export function newMessageId(now = Date.now()): string {
  return `msg-${now}-${randomPart()}`;
}

export function newTransactionId(logicalTableId: string, now = Date.now()): string {
  return `transaction_${logicalTableId}_${now}`;
}
