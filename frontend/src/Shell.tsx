import { useEffect, useState } from "react";
import { App } from "@generated/bridge";

// The window's frame; the pages mount inside <main>.
export function Shell() {
  const [version, setVersion] = useState<string>();

  useEffect(() => {
    let live = true;
    App.GetCurrentVersion().then(
      (v) => {
        if (live) setVersion(v);
      },
      (error: unknown) => console.error("GetCurrentVersion:", error),
    );
    return () => {
      live = false;
    };
  }, []);

  return (
    <div className="shell">
      <main className="shell-main" />
      <footer className="shell-footer">{version === undefined ? null : `Version ${version}`}</footer>
    </div>
  );
}
