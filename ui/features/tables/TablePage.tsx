// "/tables/:id": one table.
import { Table2 } from "lucide-react";
import { useParams } from "react-router";
import { PageHeader } from "../../app/PageHeader";
import { Placeholder } from "../../widgets/Placeholder";

export default function TablePage() {
  const { id } = useParams();
  return (
    <div className="flex h-full flex-col" data-testid="table-page">
      <PageHeader crumbs={["Tables", id ?? ""]} />
      <Placeholder icon={Table2} title="Table" text="The table's rows will show here." />
    </div>
  );
}
