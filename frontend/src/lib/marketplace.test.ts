import { describe, expect, test } from "vitest";
import { cutDescription, downloadState, placeholderTheme, relativeTime, releaseDate } from "./marketplace";

describe("marketplace rules", () => {
  test.each([
    [true, true, true, "own"],
    [false, true, true, "update"],
    [false, true, false, "downloaded"],
    [false, false, false, "download"],
  ] as const)("owns %s downloaded %s update %s", (own, dl, up, state) => {
    expect(downloadState({ user_owns_this: own, user_downloaded_this: dl, update_available: up })).toBe(state);
  });
  test("description cut at 140 characters", () => {
    expect(cutDescription("x".repeat(141))).toBe(`${"x".repeat(140)}...`);
    expect(cutDescription("x".repeat(140))).toBe("x".repeat(140));
    expect(cutDescription("")).toBe("No description provided");
  });
  test.each([
    ["AI Tools", "ai"],
    ["Chat bots", "communication"],
    ["Data Processing", "data"],
    ["Documents", "file"],
    ["Games", "game"],
    ["Video", "media"],
    ["Work", "productivity"],
    ["Social Network", "social"],
    ["System Maintenance", "system"],
    ["Web Automation", "web"],
    ["Email", "default"],
    [null, "default"],
  ])("%s", (name, theme) => {
    expect(placeholderTheme(name)).toBe(theme);
  });
  test("times", () => {
    const now = Date.parse("2026-01-10T00:00:00Z");
    expect(relativeTime("2026-01-07T00:00:00Z", now)).toBe("3 days ago");
    expect(relativeTime(undefined, now)).toBe("Unknown");
    expect(relativeTime("0001-01-01T00:00:00Z", now)).toBe("Unknown");
    expect(releaseDate("2026-01-05T12:00:00Z")).toBe("Jan 5, 2026");
    expect(releaseDate(undefined)).toBe("Unknown date");
  });
});
