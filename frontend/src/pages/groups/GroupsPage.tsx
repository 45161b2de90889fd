// The device group list: grid or table, sort, a search applied shortly
// after typing stops, nine groups per page.
import { useCallback, useEffect, useState } from "react";
import { Link } from "react-router";
import { EmulatorGroupService, type EmulatorGroup } from "@/api/groups";
import { errorText } from "@/api/services";
import { type FilterBarTexts, ListFilterBar, ListHead, usePagedList } from "@/ui/ListPage";
import { Pagination } from "@/ui/Pagination";
import { type View, ViewSwitch } from "@/ui/ViewSwitch";
import { notify } from "@/ui/toast";
import { GroupCard } from "./GroupCard";
import { CreateGroupDialog, DeleteGroupDialog, EditGroupDialog } from "./GroupDialogs";
import { GROUP_FILTERS, GROUP_PAGE_SIZE, GROUP_SORTS } from "./logic";
import { GROUP_VIEWS } from "./parts";

export const SEARCH_DELAY_MS = 300;

// The text, once it has stayed the same for `delay`.
function useSettled(text: string, delay: number): string {
  const [settled, setSettled] = useState(text);
  useEffect(() => {
    const timer = setTimeout(() => setSettled(text), delay);
    return () => clearTimeout(timer);
  }, [text, delay]);
  return settled;
}

const BAR_TEXTS: FilterBarTexts = { quick: ["Filter Groups", GROUP_FILTERS], sort: ["Sort by", GROUP_SORTS], search: "Search groups" };

function reportError(e: unknown) {
  console.error("ListEmulatorGroups:", errorText(e));
  notify.error("Failed to fetch groups");
}

export function GroupsPage() {
  // Offered, but the server takes no such filter: nothing is sent for it.
  const [quick, setQuick] = useState("all");
  const [sort, setSort] = useState("-created_at");
  const [typed, setTyped] = useState("");
  const search = useSettled(typed, SEARCH_DELAY_MS);
  const [page, setPage] = useState(1);
  const [view, setView] = useState<View>("grid");
  const [creating, setCreating] = useState(false);
  const [editing, setEditing] = useState<EmulatorGroup | null>(null);
  const [deleting, setDeleting] = useState<EmulatorGroup | null>(null);

  const fetchPage = useCallback(
    () =>
      EmulatorGroupService.ListEmulatorGroups({ name: search, description: "", page, page_size: GROUP_PAGE_SIZE, sort }),
    [search, page, sort],
  );
  const { rows: groups, setRows: setGroups, totalPages, loading, load } = usePagedList(fetchPage, reportError);

  return (
    <div className="page">
      <ListHead title="All Groups" createLabel="Create Group" onCreate={() => setCreating(true)} />
      <ListFilterBar texts={BAR_TEXTS} quick={[quick, setQuick]} sort={[sort, setSort]} search={[typed, setTyped]}>
        <ViewSwitch view={view} onView={setView} items={GROUP_VIEWS} />
      </ListFilterBar>
      {view === "grid" ? (
        <ul className="card-grid" aria-label="Groups" aria-busy={loading}>
          {groups.map((g) => (
            <GroupCard key={g.id} group={g} onEdit={() => setEditing(g)} onDelete={() => setDeleting(g)} />
          ))}
        </ul>
      ) : (
        <table className="table" aria-busy={loading}>
          <thead>
            <tr>
              <th>Name</th>
              <th>Description</th>
              <th>Devices</th>
              <th>Actions</th>
            </tr>
          </thead>
          <tbody>
            {groups.map((g) => (
              <tr key={g.id}>
                <td>
                  <Link className="link-button" to={`/device-groups/${g.id}`}>
                    {g.name}
                  </Link>
                </td>
                <td className="muted">{g.description}</td>
                <td>{g.no_of_devices ?? 0}</td>
                <td className="row">
                  <button type="button" className="button secondary small" aria-label={`Edit ${g.name}`} onClick={() => setEditing(g)}>
                    Edit
                  </button>
                  <button type="button" className="button danger small" aria-label={`Delete ${g.name}`} onClick={() => setDeleting(g)}>
                    Delete
                  </button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <Pagination page={page} totalPages={totalPages} onPage={setPage} />
      <CreateGroupDialog open={creating} onOpenChange={setCreating} onCreated={(g) => setGroups((list) => [g, ...list])} />
      <EditGroupDialog group={editing} onClose={() => setEditing(null)} onSaved={() => void load()} />
      <DeleteGroupDialog group={deleting} onClose={() => setDeleting(null)} onDeleted={() => void load()} />
    </div>
  );
}
