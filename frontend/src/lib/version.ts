// Dotted version numbers: a missing part counts as 0, a part that is not a
// number counts as 0 too (a server text such as "1.0.x" must not stop the check).
function parts(version: string): number[] {
  return version
    .trim()
    .split(".")
    .map((p) => {
      const n = Number.parseInt(p, 10);
      return Number.isFinite(n) ? n : 0;
    });
}

// Negative when a < b, zero when equal, positive when a > b.
export function compareVersions(a: string, b: string): number {
  const x = parts(a);
  const y = parts(b);
  const n = Math.max(x.length, y.length);
  for (let i = 0; i < n; i++) {
    const d = (x[i] ?? 0) - (y[i] ?? 0);
    if (d !== 0) return d;
  }
  return 0;
}

export function isNewerVersion(server: string, current: string): boolean {
  return compareVersions(server, current) > 0;
}
