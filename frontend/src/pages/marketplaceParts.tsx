// Pieces shared by the marketplace list and the item page.
import { useState } from "react";
import type { MarketplaceItem } from "@/api/models";
import { errorText, MarketplaceService } from "@/api/services";
import { downloadState, placeholderTheme } from "@/lib/marketplace";
import { Spinner, Tip } from "@/ui/primitives";
import { notify } from "@/ui/toast";

export function Thumbnail({ item }: { item: Pick<MarketplaceItem, "thumbnail" | "category_name" | "name"> }) {
  if (item.thumbnail) return <img className="thumb" src={item.thumbnail} alt={item.name} />;
  const theme = placeholderTheme(item.category_name);
  return (
    <div className={`thumb thumb-placeholder theme-${theme}`} data-theme={theme}>
      <span className="thumb-icon" aria-hidden="true" />
      <span>{item.category_name || "Marketplace Item"}</span>
    </div>
  );
}

// Downloads a listing; the item as it is after the download, or null.
export async function downloadItem<T extends MarketplaceItem>(item: T): Promise<T | null> {
  try {
    const answer = await MarketplaceService.DownloadMacro({ listing_id: item.id });
    if (answer?.status) {
      notify.success("Macro downloaded successfully");
      return {
        ...item,
        user_downloaded_this: true,
        update_available: false,
        download_count: item.download_count + 1,
        user_version_number: item.current_version,
      };
    }
    notify.error(answer?.message || "Download failed");
  } catch (e) {
    console.error("DownloadMacro:", errorText(e));
    notify.error("Failed to download macro");
  }
  return null;
}

export function DownloadButton(props: { item: MarketplaceItem; onChanged: (item: MarketplaceItem) => void }) {
  const [busy, setBusy] = useState(false);
  const state = downloadState(props.item);
  const run = async () => {
    setBusy(true);
    const next = await downloadItem(props.item);
    setBusy(false);
    if (next) props.onChanged(next);
  };
  if (state === "own") {
    return (
      <Tip text="This is your macro">
        <span className="own-icon" role="img" aria-label="This is your macro" title="This is your macro" tabIndex={0}>
          ★
        </span>
      </Tip>
    );
  }
  if (state === "downloaded") {
    return (
      <button type="button" className="button small secondary" disabled>
        Already downloaded
      </button>
    );
  }
  return (
    <button type="button" className="button small" disabled={busy} onClick={() => void run()}>
      {busy ? (
        <>
          <Spinner /> Downloading...
        </>
      ) : state === "update" ? (
        "Update available"
      ) : (
        "Download this macro"
      )}
    </button>
  );
}
