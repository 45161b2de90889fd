// What the paged list pages share: the page fetched again whenever what it
// is asked with changes, the heading with its create button, and the bar of
// quick filter, sort and search above the list.
import { type ReactNode, useCallback, useEffect, useState } from "react";
import { type Option, Select } from "./primitives";

export interface PageOf<T> {
  rows?: T[] | null;
  total_pages?: number | null;
}

// `fetchPage` is the caller's memoised request: a new one is a new question,
// so the list loads again. `load` answers whether the page came.
export function usePagedList<T>(fetchPage: () => Promise<PageOf<T> | null | undefined>, onError: (e: unknown) => void) {
  const [rows, setRows] = useState<T[]>([]);
  const [totalPages, setTotalPages] = useState(0);
  const [loading, setLoading] = useState(true);

  const load = useCallback(async () => {
    setLoading(true);
    try {
      const answer = await fetchPage();
      setRows(answer?.rows ?? []);
      setTotalPages(answer?.total_pages ?? 0);
      return true;
    } catch (e) {
      onError(e);
      return false;
    } finally {
      setLoading(false);
    }
  }, [fetchPage, onError]);

  useEffect(() => {
    void load();
  }, [load]);

  return { rows, setRows, totalPages, loading, load };
}

export function ListHead(props: { title: string; createLabel: string; onCreate: () => void }) {
  return (
    <div className="page-head">
      <h1>{props.title}</h1>
      <button type="button" className="button" onClick={props.onCreate}>
        {props.createLabel}
      </button>
    </div>
  );
}

// The bar's labels and choices, a page's own.
export interface FilterBarTexts {
  quick: [label: string, options: Option[]];
  sort: [label: string, options: Option[]];
  search: string;
}

// A value and its setter, as useState gives them.
type Held = [string, (value: string) => void];

// The search field's label is its placeholder too; `children` is the
// page's own grid/table switch.
export function ListFilterBar(props: { texts: FilterBarTexts; quick: Held; sort: Held; search: Held; children: ReactNode }) {
  const { texts } = props;
  const [search, onSearch] = props.search;
  return (
    <div className="filter-bar">
      <Select label={texts.quick[0]} value={props.quick[0]} onValueChange={props.quick[1]} options={texts.quick[1]} />
      <Select label={texts.sort[0]} value={props.sort[0]} onValueChange={props.sort[1]} options={texts.sort[1]} />
      <input
        className="input search"
        type="search"
        placeholder={texts.search}
        aria-label={texts.search}
        value={search}
        onChange={(e) => onSearch(e.target.value)}
      />
      {props.children}
    </div>
  );
}
