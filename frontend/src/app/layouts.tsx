// The two layouts: public pages alone; signed-in pages with or without the
// top bar, each filling the user store when it opens.
import { useEffect } from "react";
import { NavLink, Outlet } from "react-router";
import { errorText, UserService } from "@/api/services";
import { AuthService } from "@/api/services";
import { Logo } from "./Logo";
import { userStore } from "./stores";
import { useStore } from "@/lib/store";
import { Menu } from "@/ui/primitives";

export function PublicLayout() {
  return (
    <div className="public-layout">
      <Outlet />
    </div>
  );
}

function useCurrentUser() {
  useEffect(() => {
    let live = true;
    UserService.GetCurrentUser().then(
      (user) => {
        if (live) userStore.set(user);
      },
      (e: unknown) => console.error("GetCurrentUser:", errorText(e)),
    );
    return () => {
      live = false;
    };
  }, []);
}

const LINKS = [
  { to: "/macros", label: "Dashboard" },
  { to: "/marketplace", label: "Marketplace" },
  { to: "/device-groups", label: "Emulators" },
  { to: "/local-runner", label: "PC Mode" },
  { to: "/help", label: "Help" },
];

function initials(first?: string, last?: string, email?: string): string {
  const text = `${first?.[0] ?? ""}${last?.[0] ?? ""}`.toUpperCase();
  return text || (email?.[0]?.toUpperCase() ?? "?");
}

export function TopBar() {
  const user = useStore(userStore);
  return (
    <header className="top-bar">
      <Logo />
      <nav aria-label="Main" className="top-nav">
        {LINKS.map((l) => (
          <NavLink key={l.to} to={l.to} className={({ isActive }) => (isActive ? "nav-link active" : "nav-link")}>
            {l.label}
          </NavLink>
        ))}
      </nav>
      <Menu
        label="Account"
        trigger={<span className="avatar">{initials(user?.first_name, user?.last_name, user?.email)}</span>}
        items={[
          {
            label: "Logout",
            onSelect: () => {
              AuthService.Logout().catch((e: unknown) => console.error("Logout:", errorText(e)));
            },
          },
        ]}
      />
    </header>
  );
}

export function SignedInLayout() {
  useCurrentUser();
  return (
    <div className="app-layout">
      <TopBar />
      <main className="app-main">
        <Outlet />
      </main>
    </div>
  );
}

export function BareLayout() {
  useCurrentUser();
  return (
    <main className="bare-main">
      <Outlet />
    </main>
  );
}
