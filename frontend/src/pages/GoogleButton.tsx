import { AuthService, errorText } from "@/api/services";
import { BrowserOpenURL } from "@/bridge";
import { notify } from "@/ui/toast";

// The hosted sign-in opens in the system browser; it completes through the
// program's loopback callback and its sign-in events.
export function GoogleButton({ label, disabled }: { label: string; disabled?: boolean }) {
  return (
    <button
      type="button"
      className="button secondary wide"
      disabled={disabled}
      onClick={async () => {
        try {
          const url = await AuthService.InitiateGoogleSignIn();
          await BrowserOpenURL(url);
        } catch (e) {
          notify.error(errorText(e));
        }
      }}
    >
      {label}
    </button>
  );
}
