// An attachment's bytes are read while the message is being written, not when it is sent: a large file
// (up to 50 MB) would otherwise hold the request back by its whole read. The send takes them only while
// the file is unchanged (same size and modification time); otherwise, or when that read failed, it reads
// the file again, so what goes out is the file as it is at the send, and a failure is reported there.
import { fileFacts, readFileBase64, type FileFacts } from "../../bridge/shell";
import { MAX_ATTACHMENT_BYTES, type Attachment } from "./messages";
import { useChatStore } from "./useChatStore";

interface EarlyRead {
  facts: FileFacts;
  bytes: Promise<string>;
}

let ahead: { path: string; read: Promise<EarlyRead | null> } | null = null;

function readAhead(file: Attachment | null): void {
  if (ahead?.path === file?.path) return;
  if (!file) {
    ahead = null; // a removed attachment's bytes are let go
    return;
  }
  const read = fileFacts(file.path).then(
    (facts): EarlyRead | null => {
      if (facts.size > MAX_ATTACHMENT_BYTES) return null; // refused at the send, never read
      const bytes = readFileBase64(file.path);
      bytes.catch(() => undefined); // read again, and reported, at the send
      return { facts, bytes };
    },
    () => null,
  );
  ahead = { path: file.path, read };
}

useChatStore.subscribe((state, previous) => {
  if (state.attachment !== previous.attachment) readAhead(state.attachment);
});

/**
 * The attachment's bytes as base64 text, refused above 50 MB. Call it before the attachment is cleared
 * from the input: the read made ahead is taken at once.
 */
export function attachmentBase64(file: Attachment): Promise<string> {
  const early = ahead?.path === file.path ? ahead.read : null;
  ahead = null;
  return readAt(file, early);
}

async function readAt(file: Attachment, early: Promise<EarlyRead | null> | null): Promise<string> {
  const facts = await fileFacts(file.path);
  if (facts.size > MAX_ATTACHMENT_BYTES) throw new Error(`${file.name} is larger than 50 MB`);
  const before = await early;
  if (before && before.facts.size === facts.size && before.facts.modified === facts.modified) {
    try {
      return await before.bytes;
    } catch {
      // read again below
    }
  }
  return readFileBase64(file.path);
}
