// "/account": settings and the service account.
import { Settings } from "lucide-react";
import { PageHeader } from "../../app/PageHeader";
import { Placeholder } from "../../widgets/Placeholder";

export default function AccountPage() {
  return (
    <div className="flex h-full flex-col" data-testid="account-page">
      <PageHeader crumbs={["Account"]} />
      <Placeholder icon={Settings} title="Settings" text="Provider keys, models, theme and the local database." />
    </div>
  );
}
