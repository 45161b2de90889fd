// The two new-password fields of the sign-up and password-reset forms.
import type { FieldErrors, FieldValues, Path, UseFormReturn } from "react-hook-form";
import { messagesOf } from "@/lib/formErrors";
import { Field } from "@/ui/primitives";

type PasswordPair = { password: string; confirm_password: string };

export function NewPasswordFields<T extends FieldValues & PasswordPair>({ form }: { form: UseFormReturn<T> }) {
  const errors = form.formState.errors as FieldErrors<PasswordPair>;
  return (
    <>
      <Field id="password" label="Password" errors={messagesOf(errors.password)}>
        <input
          id="password"
          type="password"
          className="input"
          autoComplete="new-password"
          {...form.register("password" as Path<T>, { deps: ["confirm_password" as Path<T>] })}
        />
      </Field>
      <Field id="confirm_password" label="Confirm password" errors={messagesOf(errors.confirm_password)}>
        <input
          id="confirm_password"
          type="password"
          className="input"
          autoComplete="new-password"
          {...form.register("confirm_password" as Path<T>)}
        />
      </Field>
    </>
  );
}
