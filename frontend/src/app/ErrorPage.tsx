// The shared page a route error leads to.
import { isRouteErrorResponse, useNavigate, useRouteError } from "react-router";

function messageOf(error: unknown): string {
  if (isRouteErrorResponse(error)) return error.statusText || (typeof error.data === "string" ? error.data : "");
  if (error instanceof Error) return error.message;
  return "";
}

export function ErrorPage() {
  const error = useRouteError();
  const navigate = useNavigate();
  return (
    <div className="error-page" role="alert">
      <h1>Oops!</h1>
      <h2>Something went wrong</h2>
      <p className="error-message">{messageOf(error) || "An unexpected error occurred"}</p>
      <p>Don't worry, you can return to safety by clicking the button below</p>
      <div className="row">
        <button type="button" className="button secondary" onClick={() => void navigate(-1)}>
          Go Back
        </button>
        <button type="button" className="button" onClick={() => void navigate("/")}>
          Home
        </button>
      </div>
    </div>
  );
}
