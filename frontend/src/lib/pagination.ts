// The page links under a list: the first page, an ellipsis, the neighbours
// of the current page, the current page, an ellipsis, the last page.
export type PageLink = number | "ellipsis";

export function paginationWindow(current: number, total: number): PageLink[] {
  if (total <= 1) return [];
  const page = Math.min(Math.max(1, current), total);
  const out: PageLink[] = [];
  const from = Math.max(1, page - 1);
  const to = Math.min(total, page + 1);
  if (from > 1) out.push(1);
  if (from > 2) out.push("ellipsis");
  for (let p = from; p <= to; p++) out.push(p);
  if (to < total - 1) out.push("ellipsis");
  if (to < total) out.push(total);
  return out;
}
