// A yes/no question in the app's own dialog, above every overlay: `askYesNo` shows it and settles with
// the answer. One question at a time; a second one waits for the first.
import { create } from "zustand";

interface Question {
  message: string;
  answer(yes: boolean): void;
}

const useQuestions = create<{ queue: Question[] }>()(() => ({ queue: [] }));

export function askYesNo(message: string): Promise<boolean> {
  return new Promise((resolve) => {
    const question: Question = {
      message,
      answer: (yes) => {
        useQuestions.setState((s) => ({ queue: s.queue.filter((q) => q !== question) }));
        resolve(yes);
      },
    };
    useQuestions.setState((s) => ({ queue: [...s.queue, question] }));
  });
}

export function ConfirmDialog() {
  const question = useQuestions((s) => s.queue[0]);
  if (!question) return null;
  return (
    <div className="fixed inset-0 z-[60] flex items-center justify-center bg-black/40 p-6" data-testid="confirm-dialog">
      <div role="alertdialog" aria-modal="true" aria-describedby="confirm-message" className="card w-full max-w-md shadow-xl">
        <p id="confirm-message" className="whitespace-pre-line text-sm">{question.message}</p>
        <div className="mt-5 flex justify-end gap-2">
          <button className="btn-secondary" onClick={() => question.answer(false)}>No</button>
          <button className="btn-primary" autoFocus onClick={() => question.answer(true)}>Yes</button>
        </div>
      </div>
    </div>
  );
}
