// The window's routes and their layouts.
import { createBrowserRouter, Outlet, type RouteObject } from "react-router";
import { GuidePage, HelpCenter } from "@/help/Help";
import { GUIDES } from "@/help/guides";
import { ActivatePage } from "@/pages/Activate";
import { BuilderPage } from "@/pages/builder/BuilderPage";
import { GroupPage } from "@/pages/groups/GroupPage";
import { GroupsPage } from "@/pages/groups/GroupsPage";
import { PcModePage } from "@/pages/localRunner/PcModePage";
import { MacrosPage } from "@/pages/Macros";
import { MarketplacePage } from "@/pages/Marketplace";
import { MarketplaceItemPage } from "@/pages/MarketplaceItem";
import { ForgotPasswordPage, ResetPasswordPage } from "@/pages/Passwords";
import { SignInPage } from "@/pages/SignIn";
import { SignUpPage } from "@/pages/SignUp";
import { UpdateDialog } from "@/update/UpdateDialog";
import { Notices } from "@/ui/toast";
import { TipProvider } from "@/ui/primitives";
import { ErrorPage } from "./ErrorPage";
import { BareLayout, PublicLayout, SignedInLayout } from "./layouts";

// The notices and the update dialog sit outside the pages and survive
// navigation.
function Root() {
  return (
    <TipProvider delayDuration={300}>
      <Outlet />
      <UpdateDialog />
      <Notices />
    </TipProvider>
  );
}

export const routes: RouteObject[] = [
  {
    element: <Root />,
    errorElement: <ErrorPage />,
    children: [
      {
        errorElement: <ErrorPage />,
        children: [
          {
            element: <PublicLayout />,
            children: [
              { path: "/", element: <SignInPage /> },
              { path: "/signup", element: <SignUpPage /> },
              { path: "/activate-otp", element: <ActivatePage /> },
              { path: "/forgot-password", element: <ForgotPasswordPage /> },
              { path: "/reset-password", element: <ResetPasswordPage /> },
            ],
          },
          {
            element: <SignedInLayout />,
            children: [
              { path: "/macros", element: <MacrosPage /> },
              { path: "/marketplace", element: <MarketplacePage /> },
              { path: "/device-groups", element: <GroupsPage /> },
              { path: "/local-runner", element: <PcModePage /> },
              {
                path: "/help",
                children: [
                  { index: true, element: <HelpCenter /> },
                  ...GUIDES.map((g) => ({ path: g.path, element: <GuidePage path={g.path} /> })),
                ],
              },
            ],
          },
          {
            element: <BareLayout />,
            children: [
              { path: "/marketplace/:id", element: <MarketplaceItemPage /> },
              { path: "/builder/:macroId?", element: <BuilderPage /> },
              { path: "/device-groups/:id", element: <GroupPage /> },
            ],
          },
          { path: "*", element: <NotFound /> },
        ],
      },
    ],
  },
];

function NotFound(): never {
  throw new Response("", { status: 404, statusText: "Page not found" });
}

export function makeRouter() {
  return createBrowserRouter(routes);
}
