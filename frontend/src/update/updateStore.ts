// The update dialog's state: mounted once outside the pages, so it survives
// navigation until closed; the update check opens it.
import type { VersionBodyDTO } from "@/api/models";
import { createStore } from "@/lib/store";

export interface UpdateOffer {
  currentVersion: string;
  newVersion: string;
  downloadUrl: string;
  releaseNotes: string;
  updater: VersionBodyDTO | null;
}

export const updateOfferStore = createStore<{ open: boolean; offer: UpdateOffer | null }>({ open: false, offer: null });

export function openUpdateDialog(offer: UpdateOffer): void {
  updateOfferStore.set({ open: true, offer });
}
export function hideUpdateDialog(): void {
  updateOfferStore.set((s) => ({ ...s, open: false }));
}
