// Form rules of the public pages, with their messages.
import { z } from "zod";

export const emailRule = z
  .string()
  .min(1, "Email is required")
  .pipe(z.email("A valid email is required"));

export function isValidEmail(text: string | undefined): boolean {
  return emailRule.safeParse(text ?? "").success;
}

// The sign-up password: every rule that fails shows its message.
export const newPasswordRule = z
  .string()
  .min(1, { message: "Password is required", abort: true })
  .min(8, "Password must be at least 8 characters")
  .regex(/[a-z]/, "Password must contain at least one lowercase letter")
  .regex(/[A-Z]/, "Password must contain at least one uppercase letter")
  .regex(/[0-9]/, "Password must contain at least one number")
  .regex(/[^A-Za-z0-9]/, "Password must contain at least one special character");

export const signInSchema = z.object({
  email: emailRule,
  password: z.string().min(1, { message: "Password is required", abort: true }).min(3, "Password must be at least 3 characters"),
});
export type SignInForm = z.infer<typeof signInSchema>;

const confirmRule = z.string().min(1, "Confirm password is required");

export const signUpSchema = z
  .object({
    first_name: z.string().trim().min(1, "First name is required"),
    last_name: z.string().trim().min(1, "Last name is required"),
    email: emailRule,
    password: newPasswordRule,
    confirm_password: confirmRule,
  })
  .refine((v) => v.password === v.confirm_password, {
    path: ["confirm_password"],
    message: "The passwords did not match",
  });
export type SignUpForm = z.infer<typeof signUpSchema>;

export const activationSchema = z.object({
  email: emailRule,
  code: z.string().min(1, { message: "OTP is required", abort: true }).length(6, "OTP must be 6 digits"),
});
export type ActivationForm = z.infer<typeof activationSchema>;

export const requestResetSchema = z.object({ email: emailRule });
export type RequestResetForm = z.infer<typeof requestResetSchema>;

export const resetSchema = z
  .object({
    email: emailRule,
    code: z.string().min(6, "Please enter the OTP sent to your email address"),
    password: newPasswordRule,
    confirm_password: confirmRule,
  })
  .refine((v) => v.password === v.confirm_password, {
    path: ["confirm_password"],
    message: "The passwords did not match",
  });
export type ResetForm = z.infer<typeof resetSchema>;

// Every message a schema gives for one field, in rule order.
export function fieldMessages(schema: z.ZodType, value: unknown, field: string): string[] {
  const result = schema.safeParse(value);
  if (result.success) return [];
  return result.error.issues.filter((i) => i.path.join(".") === field).map((i) => i.message);
}
