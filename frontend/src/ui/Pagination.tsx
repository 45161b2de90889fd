import { paginationWindow } from "@/lib/pagination";

// Page links under a list; shown only when there is more than one page.
export function Pagination(props: { page: number; totalPages: number; onPage: (page: number) => void }) {
  const links = paginationWindow(props.page, props.totalPages);
  if (links.length === 0) return null;
  return (
    <nav className="pagination" aria-label="pagination">
      <button
        type="button"
        className="page-link"
        disabled={props.page <= 1}
        onClick={() => props.onPage(props.page - 1)}
      >
        Previous
      </button>
      {links.map((l, i) =>
        l === "ellipsis" ? (
          <span key={`e${i}`} className="page-ellipsis" aria-hidden="true">
            …<span className="visually-hidden">More pages</span>
          </span>
        ) : (
          <button
            key={l}
            type="button"
            className={l === props.page ? "page-link current" : "page-link"}
            aria-current={l === props.page ? "page" : undefined}
            onClick={() => props.onPage(l)}
          >
            {l}
          </button>
        ),
      )}
      <button
        type="button"
        className="page-link"
        disabled={props.page >= props.totalPages}
        onClick={() => props.onPage(props.page + 1)}
      >
        Next
      </button>
    </nav>
  );
}
