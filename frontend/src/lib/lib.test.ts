import { describe, expect, test } from "vitest";
import { paginationWindow } from "./pagination";
import { fieldMessages, isValidEmail, signInSchema, signUpSchema } from "./rules";
import { explainUpdateError } from "./updateErrors";
import { compareVersions, isNewerVersion } from "./version";

describe("version comparison", () => {
  test.each([
    ["1.0.10", "1.0.9", 1],
    ["1.1", "1.0.9", 1],
    ["1.0", "1.0.0", 0],
    ["1.0.9", "1.0.10", -1],
    ["2", "1.99.99", 1],
    ["1.0.0", "1.0.0", 0],
  ])("%s against %s", (a, b, sign) => {
    expect(Math.sign(compareVersions(a, b))).toBe(sign);
  });
  test("equal versions are not newer", () => {
    expect(isNewerVersion("1.0", "1.0.0")).toBe(false);
    expect(isNewerVersion("1.0.10", "1.0.9")).toBe(true);
  });
});

const goodSignUp = {
  first_name: "Ada",
  last_name: "Lovelace",
  email: "ada@example.com",
  password: "Abcdef1!",
  confirm_password: "Abcdef1!",
};

describe("sign-up password rules", () => {
  test.each([
    ["", ["Password is required"]],
    ["Ab1!", ["Password must be at least 8 characters"]],
    [
      "abcdefgh",
      [
        "Password must contain at least one uppercase letter",
        "Password must contain at least one number",
        "Password must contain at least one special character",
      ],
    ],
    ["ABCDEFG1!", ["Password must contain at least one lowercase letter"]],
    ["Abcdefgh1", ["Password must contain at least one special character"]],
    ["Abcdefg!", ["Password must contain at least one number"]],
    ["Abcdef1!", []],
  ])("%j", (password, messages) => {
    const form = { ...goodSignUp, password, confirm_password: password };
    expect(fieldMessages(signUpSchema, form, "password")).toEqual(messages);
  });

  test("a differing confirmation is named under the confirmation", () => {
    expect(fieldMessages(signUpSchema, { ...goodSignUp, confirm_password: "Abcdef1?" }, "confirm_password")).toEqual([
      "The passwords did not match",
    ]);
    expect(fieldMessages(signUpSchema, { ...goodSignUp, confirm_password: "" }, "confirm_password")).toContain(
      "Confirm password is required",
    );
  });

  test("names and e-mail", () => {
    const bad = { ...goodSignUp, first_name: " ", last_name: "", email: "nope" };
    expect(fieldMessages(signUpSchema, bad, "first_name")).toEqual(["First name is required"]);
    expect(fieldMessages(signUpSchema, bad, "last_name")).toEqual(["Last name is required"]);
    expect(fieldMessages(signUpSchema, bad, "email")).toEqual(["A valid email is required"]);
    expect(fieldMessages(signUpSchema, { ...bad, email: "" }, "email")).toEqual(["Email is required"]);
  });
});

describe("sign-in rules", () => {
  test.each([
    ["", ["Password is required"]],
    ["ab", ["Password must be at least 3 characters"]],
    ["abc", []],
  ])("password %j", (password, messages) => {
    expect(fieldMessages(signInSchema, { email: "a@b.co", password }, "password")).toEqual(messages);
  });
  test("remembered e-mail is prefilled only when valid", () => {
    expect(isValidEmail("a@b.co")).toBe(true);
    expect(isValidEmail("not-an-address")).toBe(false);
    expect(isValidEmail(undefined)).toBe(false);
  });
});

describe("update error classification", () => {
  test.each([
    ["Network unreachable", "Could not download the update due to network issues."],
    ["connection reset", "Could not download the update due to network issues."],
    ["Chunked download failed: x", "Could not download the update due to network issues."],
    ["request timeout", "Could not download the update due to network issues."],
    ["permission denied", "Application doesn't have permission to install the update."],
    ["Access denied", "Application doesn't have permission to install the update."],
    ["Failed to replace existing file: busy", "Application doesn't have permission to install the update."],
    ["not enough disk space", "Not enough disk space to download the update."],
    ["write: no space left on device", "Not enough disk space to download the update."],
    ["hash mismatch", "The downloaded update file appears to be corrupted."],
    ["bad checksum", "The downloaded update file appears to be corrupted."],
    ["verification failed", "The downloaded update file appears to be corrupted."],
    ["something odd", "Failed to complete the update."],
    ["", "An unknown error occurred during the update process."],
  ])("%j", (text, summary) => {
    expect(explainUpdateError(text).summary).toBe(summary);
  });
  test("other texts are shown as technical details", () => {
    expect(explainUpdateError("something odd").advice).toBe("Technical details: something odd");
  });
});

describe("pagination window", () => {
  test.each([
    [1, 1, []],
    [1, 2, [1, 2]],
    [1, 5, [1, 2, "ellipsis", 5]],
    [3, 5, [1, 2, 3, 4, 5]],
    [5, 10, [1, "ellipsis", 4, 5, 6, "ellipsis", 10]],
    [10, 10, [1, "ellipsis", 9, 10]],
  ])("page %d of %d", (current, total, links) => {
    expect(paginationWindow(current, total)).toEqual(links);
  });
});
