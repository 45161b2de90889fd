export function Logo({ size = 32 }: { size?: number }) {
  return (
    <svg className="logo" width={size} height={size} viewBox="0 0 32 32" role="img" aria-label="Brindlework">
      <rect x="2" y="2" width="28" height="28" rx="7" className="logo-back" />
      <path d="M9 9h8a4 4 0 0 1 0 8h-8zM9 17h9a4 4 0 0 1 0 8H9z" className="logo-mark" />
    </svg>
  );
}
