// The marketplace list: filters, sort, search, nine per page.
import { useCallback, useEffect, useState } from "react";
import { Link, useNavigate } from "react-router";
import type { MacroCategoryDto, MarketplaceItem } from "@/api/models";
import { errorText } from "@/api/services";
import { MarketplaceService } from "@/api/services";
import { loadCategories } from "@/app/stores";
import { cutDescription, tagsOf } from "@/lib/marketplace";
import { DeviceIcon } from "@/ui/icons";
import { usePagedList } from "@/ui/ListPage";
import { Pagination } from "@/ui/Pagination";
import { Select } from "@/ui/primitives";
import { notify } from "@/ui/toast";
import { type View, ViewSwitch } from "@/ui/ViewSwitch";
import { DownloadButton, Thumbnail } from "./marketplaceParts";

export const MARKETPLACE_PAGE_SIZE = 9;

export const MARKETPLACE_SORTS = [
  { value: "-download_count", label: "Most Downloads" },
  { value: "-created_at", label: "Newest" },
  { value: "created_at", label: "Oldest" },
  { value: "name", label: "Name (A-Z)" },
  { value: "-name", label: "Name (Z-A)" },
];
const PUBLISHED_BY = [
  { value: "all", label: "All Items" },
  { value: "my_items", label: "My Published Items" },
];
const ALL_CATEGORIES = "all";

function ItemBadges({ item }: { item: MarketplaceItem }) {
  return (
    <div className="badges">
      {item.category_name ? <span className="badge">{item.category_name}</span> : null}
      <span className="badge">{item.target_device === "desktop" ? "Desktop" : "Mobile"}</span>
    </div>
  );
}

function ItemStatus({ item }: { item: MarketplaceItem }) {
  if (item.user_owns_this) return <span className="badge badge-own">Yours</span>;
  if (item.user_downloaded_this && item.update_available) return <span className="badge badge-update">Update</span>;
  if (item.user_downloaded_this) return <span className="badge">Downloaded</span>;
  return null;
}

function Tags({ item }: { item: MarketplaceItem }) {
  const tags = tagsOf(item);
  if (tags.length === 0) return null;
  return (
    <p className="tags">
      {tags.slice(0, 3).map((t) => (
        <span key={t} className="tag">
          #{t}
        </span>
      ))}
      {tags.length > 3 ? <span className="tag">+{tags.length - 3} more</span> : null}
    </p>
  );
}

function reportError(e: unknown) {
  console.error("ListMarketplaceItems:", errorText(e));
  notify.error("Failed to load marketplace items");
}

export function MarketplacePage() {
  const navigate = useNavigate();
  const [publishedBy, setPublishedBy] = useState("all");
  const [sort, setSort] = useState("-download_count");
  const [categoryId, setCategoryId] = useState(ALL_CATEGORIES);
  const [search, setSearch] = useState("");
  const [page, setPage] = useState(1);
  const [view, setView] = useState<View>("grid");
  const [categories, setCategories] = useState<MacroCategoryDto[]>([]);

  useEffect(() => {
    loadCategories().then(setCategories, (e: unknown) => console.error("ListMacroCategories:", errorText(e)));
  }, []);

  const fetchPage = useCallback(
    () =>
      MarketplaceService.ListMarketplaceItems({
        name: search,
        CategoryIDStr: categoryId === ALL_CATEGORIES ? "" : categoryId,
        published_by: publishedBy,
        page,
        page_size: MARKETPLACE_PAGE_SIZE,
        sort,
      }),
    [search, categoryId, publishedBy, page, sort],
  );
  const { rows: items, setRows: setItems, totalPages, loading, load } = usePagedList(fetchPage, reportError);

  // Every filter change returns to the first page.
  const filter =
    <T,>(set: (v: T) => void) =>
    (v: T) => {
      set(v);
      setPage(1);
    };
  const categoryName = categories.find((c) => String(c.id) === categoryId)?.name;
  const anyFilter = search !== "" || categoryId !== ALL_CATEGORIES || publishedBy === "my_items";
  const clearAll = () => {
    setSearch("");
    setCategoryId(ALL_CATEGORIES);
    setPublishedBy("all");
    setPage(1);
  };
  const replace = (next: MarketplaceItem) => setItems((list) => list.map((i) => (i.id === next.id ? next : i)));

  return (
    <div className="page">
      <div className="page-head">
        <h1>Marketplace</h1>
        <button
          type="button"
          className="button secondary"
          onClick={async () => {
            if (await load()) notify.success("Marketplace refreshed");
          }}
        >
          Refresh
        </button>
      </div>
      <p className="muted">
        Discover and download macros created by the community or publish your own macros to share with others.
      </p>
      <div className="filter-bar">
        <label className="filter">
          <span>Quick Filter</span>
          <Select label="Quick Filter" value={publishedBy} onValueChange={filter(setPublishedBy)} options={PUBLISHED_BY} />
        </label>
        <label className="filter">
          <span>Sort by</span>
          <Select label="Sort by" value={sort} onValueChange={filter(setSort)} options={MARKETPLACE_SORTS} />
        </label>
        <label className="filter">
          <span>Category</span>
          <Select
            label="Category"
            value={categoryId}
            onValueChange={filter(setCategoryId)}
            options={[
              { value: ALL_CATEGORIES, label: "All Categories" },
              ...categories.map((c) => ({ value: String(c.id), label: c.name })),
            ]}
          />
        </label>
        <label className="filter">
          <span>Search</span>
          <input
            className="input search"
            type="search"
            aria-label="Search"
            value={search}
            onChange={(e) => filter(setSearch)(e.target.value)}
          />
        </label>
        <ViewSwitch view={view} onView={setView} />
      </div>
      {anyFilter ? (
        <div className="chips" aria-label="Active filters">
          <span>Active filters:</span>
          {search ? (
            <button type="button" className="chip" onClick={() => filter(setSearch)("")}>
              Search: {search} ×
            </button>
          ) : null}
          {categoryId !== ALL_CATEGORIES ? (
            <button type="button" className="chip" onClick={() => filter(setCategoryId)(ALL_CATEGORIES)}>
              Category: {categoryName ?? categoryId} ×
            </button>
          ) : null}
          {publishedBy === "my_items" ? (
            <button type="button" className="chip" onClick={() => filter(setPublishedBy)("all")}>
              My Published Items ×
            </button>
          ) : null}
          <button type="button" className="link-button" onClick={clearAll}>
            Clear all
          </button>
        </div>
      ) : null}
      {loading ? (
        <ul className="card-grid" aria-busy="true" aria-label="Loading">
          {Array.from({ length: MARKETPLACE_PAGE_SIZE }, (_, i) => (
            <li key={i} className="card skeleton" />
          ))}
        </ul>
      ) : items.length === 0 ? (
        <div className="empty">
          {anyFilter ? (
            <>
              <h2>No matching items found</h2>
              <p>Try adjusting your filters to find what you're looking for.</p>
              <button type="button" className="button secondary" onClick={clearAll}>
                Clear all filters
              </button>
            </>
          ) : (
            <>
              <h2>No items available</h2>
              <p>The marketplace seems to be empty. Check back later or be the first to publish a macro!</p>
            </>
          )}
        </div>
      ) : view === "grid" ? (
        <ul className="card-grid" aria-label="Marketplace items">
          {items.map((item) => (
            <li key={item.id} className="card market-card">
              <Thumbnail item={item} />
              <ItemBadges item={item} />
              <h3>{item.name}</h3>
              <p className="muted">
                By {item.owner_name} <ItemStatus item={item} />
              </p>
              <p className="clamp">{cutDescription(item.description)}</p>
              <Tags item={item} />
              <p className="muted small">
                <span>{item.download_count} downloads</span> · <span>v{item.current_version}</span>
              </p>
              <div className="row">
                <Link className="button small secondary" to={`/marketplace/${item.id}`}>
                  View details
                </Link>
                <DownloadButton item={item} onChanged={replace} />
              </div>
            </li>
          ))}
        </ul>
      ) : (
        <table className="table">
          <thead>
            <tr>
              <th>Name</th>
              <th>Publisher</th>
              <th>Category</th>
              <th>Downloads</th>
              <th>Device</th>
              <th>Actions</th>
            </tr>
          </thead>
          <tbody>
            {items.map((item) => (
              <tr key={item.id}>
                <td>
                  <button type="button" className="link-button" onClick={() => void navigate(`/marketplace/${item.id}`)}>
                    {item.name}
                  </button>
                </td>
                <td>{item.owner_name}</td>
                <td>{item.category_name ?? ""}</td>
                <td>{item.download_count}</td>
                <td>
                  <DeviceIcon device={item.target_device} />
                </td>
                <td>
                  <DownloadButton item={item} onChanged={replace} />
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <Pagination page={page} totalPages={totalPages} onPage={setPage} />
    </div>
  );
}
