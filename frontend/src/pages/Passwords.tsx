import { zodResolver } from "@hookform/resolvers/zod";
import { Controller, useForm } from "react-hook-form";
import { Link, useNavigate } from "react-router";
import { errorText, UserService } from "@/api/services";
import { keyedInEmailStore } from "@/app/stores";
import { messagesOf } from "@/lib/formErrors";
import { requestResetSchema, resetSchema, type RequestResetForm, type ResetForm } from "@/lib/rules";
import { Field, Spinner } from "@/ui/primitives";
import { OtpInput } from "@/ui/OtpInput";
import { notify } from "@/ui/toast";
import { NewPasswordFields } from "./NewPasswordFields";

function BackToLogin() {
  return (
    <p>
      Back to <Link to="/">Login</Link>
    </p>
  );
}

export function ForgotPasswordPage() {
  const navigate = useNavigate();
  const form = useForm<RequestResetForm>({
    resolver: zodResolver(requestResetSchema),
    criteriaMode: "all",
    defaultValues: { email: keyedInEmailStore.get() },
  });
  const { errors, isSubmitting } = form.formState;
  const submit = form.handleSubmit(async (v) => {
    keyedInEmailStore.set(v.email);
    try {
      await UserService.RequestPasswordReset(v.email);
      notify.success("Please check your email for further instructions");
      void navigate("/reset-password");
    } catch (e) {
      console.error("RequestPasswordReset:", errorText(e));
    }
  });
  return (
    <div className="auth-page">
      <section className="card auth-card" aria-labelledby="request-title">
        <h1 id="request-title">Request password reset</h1>
        <p>Please enter your registered email address below</p>
        <form onSubmit={submit} noValidate>
          <Field id="email" label="Email address" errors={messagesOf(errors.email)}>
            <input id="email" type="email" className="input" autoComplete="email" {...form.register("email")} />
          </Field>
          <button type="submit" className="button wide" disabled={isSubmitting}>
            {isSubmitting ? <Spinner /> : null}
            Request password reset
          </button>
        </form>
        <BackToLogin />
      </section>
    </div>
  );
}

export function ResetPasswordPage() {
  const navigate = useNavigate();
  const form = useForm<ResetForm>({
    resolver: zodResolver(resetSchema),
    mode: "onChange",
    criteriaMode: "all",
    defaultValues: { email: keyedInEmailStore.get(), code: "", password: "", confirm_password: "" },
  });
  const { errors, isSubmitting } = form.formState;
  const submit = form.handleSubmit(async (v) => {
    try {
      await UserService.ResetPassword({ email: v.email, code: v.code, password: v.password });
      notify.success("Password reset successful");
      void navigate("/");
    } catch (e) {
      notify.error(errorText(e));
    }
  });
  return (
    <div className="auth-page">
      <section className="card auth-card" aria-labelledby="reset-title">
        <h1 id="reset-title">Reset password</h1>
        <p>Please enter the OTP sent to your email address below</p>
        <form onSubmit={submit} noValidate>
          <Controller
            control={form.control}
            name="code"
            render={({ field }) => <OtpInput id="code" label="One-time password" value={field.value} onChange={field.onChange} />}
          />
          {messagesOf(errors.code).map((m) => (
            <p key={m} className="field-error" role="alert">
              {m}
            </p>
          ))}
          <NewPasswordFields form={form} />
          <button type="submit" className="button wide" disabled={isSubmitting}>
            {isSubmitting ? <Spinner /> : null}
            Reset password
          </button>
        </form>
        <BackToLogin />
      </section>
    </div>
  );
}
