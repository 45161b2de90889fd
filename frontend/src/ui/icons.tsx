// Small inline icons (no icon font: the page loads only its own files).
export function DeviceIcon({ device }: { device: string }) {
  const desktop = device === "desktop";
  return (
    <svg width="18" height="18" viewBox="0 0 24 24" role="img" aria-label={desktop ? "Desktop" : "Mobile"} className="icon">
      {desktop ? (
        <path d="M3 4h18v12H3zM8 20h8M12 16v4" fill="none" stroke="currentColor" strokeWidth="2" />
      ) : (
        <path d="M7 2h10v20H7zM11 18h2" fill="none" stroke="currentColor" strokeWidth="2" />
      )}
    </svg>
  );
}

export function GridIcon() {
  return (
    <svg width="16" height="16" viewBox="0 0 24 24" aria-hidden="true" className="icon">
      <path d="M3 3h8v8H3zM13 3h8v8h-8zM3 13h8v8H3zM13 13h8v8h-8z" fill="currentColor" />
    </svg>
  );
}

export function ListIcon() {
  return (
    <svg width="16" height="16" viewBox="0 0 24 24" aria-hidden="true" className="icon">
      <path d="M3 5h18M3 12h18M3 19h18" stroke="currentColor" strokeWidth="2.5" />
    </svg>
  );
}

export function DotsIcon() {
  return (
    <svg width="16" height="16" viewBox="0 0 24 24" aria-hidden="true" className="icon">
      <circle cx="5" cy="12" r="2" fill="currentColor" />
      <circle cx="12" cy="12" r="2" fill="currentColor" />
      <circle cx="19" cy="12" r="2" fill="currentColor" />
    </svg>
  );
}
