// "/chats": the conversation with the agents.
import { MessageSquare } from "lucide-react";
import { PageHeader } from "../../app/PageHeader";
import { Placeholder } from "../../widgets/Placeholder";

export default function ChatPage() {
  return (
    <div className="flex h-full flex-col" data-testid="chat-page">
      <PageHeader crumbs={["All Chats"]} />
      <Placeholder icon={MessageSquare} title="Chats" text="Start a conversation..." />
    </div>
  );
}
