// Pages that later work fills in; each is reachable by its route now.
import { useParams } from "react-router";
import { PageHeader } from "../app/PageHeader";

function Placeholder({ crumbs, testId, text }: { crumbs: string[]; testId: string; text: string }) {
  return (
    <div className="flex h-full flex-col" data-testid={testId}>
      <PageHeader crumbs={crumbs} />
      <div className="flex flex-1 items-center justify-center text-sm text-neutral-500">{text}</div>
    </div>
  );
}

export const TablesHome = () => <Placeholder crumbs={["Tables"]} testId="tables-home" text="Open a CSV, JSON, JSONL or Parquet file to begin." />;
export const ChatPage = () => <Placeholder crumbs={["All Chats"]} testId="chat-page" text="Start a conversation..." />;
export const AccountPage = () => <Placeholder crumbs={["Account"]} testId="account-page" text="Settings" />;
export const LoginPage = () => <Placeholder crumbs={["Sign in"]} testId="login-page" text="Sign in" />;

export function TablePage() {
  const { id } = useParams();
  return <Placeholder crumbs={["Tables", id ?? ""]} testId="table-page" text="Table" />;
}
