// "/help": shortcuts, getting started, features, questions that open one at a time, tips.
import * as Accordion from "@radix-ui/react-accordion";
import { ChevronDown } from "lucide-react";
import { useNavigate } from "react-router";
import { PageHeader } from "../../app/PageHeader";
import { ACTIONS, ACTION_IDS, HELP_GROUPS, type ActionDef } from "../../app/actions/actions";
import { keyLabel } from "../../app/actions/registry";
import { FAQ, GETTING_STARTED, KEY_FEATURES, QUICK_TIPS } from "./helpContent";

/** The shortcut table's rows: every action with a help entry, grouped, in declaration order. */
export function shortcutGroups() {
  return HELP_GROUPS.map((group) => ({
    title: group,
    rows: ACTION_IDS.flatMap((id) => {
      const help = (ACTIONS[id] as ActionDef).help;
      return help?.group === group ? [{ id, label: ACTIONS[id].label, keys: keyLabel(id), Icon: help.icon }] : [];
    }),
  }));
}

export default function HelpPage() {
  const navigate = useNavigate();
  return (
    <div className="flex h-full flex-col" data-testid="help-page">
      <PageHeader crumbs={["Help & FAQ"]} />
      <div className="flex-1 overflow-y-auto">
        <div className="mx-auto max-w-3xl space-y-10 p-8">
          <section>
            <h1 className="text-2xl font-semibold">Welcome to Orvelle</h1>
            <p className="mt-1 text-[var(--muted)]">
              Open, analyze, and query millions of rows in seconds — all locally on your machine
            </p>
          </section>

          <section>
            <h2 className="section-title">Keyboard Shortcuts</h2>
            <div className="grid gap-4 sm:grid-cols-2">
              {shortcutGroups().map((group) => (
                <div key={group.title} data-testid="shortcut-group">
                  <h3 className="mb-2 text-xs font-semibold uppercase tracking-wide text-[var(--muted)]">{group.title}</h3>
                  <div className="card px-3 py-1.5">
                    <table className="w-full text-sm">
                      <tbody>
                        {group.rows.map(({ id, label, keys, Icon }) => (
                          <tr key={id} data-testid="shortcut-row">
                            <td className="w-7 py-1.5 text-[var(--muted)]"><Icon size={15} aria-hidden /></td>
                            <td className="py-1.5">{label}</td>
                            <td className="py-1.5 text-right"><kbd className="kbd">{keys}</kbd></td>
                          </tr>
                        ))}
                      </tbody>
                    </table>
                  </div>
                </div>
              ))}
            </div>
          </section>

          <section>
            <h2 className="section-title">Getting Started</h2>
            <div className="grid gap-4 sm:grid-cols-2">
              {GETTING_STARTED.map((card) => (
                <div key={card.title} className="card flex flex-col">
                  <h3 className="font-medium">{card.title}</h3>
                  <p className="text-sm text-[var(--muted)]">{card.subtitle}</p>
                  <ol className="mt-3 flex-1 space-y-1 text-sm">
                    {card.steps.map((step) => <li key={step}>{step}</li>)}
                  </ol>
                  <button className="btn-primary mt-4 self-start" onClick={() => navigate(card.to)}>Get Started</button>
                </div>
              ))}
            </div>
          </section>

          <section>
            <h2 className="section-title">Key Features</h2>
            <div className="grid gap-4 sm:grid-cols-2">
              {KEY_FEATURES.map((f) => (
                <div key={f.title} className="card">
                  <h3 className="font-medium">{f.title}</h3>
                  <p className="mt-1 text-sm text-[var(--muted)]">{f.text}</p>
                </div>
              ))}
            </div>
          </section>

          <section>
            <h2 className="section-title">Frequently Asked Questions</h2>
            <Accordion.Root type="single" collapsible className="card divide-y divide-[var(--line)] py-0">
              {FAQ.map((item, i) => (
                <Accordion.Item key={item.q} value={`faq-${i}`}>
                  <Accordion.Header>
                    <Accordion.Trigger className="faq-trigger group flex w-full items-center justify-between py-3 text-left font-medium" data-testid="faq-question">
                      {item.q}
                      <ChevronDown size={16} aria-hidden className="shrink-0 text-[var(--muted)] transition-transform group-data-[state=open]:rotate-180" />
                    </Accordion.Trigger>
                  </Accordion.Header>
                  <Accordion.Content className="pb-3 text-sm text-[var(--muted)]" data-testid="faq-answer">
                    {item.a}
                  </Accordion.Content>
                </Accordion.Item>
              ))}
            </Accordion.Root>
          </section>

          <section>
            <h2 className="section-title">Quick Tips</h2>
            <ul className="list-disc space-y-1 pl-5 text-sm">
              {QUICK_TIPS.map((tip) => <li key={tip}>{tip}</li>)}
            </ul>
          </section>
        </div>
      </div>
    </div>
  );
}
