import { zodResolver } from "@hookform/resolvers/zod";
import { Checkbox } from "radix-ui";
import { useState } from "react";
import { useForm } from "react-hook-form";
import { Link, useNavigate } from "react-router";
import { AuthService, errorText } from "@/api/services";
import { keyedInEmailStore } from "@/app/stores";
import { messagesOf } from "@/lib/formErrors";
import { signUpSchema, type SignUpForm } from "@/lib/rules";
import { Field, Modal, Spinner } from "@/ui/primitives";
import { notify } from "@/ui/toast";
import { GoogleButton } from "./GoogleButton";
import { PRIVACY_TEXT, TERMS_TEXT } from "./legal";
import { NewPasswordFields } from "./NewPasswordFields";

export function SignUpPage() {
  const navigate = useNavigate();
  const [agreed, setAgreed] = useState(false);
  const [legal, setLegal] = useState<"terms" | "privacy" | null>(null);
  const form = useForm<SignUpForm>({
    resolver: zodResolver(signUpSchema),
    mode: "onChange",
    criteriaMode: "all",
    defaultValues: { first_name: "", last_name: "", email: keyedInEmailStore.get(), password: "", confirm_password: "" },
  });
  const { errors, isSubmitting } = form.formState;

  const submit = form.handleSubmit(async (v) => {
    keyedInEmailStore.set(v.email);
    try {
      await AuthService.SignupWithEmailAndPassword({
        email: v.email,
        password: v.password,
        first_name: v.first_name,
        last_name: v.last_name,
      });
      void navigate("/activate-otp");
    } catch (e) {
      console.error("SignupWithEmailAndPassword:", errorText(e));
      notify.error("Failed to signup");
    }
  });

  return (
    <div className="auth-page">
      <section className="card auth-card" aria-labelledby="sign-up-title">
        <h1 id="sign-up-title">Sign up</h1>
        <p>
          Already have an account? <Link to="/">Sign in here</Link>
        </p>
        <div className="agree-row">
          <Checkbox.Root
            id="agree"
            className="checkbox"
            checked={agreed}
            onCheckedChange={(c) => setAgreed(c === true)}
          >
            <Checkbox.Indicator className="checkbox-mark">✓</Checkbox.Indicator>
          </Checkbox.Root>
          <label htmlFor="agree">I agree to the</label>{" "}
          <button type="button" className="link-button underline" onClick={() => setLegal("terms")}>
            Terms and Conditions
          </button>{" "}
          and{" "}
          <button type="button" className="link-button underline" onClick={() => setLegal("privacy")}>
            Privacy Policy
          </button>
        </div>
        <GoogleButton label="Sign up with Google" disabled={!agreed} />
        <form onSubmit={submit} noValidate>
          <div className="row">
            <Field id="first_name" label="First name" errors={messagesOf(errors.first_name)}>
              <input id="first_name" className="input" autoComplete="given-name" {...form.register("first_name")} />
            </Field>
            <Field id="last_name" label="Last name" errors={messagesOf(errors.last_name)}>
              <input id="last_name" className="input" autoComplete="family-name" {...form.register("last_name")} />
            </Field>
          </div>
          <Field id="email" label="Email address" errors={messagesOf(errors.email)}>
            <input id="email" type="email" className="input" autoComplete="email" {...form.register("email")} />
          </Field>
          <NewPasswordFields form={form} />
          <button type="submit" className="button wide" disabled={!agreed || isSubmitting}>
            {isSubmitting ? <Spinner /> : null}
            Sign up
          </button>
        </form>
      </section>
      <Modal
        open={legal !== null}
        onOpenChange={(o) => !o && setLegal(null)}
        title={legal === "privacy" ? "Privacy Policy" : "Terms and Conditions"}
        wide
      >
        <div className="legal-text">
          {(legal === "privacy" ? PRIVACY_TEXT : TERMS_TEXT).map((p) => (
            <p key={p}>{p}</p>
          ))}
        </div>
      </Modal>
    </div>
  );
}
