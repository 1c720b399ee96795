// "/help": shortcuts, getting started, features, questions that open one at a time, tips.
import * as Accordion from "@radix-ui/react-accordion";
import { useNavigate } from "react-router";
import { PageHeader } from "../app/PageHeader";
import { FAQ, GETTING_STARTED, KEY_FEATURES, QUICK_TIPS, SHORTCUT_GROUPS } from "./helpContent";

export function HelpPage() {
  const navigate = useNavigate();
  return (
    <div className="flex h-full flex-col">
      <PageHeader crumbs={["Help & FAQ"]} />
      <div className="flex-1 overflow-y-auto">
        <div className="mx-auto max-w-3xl space-y-10 p-8">
          <section>
            <h1 className="text-2xl font-semibold">Welcome to Orvelle</h1>
            <p className="mt-1 text-neutral-600 dark:text-neutral-400">
              Open, analyze, and query millions of rows in seconds — all locally on your machine
            </p>
          </section>

          <section>
            <h2 className="section-title">Keyboard Shortcuts</h2>
            <table className="w-full text-sm">
              {SHORTCUT_GROUPS.map((group) => (
                <tbody key={group.title}>
                  <tr>
                    <th colSpan={3} className="pt-3 text-left text-xs uppercase tracking-wide text-neutral-500">{group.title}</th>
                  </tr>
                  {group.rows.map((row) => (
                    <tr key={row.label} className="border-b border-neutral-100 dark:border-neutral-800">
                      <td className="w-6 py-1.5" aria-hidden>⌨</td>
                      <td className="py-1.5">{row.label}</td>
                      <td className="py-1.5 text-right"><kbd className="kbd">{row.keys}</kbd></td>
                    </tr>
                  ))}
                </tbody>
              ))}
            </table>
          </section>

          <section>
            <h2 className="section-title">Getting Started</h2>
            <div className="grid gap-4 sm:grid-cols-2">
              {GETTING_STARTED.map((card) => (
                <div key={card.title} className="card">
                  <h3 className="font-medium">{card.title}</h3>
                  <p className="text-sm text-neutral-500">{card.subtitle}</p>
                  <ol className="mt-3 space-y-1 text-sm">
                    {card.steps.map((step) => <li key={step}>{step}</li>)}
                  </ol>
                  <button className="btn-primary mt-4" onClick={() => navigate(card.to)}>Get Started</button>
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
                  <p className="mt-1 text-sm text-neutral-600 dark:text-neutral-400">{f.text}</p>
                </div>
              ))}
            </div>
          </section>

          <section>
            <h2 className="section-title">Frequently Asked Questions</h2>
            <Accordion.Root type="single" collapsible className="divide-y divide-neutral-200 dark:divide-neutral-800">
              {FAQ.map((item, i) => (
                <Accordion.Item key={item.q} value={`faq-${i}`}>
                  <Accordion.Header>
                    <Accordion.Trigger className="w-full py-3 text-left font-medium" data-testid="faq-question">
                      {item.q}
                    </Accordion.Trigger>
                  </Accordion.Header>
                  <Accordion.Content className="pb-3 text-sm text-neutral-600 dark:text-neutral-400" data-testid="faq-answer">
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
