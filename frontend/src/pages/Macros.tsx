// The macro list: grid or table, sort, search, nine per page.
import { useCallback, useState } from "react";
import { useNavigate } from "react-router";
import type { Macro } from "@/api/models";
import { errorText, MacroService } from "@/api/services";
import { type FilterBarTexts, ListFilterBar, ListHead, usePagedList } from "@/ui/ListPage";
import { Menu, Modal } from "@/ui/primitives";
import { DeviceIcon, DotsIcon } from "@/ui/icons";
import { Pagination } from "@/ui/Pagination";
import { notify } from "@/ui/toast";
import { type View, ViewSwitch } from "@/ui/ViewSwitch";
import { CreateMacroDialog } from "./CreateMacroDialog";

export const MACRO_PAGE_SIZE = 9;

export const MACRO_SORTS = [
  { value: "-created_at", label: "Newest" },
  { value: "created_at", label: "Oldest" },
  { value: "name", label: "A-Z" },
  { value: "-name", label: "Z-A" },
];

// Offered as the list's quick filter; the server has no favourites, so the
// choice changes nothing that is sent.
const QUICK_FILTERS = [
  { value: "all", label: "All Files" },
  { value: "favorites", label: "Favorites" },
];

const BAR_TEXTS: FilterBarTexts = { quick: ["Quick filter", QUICK_FILTERS], sort: ["Sort", MACRO_SORTS], search: "Search" };

const reportError = (e: unknown) => notify.error(errorText(e));

export function MacrosPage() {
  const navigate = useNavigate();
  const [quick, setQuick] = useState("all");
  const [sort, setSort] = useState("-created_at");
  const [search, setSearch] = useState("");
  const [page, setPage] = useState(1);
  const [view, setView] = useState<View>("grid");
  const [creating, setCreating] = useState(false);
  const [toDelete, setToDelete] = useState<Macro | null>(null);
  const [deleting, setDeleting] = useState(false);

  const fetchPage = useCallback(
    () => MacroService.ListMacros({ name: search, description: "", page, page_size: MACRO_PAGE_SIZE, sort }),
    [search, page, sort],
  );
  const { rows: macros, setRows: setMacros, totalPages, loading } = usePagedList(fetchPage, reportError);

  const open = (m: Macro) => void navigate(`/builder/${m.id}`);

  async function confirmDelete() {
    if (!toDelete) return;
    setDeleting(true);
    try {
      await MacroService.DeleteMacro(toDelete.id);
      const gone = toDelete.id;
      setMacros((list) => list.filter((m) => m.id !== gone));
      setToDelete(null);
      notify.success("Project deleted successfully");
    } catch (e) {
      notify.error(errorText(e));
    } finally {
      setDeleting(false);
    }
  }

  return (
    <div className="page">
      <ListHead title="All Files" createLabel="Create New Project" onCreate={() => setCreating(true)} />
      <ListFilterBar texts={BAR_TEXTS} quick={[quick, setQuick]} sort={[sort, setSort]} search={[search, setSearch]}>
        <ViewSwitch view={view} onView={setView} />
      </ListFilterBar>
      {view === "grid" ? (
        <ul className="card-grid" aria-label="Projects" aria-busy={loading}>
          {macros.map((m) => (
            <li key={m.id} className="card macro-card">
              <div
                className="card-click"
                role="button"
                tabIndex={0}
                aria-label={m.name}
                onClick={() => open(m)}
                onKeyDown={(e) => {
                  if (e.key === "Enter" || e.key === " ") {
                    e.preventDefault();
                    open(m);
                  }
                }}
              >
                <div className="card-picture" aria-hidden="true" />
                <div className="card-title-row">
                  <DeviceIcon device={m.target_device} />
                  <h3>{m.name}</h3>
                </div>
                {m.category_name ? <p className="badge">{m.category_name}</p> : null}
                <p className="muted clamp">{m.description}</p>
              </div>
              <div className="card-menu">
                <Menu
                  label={`Actions for ${m.name}`}
                  trigger={<DotsIcon />}
                  items={[
                    { label: "Edit Project", onSelect: () => open(m) },
                    { label: "Delete Project", onSelect: () => setToDelete(m) },
                  ]}
                />
              </div>
            </li>
          ))}
        </ul>
      ) : (
        <table className="table">
          <thead>
            <tr>
              <th>Name</th>
              <th>Description</th>
              <th>Target Device</th>
              <th>
                <span className="visually-hidden">Actions</span>
              </th>
            </tr>
          </thead>
          <tbody>
            {macros.map((m) => (
              <tr key={m.id}>
                <td>
                  <button type="button" className="link-button" onClick={() => open(m)}>
                    {m.name}
                  </button>
                </td>
                <td>
                  <button type="button" className="link-button muted" onClick={() => open(m)}>
                    {m.description}
                  </button>
                </td>
                <td>
                  <DeviceIcon device={m.target_device} />
                </td>
                <td>
                  <button type="button" className="button danger small" aria-label={`Delete ${m.name}`}>
                    Delete
                  </button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <Pagination page={page} totalPages={totalPages} onPage={setPage} />
      <CreateMacroDialog
        open={creating}
        onOpenChange={setCreating}
        onCreated={(m) => setMacros((list) => [m, ...list])}
      />
      <Modal
        open={toDelete !== null}
        onOpenChange={(o) => !o && setToDelete(null)}
        role="alertdialog"
        title="Are you sure?"
        description={
          <>
            This action cannot be undone. This will permanently delete the project <strong>{toDelete?.name}</strong>{" "}
            and remove it from the system.
          </>
        }
      >
        <div className="dialog-actions">
          <button type="button" className="button secondary" onClick={() => setToDelete(null)}>
            Cancel
          </button>
          <button type="button" className="button danger" disabled={deleting} onClick={() => void confirmDelete()}>
            Delete
          </button>
        </div>
      </Modal>
    </div>
  );
}
