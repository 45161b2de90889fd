// The two document-wide events that connect the node and edge components
// with their canvas: an insert-menu entry asks for an insertion, a node's
// delete button for a deletion. The canvas decides what happens.
import { useEffect, useRef } from "react";

export const INSERT_NODE = "insertNode";
export const DELETE_NODE = "deleteNode";

export interface InsertNodeDetail {
  edgeId: string;
  blockType: string;
  data: Record<string, unknown>;
}

export interface DeleteNodeDetail {
  nodeId: string;
}

export function sendInsertNode(detail: InsertNodeDetail): void {
  document.dispatchEvent(new CustomEvent<InsertNodeDetail>(INSERT_NODE, { detail }));
}

export function sendDeleteNode(detail: DeleteNodeDetail): void {
  document.dispatchEvent(new CustomEvent<DeleteNodeDetail>(DELETE_NODE, { detail }));
}

// Listens to one of them while the component is shown; the handler may change
// between renders without re-subscribing.
export function useDocumentEvent<T>(name: string, handler: (detail: T) => void): void {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => {
    const listener = (event: Event) => latest.current((event as CustomEvent<T>).detail);
    document.addEventListener(name, listener);
    return () => document.removeEventListener(name, listener);
  }, [name]);
}
