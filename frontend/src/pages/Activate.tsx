import { zodResolver } from "@hookform/resolvers/zod";
import { Controller, useForm } from "react-hook-form";
import { useNavigate } from "react-router";
import { errorText, UserService } from "@/api/services";
import { keyedInEmailStore } from "@/app/stores";
import { messagesOf } from "@/lib/formErrors";
import { activationSchema, type ActivationForm } from "@/lib/rules";
import { Spinner } from "@/ui/primitives";
import { OtpInput } from "@/ui/OtpInput";
import { notify } from "@/ui/toast";

export function ActivatePage() {
  const navigate = useNavigate();
  // The e-mail is the remembered one: without it the form cannot submit.
  const form = useForm<ActivationForm>({
    resolver: zodResolver(activationSchema),
    criteriaMode: "all",
    defaultValues: { email: keyedInEmailStore.get(), code: "" },
  });
  const { errors, isSubmitting } = form.formState;

  const submit = form.handleSubmit(async (v) => {
    try {
      await UserService.ActivateUser({ email: v.email, code: v.code });
      notify.success("Account activated, please continue to login");
      void navigate("/");
    } catch (e) {
      console.error("ActivateUser:", errorText(e));
    }
  });

  return (
    <div className="auth-page">
      <section className="card auth-card" aria-labelledby="otp-title">
        <h1 id="otp-title">Enter one-time password</h1>
        <p>Please enter the one-time password sent to your email.</p>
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
          <p>
            Didn't receive the email ?{" "}
            <button
              type="button"
              className="link-button"
              onClick={async () => {
                try {
                  await UserService.ResendActivationOtp(keyedInEmailStore.get());
                  notify.success("Activation code resent");
                } catch (e) {
                  console.error("ResendActivationOtp:", errorText(e));
                }
              }}
            >
              Resend
            </button>
          </p>
          <button type="submit" className="button wide" disabled={isSubmitting}>
            {isSubmitting ? <Spinner /> : null}
            Activate
          </button>
        </form>
        <button type="button" className="link-button" onClick={() => void navigate("/")}>
          Back to login
        </button>
      </section>
    </div>
  );
}
