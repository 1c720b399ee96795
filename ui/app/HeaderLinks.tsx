// The header's way out to feedback and help, the same on every page that offers it.
import { CircleHelp, Send } from "lucide-react";
import { useNavigate } from "react-router";
import { openUrl } from "../bridge/shell";
import { Tip } from "../widgets/Tip";
import { FEEDBACK_URL } from "./buildSettings";

function FeedbackButton() {
  return (
    <Tip title="Give feedback" side="bottom">
      <button className="btn-secondary" onClick={() => void openUrl(FEEDBACK_URL).catch(console.error)}>
        <Send size={14} aria-hidden />
        Feedback
      </button>
    </Tip>
  );
}

export function HelpButton() {
  const navigate = useNavigate();
  return (
    <Tip title="View help and documentation" action="goHelp" side="bottom">
      <button className="btn-secondary" onClick={() => void navigate("/help")}>
        <CircleHelp size={14} aria-hidden />
        Help
      </button>
    </Tip>
  );
}

/** "Feedback" and "Help", as the chat page and the tables home show them. */
export function HeaderLinks() {
  return (
    <>
      <FeedbackButton />
      <HelpButton />
    </>
  );
}
