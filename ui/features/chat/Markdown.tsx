// Model output rendered as Markdown with the GitHub extensions. The text is untrusted: raw HTML shows as
// text (no raw-HTML plugin), link targets other than http, https and mailto are dropped, links open in
// the system browser through the opener (never in this window), and images are shown as links and never
// fetched, since an image address can carry data out of the page.
import { ImageIcon } from "lucide-react";
import { memo, type ReactNode } from "react";
import ReactMarkdown, { type Components } from "react-markdown";
import remarkGfm from "remark-gfm";
import { openUrl } from "../../bridge/shell";

const ALLOWED = /^(https?:\/\/|mailto:)/i;

/** The link target as given when it is an absolute http, https or mailto address, else "". */
export function safeUrl(url: string): string {
  const trimmed = url.trim();
  return ALLOWED.test(trimmed) ? trimmed : "";
}

function openLink(href: string) {
  if (!href) return;
  openUrl(href).catch((error) => console.error("Failed to open link:", error));
}

function Link({ href, children }: { href?: string; children?: ReactNode }) {
  const target = safeUrl(href ?? "");
  if (!target) return <span className="md-link-dropped">{children}</span>;
  return (
    <a
      href={target}
      rel="noopener noreferrer"
      target="_blank"
      title={target}
      className="md-link"
      onClick={(e) => {
        e.preventDefault();
        openLink(target);
      }}
    >
      {children}
    </a>
  );
}

function ImageAsLink({ src, alt }: { src?: string | Blob; alt?: string }) {
  const target = typeof src === "string" ? safeUrl(src) : "";
  const label = alt || target || "image";
  return (
    <span className="inline-flex items-center gap-1" data-testid="md-image">
      <ImageIcon size={13} aria-hidden />
      {target ? <Link href={target}>{label}</Link> : <span>{label}</span>}
    </span>
  );
}

const components: Components = {
  a: ({ href, children }) => <Link href={href}>{children}</Link>,
  img: ({ src, alt }) => <ImageAsLink src={src} alt={alt} />,
  table: ({ children }) => (
    <div className="md-table-wrap">
      <table>{children}</table>
    </div>
  ),
  input: ({ type, checked }) =>
    type === "checkbox" ? <input type="checkbox" checked={!!checked} readOnly disabled aria-readonly="true" /> : null,
};

// Steps: no links and no code blocks; an image stays its address in text.
const stepComponents: Components = {
  ...components,
  a: ({ children }) => <>{children}</>,
  img: ({ src, alt }) => <>{alt || (typeof src === "string" ? src : "")}</>,
  pre: ({ children }) => <>{children}</>,
  code: ({ children }) => <>{children}</>,
};

export const Markdown = memo(function Markdown({ text, variant = "message" }: { text: string; variant?: "message" | "step" }) {
  return (
    <div className="markdown">
      <ReactMarkdown
        remarkPlugins={[remarkGfm]}
        urlTransform={safeUrl}
        components={variant === "step" ? stepComponents : components}
      >
        {text}
      </ReactMarkdown>
    </div>
  );
});
