import { zodResolver } from "@hookform/resolvers/zod";
import { useEffect, useState } from "react";
import { useForm } from "react-hook-form";
import { Link, useNavigate } from "react-router";
import { App, AuthService, errorText } from "@/api/services";
import { Logo } from "@/app/Logo";
import { keyedInEmailStore } from "@/app/stores";
import { messagesOf } from "@/lib/formErrors";
import { isValidEmail, signInSchema, type SignInForm } from "@/lib/rules";
import { Field, Spinner } from "@/ui/primitives";
import { GoogleButton } from "./GoogleButton";

export const SPLASH_HOLD_MS = 1000;
export const SPLASH_SLIDE_MS = 800;

// The splash shows once per window.
let splashShown = false;

function useSplash(): "hold" | "slide" | "done" {
  const [phase, setPhase] = useState<"hold" | "slide" | "done">(splashShown ? "done" : "hold");
  useEffect(() => {
    if (phase === "done") return;
    const slide = setTimeout(() => setPhase("slide"), SPLASH_HOLD_MS);
    const done = setTimeout(() => {
      splashShown = true;
      setPhase("done");
    }, SPLASH_HOLD_MS + SPLASH_SLIDE_MS);
    return () => {
      clearTimeout(slide);
      clearTimeout(done);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  return phase;
}

export function VersionFooter() {
  const [version, setVersion] = useState<string>();
  useEffect(() => {
    let live = true;
    App.GetCurrentVersion().then(
      (v) => live && setVersion(v),
      (e: unknown) => console.error("GetCurrentVersion:", errorText(e)),
    );
    return () => {
      live = false;
    };
  }, []);
  return <footer className="version-footer">{version === undefined ? null : `Version ${version}`}</footer>;
}

export function SignInPage() {
  const phase = useSplash();
  const navigate = useNavigate();
  const remembered = keyedInEmailStore.get();
  const form = useForm<SignInForm>({
    resolver: zodResolver(signInSchema),
    criteriaMode: "all",
    defaultValues: { email: isValidEmail(remembered) ? remembered : "", password: "" },
  });
  const { errors, isSubmitting } = form.formState;

  if (phase !== "done") {
    return (
      <div className={phase === "slide" ? "splash splash-slide" : "splash"} data-testid="splash">
        <Logo size={120} />
      </div>
    );
  }

  const submit = form.handleSubmit(async (values) => {
    keyedInEmailStore.set(values.email);
    try {
      // The outcome arrives as a sign-in event.
      await AuthService.LoginWithEmailAndPassword(values.email, values.password);
    } catch (e) {
      console.error("LoginWithEmailAndPassword:", errorText(e));
    }
  });

  return (
    <div className="auth-page">
      <div className="auth-side">
        <Logo size={64} />
      </div>
      <section className="card auth-card" aria-labelledby="sign-in-title">
        <h1 id="sign-in-title">Sign in</h1>
        <p>
          Don't have an account? <Link to="/signup">Sign up here</Link>
        </p>
        <GoogleButton label="Sign in with Google" />
        <div className="divider">
          <span>Or</span>
        </div>
        <form onSubmit={submit} noValidate>
          <Field id="email" label="Email address" errors={messagesOf(errors.email)}>
            <input id="email" type="email" autoComplete="email" className="input" {...form.register("email")} />
          </Field>
          <Field id="password" label="Password" errors={messagesOf(errors.password)}>
            <input
              id="password"
              type="password"
              autoComplete="current-password"
              className="input"
              {...form.register("password")}
            />
          </Field>
          <button
            type="button"
            className="link-button"
            onClick={() => {
              keyedInEmailStore.set(form.getValues("email"));
              void navigate("/forgot-password");
            }}
          >
            Forgot password?
          </button>
          <button type="submit" className="button wide" disabled={isSubmitting}>
            {isSubmitting ? <Spinner /> : null}
            Sign in
          </button>
        </form>
        <VersionFooter />
      </section>
    </div>
  );
}
