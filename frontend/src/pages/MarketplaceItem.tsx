// One marketplace listing with its versions.
import { useEffect, useState } from "react";
import Markdown from "react-markdown";
import { Link, useNavigate, useParams } from "react-router";
import type { DetailedMarketplaceItemInformation, MarketplaceVersion } from "@/api/models";
import { errorText, MarketplaceService } from "@/api/services";
import { downloadState, relativeTime, releaseDate, tagsOf } from "@/lib/marketplace";
import { DeviceIcon } from "@/ui/icons";
import { Spinner, Tabs } from "@/ui/primitives";
import { notify } from "@/ui/toast";
import { downloadItem, Thumbnail } from "./marketplaceParts";

// Other people's text: Markdown only, raw HTML dropped.
function Text({ children }: { children: string }) {
  return (
    <div className="markdown">
      <Markdown skipHtml>{children}</Markdown>
    </div>
  );
}

function VersionEntry({ v, item }: { v: MarketplaceVersion; item: DetailedMarketplaceItemInformation }) {
  const isCurrent = v.version_number === item.current_version;
  const installed = item.user_version_number !== undefined && v.version_number === item.user_version_number;
  const older = (item.user_version_number ?? 0) > 0 && (item.user_version_number ?? 0) < item.current_version;
  return (
    <li className="version card">
      <h4>
        Version {v.version_number} {isCurrent ? <span className="badge">Latest</span> : null}
        {installed ? <span className="badge">Installed</span> : null}
        {v.is_deprecated ? <span className="badge badge-danger">Deprecated</span> : null}
      </h4>
      <p className="muted">{releaseDate(v.release_date)}</p>
      <p>
        <strong>Changelog:</strong>
      </p>
      {v.change_log ? <Text>{v.change_log}</Text> : <p>No changelog provided.</p>}
      {v.description ? (
        <>
          <p>
            <strong>Description:</strong>
          </p>
          <Text>{v.description}</Text>
        </>
      ) : null}
      {v.is_deprecated && v.deprecation_reason ? (
        <p>
          <strong>Deprecation Reason:</strong> {v.deprecation_reason}
        </p>
      ) : null}
      {isCurrent && older ? (
        <button type="button" className="button small">
          Update to this version
        </button>
      ) : null}
    </li>
  );
}

export function MarketplaceItemPage() {
  const { id } = useParams();
  const navigate = useNavigate();
  const [item, setItem] = useState<DetailedMarketplaceItemInformation | null>(null);
  const [loading, setLoading] = useState(true);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    let live = true;
    const listing = Number(id);
    setLoading(true);
    (Number.isInteger(listing) && listing > 0 ? MarketplaceService.GetMarketplaceItem(listing) : Promise.resolve(null))
      .then(
        (found) => live && setItem(found && found.id ? found : null),
        (e: unknown) => {
          console.error("GetMarketplaceItem:", errorText(e));
          if (live) setItem(null);
          notify.error("Failed to load item details");
        },
      )
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [id]);

  if (loading) {
    return (
      <div className="page center">
        <Spinner /> <p>Loading item details...</p>
      </div>
    );
  }
  if (!item) {
    return (
      <div className="page center">
        <h1>Item Not Found</h1>
        <p>The marketplace item you're looking for doesn't exist or has been removed.</p>
        <Link className="button" to="/marketplace">
          Back to Marketplace
        </Link>
      </div>
    );
  }

  const download = async () => {
    setBusy(true);
    const next = await downloadItem(item);
    setBusy(false);
    if (next) setItem(next);
  };
  const state = downloadState(item);
  const versions = [...(item.versions ?? [])].sort((a, b) => b.version_number - a.version_number);
  const current = item.current_version_data;

  return (
    <div className="page item-page">
      <button type="button" className="link-button" onClick={() => void navigate(-1)}>
        Back
      </button>
      <h1>{item.name}</h1>
      <div className="item-head">
        <Thumbnail item={item} />
        <dl className="facts">
          <dt>Device</dt>
          <dd>
            <DeviceIcon device={item.target_device} /> {item.target_device === "desktop" ? "Desktop" : "Mobile"}
          </dd>
          <dt>Publisher</dt>
          <dd>By {item.owner_name}</dd>
          <dt>Category</dt>
          <dd>{item.category_name ?? ""}</dd>
          <dt>Downloads</dt>
          <dd>{item.download_count}</dd>
          <dt>Current Version</dt>
          <dd>v{item.current_version}</dd>
          <dt>Created</dt>
          <dd>{relativeTime(item.created_at)}</dd>
          <dt>Updated</dt>
          <dd>{relativeTime(item.updated_at)}</dd>
          <dt>Tags</dt>
          <dd>
            {tagsOf(item).map((t) => (
              <span key={t} className="tag">
                #{t}
              </span>
            ))}
          </dd>
        </dl>
        <div className="item-action">
          {state === "own" ? (
            <button type="button" className="button" disabled>
              Your Macro
            </button>
          ) : state === "update" ? (
            <button type="button" className="button" disabled={busy} onClick={() => void download()}>
              Update to v{item.current_version}
            </button>
          ) : state === "downloaded" ? (
            <button type="button" className="button" disabled>
              Downloaded (v{item.user_version_number ?? item.current_version})
            </button>
          ) : (
            <button type="button" className="button" disabled={busy} onClick={() => void download()}>
              {busy ? "Downloading..." : "Download"}
            </button>
          )}
        </div>
      </div>
      <Tabs
        defaultValue="details"
        tabs={[
          {
            value: "details",
            label: "Details",
            content: (
              <div>
                {item.description ? <Text>{item.description}</Text> : <p>No description provided.</p>}
                <h3>Current Version Details</h3>
                <p>
                  Version {current?.version_number ?? item.current_version}{" "}
                  <span className="muted">{releaseDate(current?.release_date)}</span>
                </p>
                <p>
                  <strong>Changelog:</strong>
                </p>
                {current?.change_log ? <Text>{current.change_log}</Text> : <p>No changelog provided.</p>}
              </div>
            ),
          },
          {
            value: "history",
            label: "Version History",
            content:
              versions.length === 0 ? (
                <p>No version history available.</p>
              ) : (
                <ul className="versions">
                  {versions.map((v) => (
                    <VersionEntry key={v.id} v={v} item={item} />
                  ))}
                </ul>
              ),
          },
        ]}
      />
    </div>
  );
}
